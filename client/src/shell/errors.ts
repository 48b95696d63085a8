// How a failure value becomes the text a screen shows, and how a failed save is classified.

export const GENERAL_FAILURE_TEXT = "暂时无法完成操作，请重试。";
export const PERSONAL_LIST_FAILURE_TEXT = "暂时无法读取，请重试。";

function extractText(value: unknown): string | null {
  if (value instanceof Error) return value.message;
  if (typeof value === "string") return value;
  return null;
}

/** The text of a failure: an error's message, a text as it is, else the general sentence. */
export function errorText(value: unknown): string {
  return extractText(value) ?? GENERAL_FAILURE_TEXT;
}

const PERSONAL_LIST_CODES: Record<string, string> = {
  STATE_CONFLICT: "任务已发生变化，请重新读取后再操作。",
  AI_STALE_PROJECT: "工作空间已变化，请重新读取。",
};

/**
 * The personal task list's reading of a failure: its two codes become sentences and a leading
 * "USER:" or "STATE_CONFLICT:" is dropped with the blanks after it.
 */
export function personalListErrorText(value: unknown): string {
  const text = extractText(value);
  if (text === null) return PERSONAL_LIST_FAILURE_TEXT;
  const sentence = PERSONAL_LIST_CODES[text];
  if (sentence !== undefined) return sentence;
  return text.replace(/^(?:USER:|STATE_CONFLICT:)\s*/, "");
}

/** A screen shows its own conflict sentence for any text that mentions a version conflict. */
export function conflictSentence(text: string, sentence: string): string {
  return text.includes("STATE_CONFLICT") ? sentence : text;
}

export function isConflictText(value: unknown): boolean {
  return errorText(value).includes("STATE_CONFLICT");
}

const REJECTED_PREFIXES = ["STATE_CONFLICT", "USER:", "Operation reused"];

/**
 * A rejected failure means the core refused the operation for good; any other failure is
 * unconfirmed: the page cannot know whether the core applied it.
 */
export function isRejectedFailure(value: unknown): boolean {
  const text = extractText(value);
  return text !== null && REJECTED_PREFIXES.some((prefix) => text.startsWith(prefix));
}

export type FailureClass = "rejected" | "unconfirmed";

export function failureClass(value: unknown): FailureClass {
  return isRejectedFailure(value) ? "rejected" : "unconfirmed";
}

/** A failure raised by the page itself, carrying the text to show. */
export class CommandFailure extends Error {
  readonly failure: FailureClass;
  constructor(value: unknown) {
    super(errorText(value));
    this.name = "CommandFailure";
    this.failure = failureClass(value);
  }
}
