// How a failure becomes the text a screen shows, and how a failed save is classified. Each
// reader takes what a catch hands it and reads it as a `Failure`.
import { asFailure } from "./failure";

export const GENERAL_FAILURE_TEXT = "暂时无法完成操作，请重试。";
export const PERSONAL_LIST_FAILURE_TEXT = "暂时无法读取，请重试。";

/** The text of a failure, or the general sentence when it carries none. */
export function errorText(failure: unknown): string {
  return asFailure(failure).text ?? GENERAL_FAILURE_TEXT;
}

const PERSONAL_LIST_CODES: Record<string, string> = {
  STATE_CONFLICT: "任务已发生变化，请重新读取后再操作。",
  AI_STALE_PROJECT: "工作空间已变化，请重新读取。",
};

/**
 * The personal task list's reading of a failure: its two codes become sentences and a leading
 * "USER:" or "STATE_CONFLICT:" is dropped with the blanks after it.
 */
export function personalListErrorText(failure: unknown): string {
  const text = asFailure(failure).text;
  if (text === null) return PERSONAL_LIST_FAILURE_TEXT;
  const sentence = PERSONAL_LIST_CODES[text];
  if (sentence !== undefined) return sentence;
  return text.replace(/^(?:USER:|STATE_CONFLICT:)\s*/, "");
}

/** A screen shows its own conflict sentence for any text that mentions a version conflict. */
export function conflictSentence(text: string, sentence: string): string {
  return text.includes("STATE_CONFLICT") ? sentence : text;
}

export function isConflictText(failure: unknown): boolean {
  return errorText(failure).includes("STATE_CONFLICT");
}

const REJECTED_PREFIXES = ["STATE_CONFLICT", "USER:", "Operation reused"];

/**
 * A rejected failure means the core refused the operation for good; any other failure is
 * unconfirmed: the page cannot know whether the core applied it.
 */
export function isRejectedFailure(failure: unknown): boolean {
  const text = asFailure(failure).text;
  return text !== null && REJECTED_PREFIXES.some((prefix) => text.startsWith(prefix));
}

export type FailureClass = "rejected" | "unconfirmed";

export function failureClass(failure: unknown): FailureClass {
  return isRejectedFailure(failure) ? "rejected" : "unconfirmed";
}
