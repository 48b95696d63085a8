// Whether the outcome of one conflict resolution is unknown, so that the same request may be
// sent again: no answer at all, one of the core's generic retry sentences, or a database that was
// busy or failed to commit. Every other answer is a definite refusal that no resend can change.
import { GENERAL_FAILURE_TEXT } from "../core/errors";
import { asFailure } from "../core/failure";

/** The core's generic sentences for an outcome it could not confirm. */
const RETRY_SENTENCE = /^未能确认/;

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
  const text = asFailure(failure).text;
  if (text === null || text === GENERAL_FAILURE_TEXT) return true;
  return RETRY_SENTENCE.test(text) || isUnconfirmedDatabaseText(text);
}
