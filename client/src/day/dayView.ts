// What the day screen shows, for the day task editor the frame opens beside it: the day, the
// zone of the day list, its rows, and the ways to read the day again or move to another day.
import { publishedValue } from "../lib/published";
import type { PlanItemView } from "../core/planning";

export interface DayView {
  date: string;
  /** The zone of the day list: the workspace zone, else the device zone. */
  zone: string;
  rows: readonly PlanItemView[];
  /** The rows answer a read of the day list: false for the empty list shown before the first one. */
  listed: boolean;
  reload(): void;
  /** Shows another day and keeps the task's editor open. */
  moveTo(date: string, taskId: string): void;
  /** Tells the other screens that something changed. */
  changed(): void;
}

const view = publishedValue<DayView>();

export function currentDayView(): DayView | null {
  return view.current();
}

/** The day screen publishes its view on every change and withdraws it when it leaves. */
export function publishDayView(next: DayView | null): void {
  view.publish(next);
}

export function useDayView(): DayView | null {
  return view.use();
}
