// The daily rollover runs before every day read; concurrent readers share one call.
import { invokeCommand } from "./commands";
import { asFailure, Failure } from "./failure";

let inFlight: Promise<unknown> | null = null;

export function browserTimeZone(): string {
  return Intl.DateTimeFormat().resolvedOptions().timeZone;
}

/** Starts `prepare_daily_tasks`, or joins the call already in flight. */
export function prepareDailyTasks(): Promise<unknown> {
  if (inFlight) return inFlight;
  const call = invokeCommand("prepare_daily_tasks", { timeZone: browserTimeZone() });
  inFlight = call;
  const forget = () => {
    if (inFlight === call) inFlight = null;
  };
  call.then(forget, forget);
  return call;
}

/** Runs `read` after the day is prepared; a failed preparation fails the read with its text. */
export async function afterDayPrepared<T>(read: () => Promise<T>): Promise<T> {
  await prepareDailyTasks();
  return read();
}

/**
 * Waits for the day's preparation, starting one when none is under way. A failed preparation
 * fails the caller with its text, as a failure of the page: the caller has sent nothing yet.
 */
export async function dayPrepared(): Promise<void> {
  try {
    await prepareDailyTasks();
  } catch (failure) {
    throw new Failure("page", asFailure(failure).text);
  }
}

/**
 * Waits for the preparation in flight, if any, and starts none; its failure is ignored, since a
 * failed preparation must not lock the writes that could mend the workspace.
 */
export async function preparationSettled(): Promise<void> {
  if (inFlight === null) return;
  try {
    await inFlight;
  } catch {
    // The reader that started the preparation shows its failure.
  }
}
