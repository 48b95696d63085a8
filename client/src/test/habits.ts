// Habit snapshot answers for the habit screens' tests: one row per habit, open for check-ins on
// 2025-03-05 unless a test says otherwise.
import type { HabitSnapshotRow } from "../core/generated/commandTypes";

type RowParts = {
  [K in keyof HabitSnapshotRow]?: HabitSnapshotRow[K] extends object | null ? Partial<NonNullable<HabitSnapshotRow[K]>> | null : HabitSnapshotRow[K];
};

export function habitRule(version: number, extra: Partial<HabitSnapshotRow["schedule"] & object> = {}) {
  return {
    habitId: "H1",
    version,
    effectiveFrom: "2025-03-03",
    effectiveUntil: null,
    frequency: "daily",
    weekdays: "[]",
    weeklyTarget: 1,
    paused: false,
    intervalDays: 1,
    timeZone: "UTC",
    ...extra,
  };
}

export function habitEntry(extra: Partial<NonNullable<HabitSnapshotRow["entry"]>> = {}) {
  return {
    habitId: "H1",
    localDate: "2025-03-05",
    status: "done",
    note: "",
    timezone: "UTC",
    occurredAt: "2025-03-05T01:00:00.000Z",
    scheduleVersion: 0,
    version: 1,
    ...extra,
  };
}

export function habitRow(id: string, name: string, parts: RowParts = {}): HabitSnapshotRow {
  const { habit, schedule, entry, placement, week, rules, ...rest } = parts;
  const rule = schedule === null ? null : { ...habitRule(0), habitId: id, ...schedule };
  return {
    habit: {
      id,
      name,
      startDate: "2025-03-03",
      triggerContext: "",
      normalVersion: "",
      minimumVersion: "",
      notes: "",
      projectId: null,
      version: 0,
      createdAt: "2025-03-03T00:00:00.000Z",
      ...habit,
    },
    rules: (rules as HabitSnapshotRow["rules"] | undefined) ?? (rule === null ? [] : [rule]),
    schedule: rule,
    entry: entry ? { ...habitEntry(), habitId: id, ...entry } : null,
    applicable: true,
    collapsed: false,
    placement: { dayPeriod: "morning", dayRank: 0, version: null, ...placement },
    week: {
      from: "2025-03-03",
      until: "2025-03-09",
      done: 0,
      target: 7,
      skipped: 0,
      remainingDates: [],
      incomplete: false,
      state: "进行中",
      ...week,
    },
    ...(rest as Partial<HabitSnapshotRow>),
  };
}

export function habitSnapshot(date: string, habits: HabitSnapshotRow[], today = "2025-03-05", timeZone = "Asia/Shanghai") {
  return { date, today, timeZone, habits };
}
