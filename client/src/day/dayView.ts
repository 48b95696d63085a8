// What the day screen shows, for the day task editor the frame opens beside it: the day, the
// zone of the day list, its rows, and the ways to read the day again or move to another day.
import { useEffect, useReducer } from "preact/hooks";
import type { PlanItemView } from "../core/planning";

export interface DayView {
  date: string;
  /** The zone of the day list: the workspace zone, else the device zone. */
  zone: string;
  rows: readonly PlanItemView[];
  reload(): void;
  /** Shows another day and keeps the task's editor open. */
  moveTo(date: string, taskId: string): void;
  /** Tells the other screens that something changed. */
  changed(): void;
}

let shown: DayView | null = null;
const listeners = new Set<() => void>();

export function currentDayView(): DayView | null {
  return shown;
}

/** The day screen publishes its view on every change and withdraws it when it leaves. */
export function publishDayView(view: DayView | null): void {
  shown = view;
  for (const listener of [...listeners]) listener();
}

export function useDayView(): DayView | null {
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    listeners.add(rerender as () => void);
    return () => {
      listeners.delete(rerender as () => void);
    };
  }, []);
  return shown;
}
