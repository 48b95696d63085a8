// Whether the outcome of one conflict resolution is unknown, so that the same request may be
// sent again: the shared reading (no answer, or a sentence for a failure the core cannot name),
// and, since the resolution passes the database's own texts through, a database that was busy or
// failed to write. Every other answer is a definite refusal that no resend can change.
import { isUnknownOutcome } from "../core/errors";
import { asFailure } from "../core/failure";

/** SQLite's result codes of a busy, interrupted or failed write (the primary code of the text). */
const UNCONFIRMED_DATABASE_CODES = new Set([5, 6, 7, 9, 10, 13, 14, 15]);
const DATABASE_CODE = /^error returned from database: \(code: (\d+)\)/;
/** The same outcomes by their messages, for a text that carries no code. */
const UNCONFIRMED_DATABASE_MESSAGES = [
  "database is locked",
  "database table is locked",
  "out of memory",
  "interrupted",
  "disk I/O error",
  "database or disk is full",
  "unable to open database file",
  "locking protocol",
  "timed out while waiting for the database connection to become available",
  "the database connection has been closed",
];

function isUnconfirmedDatabaseText(text: string): boolean {
  const code = DATABASE_CODE.exec(text);
  if (code !== null) return UNCONFIRMED_DATABASE_CODES.has(Number(code[1]) & 0xff);
  return UNCONFIRMED_DATABASE_MESSAGES.some((message) => text.includes(message));
}

export function isUnknownResolutionOutcome(failure: unknown): boolean {
  if (isUnknownOutcome(failure)) return true;
  const { origin, text } = asFailure(failure);
  return origin === "core" && text !== null && isUnconfirmedDatabaseText(text);
}
