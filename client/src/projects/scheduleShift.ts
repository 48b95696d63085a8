// The dependency shift of a project schedule: an entry that starts on or before the end of one
// of its predecessors moves to the day after that end and keeps its length in days.
// Predecessors are placed first, so a shift travels down a chain.
import type { ScheduleEntry } from "../core/generated/commandTypes";
import { refusal } from "../core/failure";
import { isCalendarDate } from "../lib/dayClock";

export type { ScheduleEntry } from "../core/generated/commandTypes";

export const SHIFT_CYCLE_TEXT = "前置依赖不能形成循环";
export const SHIFT_DATES_TEXT = "开始和结束日期必须有效且顺序正确";
export const SHIFT_PREDECESSOR_TEXT = "前置任务必须是同项目的其他叶子任务";

const DAY_MS = 86_400_000;

function dayNumber(date: string): number {
  return Date.parse(`${date}T00:00:00Z`) / DAY_MS;
}

function dateOfDay(day: number): string {
  return new Date(day * DAY_MS).toISOString().slice(0, 10);
}

function checkDates(entry: ScheduleEntry): void {
  const start = entry.start ?? null;
  const end = entry.end ?? null;
  if (start === null && end === null) return;
  if (start === null || end === null || !isCalendarDate(start) || !isCalendarDate(end) || start > end) {
    throw refusal(SHIFT_DATES_TEXT);
  }
}

/** The entries in their given order, each with its shifted dates; fails before shifting anything. */
export function shiftSchedule(entries: readonly ScheduleEntry[]): ScheduleEntry[] {
  const index = new Map<string, number>();
  entries.forEach((entry, i) => {
    if (!index.has(entry.taskId)) index.set(entry.taskId, i);
  });
  for (const entry of entries) {
    checkDates(entry);
    for (const predecessor of entry.dependencies) {
      if (predecessor === entry.taskId || !index.has(predecessor)) throw refusal(SHIFT_PREDECESSOR_TEXT);
    }
  }

  const shifted = entries.map((entry) => ({ ...entry, start: entry.start ?? null, end: entry.end ?? null }));
  // Depth-first from each entry in turn: an entry is shifted once all its predecessors are.
  const state = new Array<"open" | "visiting" | "done">(entries.length).fill("open");
  const visit = (i: number) => {
    if (state[i] === "done") return;
    if (state[i] === "visiting") throw refusal(SHIFT_CYCLE_TEXT);
    state[i] = "visiting";
    const entry = shifted[i];
    let latestEnd: string | null = null;
    for (const predecessor of entry.dependencies) {
      const p = index.get(predecessor) as number;
      visit(p);
      const end = shifted[p].end;
      if (end !== null && (latestEnd === null || end > latestEnd)) latestEnd = end;
    }
    if (entry.start !== null && entry.end !== null && latestEnd !== null && entry.start <= latestEnd) {
      const length = dayNumber(entry.end) - dayNumber(entry.start);
      const start = dayNumber(latestEnd) + 1;
      entry.start = dateOfDay(start);
      entry.end = dateOfDay(start + length);
    }
    state[i] = "done";
  };
  shifted.forEach((_, i) => visit(i));
  return shifted;
}
