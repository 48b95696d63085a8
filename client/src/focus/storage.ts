// The timer's only persistent copy: the whole state as JSON under one local-storage key.
import { dispatchPageEvent } from "../core/events";
import { readTimerState, startForTask, tick, type FocusTask, type FocusTimerState, type TickResult } from "./timerState";

export const TIMER_STORAGE_KEY = "tavrin.pomodoro.v1";

/** Reads the stored state and brings it up to date with one tick. */
export function readStoredTimer(now: number): TickResult {
  let value: unknown = null;
  try {
    const text = localStorage.getItem(TIMER_STORAGE_KEY);
    value = text === null ? null : JSON.parse(text);
  } catch {
    value = null;
  }
  return tick(readTimerState(value, now), now);
}

export function writeTimer(state: FocusTimerState): void {
  try {
    localStorage.setItem(TIMER_STORAGE_KEY, JSON.stringify(state));
  } catch {
    // Without storage the timer still works for the life of the page.
  }
}

/** Stores a state changed outside the dock and tells the dock to adopt it. */
export function publishTimerState(state: FocusTimerState): void {
  writeTimer(state);
  dispatchPageEvent("tavrin-pomodoro", state);
}

/** The row menu's "用番茄钟执行": a focus phase for the task, from the stored state. */
export function startFocusForTask(task: FocusTask, now: number = Date.now()): FocusTimerState {
  const next = startForTask(readStoredTimer(now).state, task, now);
  publishTimerState(next);
  return next;
}
