// How a failure becomes the text a screen shows, and how a failed save is classified. Each
// reader takes what a catch hands it and reads it as a `Failure`.
import { asFailure } from "./failure";
import { CONFLICT_TEXTS, UNCONFIRMED_TEXTS } from "./generated/commandTypes";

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

/**
 * A version conflict: a text that mentions "STATE_CONFLICT", or the sentence a command answers
 * for one.
 */
export function isConflictText(failure: unknown): boolean {
  const text = asFailure(failure).text;
  return text !== null && (text.includes("STATE_CONFLICT") || CONFLICT_TEXTS.includes(text));
}

/** A screen shows its own conflict sentence for a version conflict, and any other text as it is. */
export function conflictSentence(text: string, sentence: string): string {
  return isConflictText(text) ? sentence : text;
}

/**
 * Whether the core may have applied a failed command: it gave no answer, or answered one of its
 * sentences for a failure it cannot name. Every other answer of the core is a definite refusal:
 * the operation was not applied and a resend cannot change that. A refusal of the page itself
 * sent nothing, so it says nothing about an earlier send.
 */
export function isUnknownOutcome(failure: unknown): boolean {
  const { origin, text } = asFailure(failure);
  return origin === "core" && (text === null || UNCONFIRMED_TEXTS.includes(text));
}

/** A definite refusal of the core: the screen drops what it kept, shows the reason and reads again. */
export function isDefiniteRefusal(failure: unknown): boolean {
  return asFailure(failure).origin === "core" && !isUnknownOutcome(failure);
}
