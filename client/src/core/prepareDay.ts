// The daily rollover runs before every day read; concurrent readers share one call.
import { invokeCommand } from "./commands";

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
