// The page's one failure value. Every rejected command and every refusal the page makes before
// sending carries one: the core's error text as it arrived, or the page's own sentence.

/** "core": the core (or the channel to it) answered a failure; "page": the page refused. */
export type FailureOrigin = "core" | "page";

export class Failure extends Error {
  readonly origin: FailureOrigin;
  /** The failure's text; null when the core's rejection carried none (each reader then shows its own sentence). */
  readonly text: string | null;

  constructor(origin: FailureOrigin, text: string | null) {
    super(text ?? "");
    this.name = "Failure";
    this.origin = origin;
    this.text = text;
  }
}

/** A refusal of the page itself, with the sentence to show. */
export function refusal(text: string): Failure {
  return new Failure("page", text);
}

/**
 * Anything a call rejected with or a catch caught, as a failure: a failure stays as it is, an
 * error raised on the page keeps its message, and any other value is the core's answer (its
 * error text, or no text at all).
 */
export function asFailure(value: unknown): Failure {
  if (value instanceof Failure) return value;
  if (value instanceof Error) return new Failure("page", value.message);
  return new Failure("core", typeof value === "string" ? value : null);
}
