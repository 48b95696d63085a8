// The arrangement of a day: its open task rows and its habits, each in a part of the day with a
// rank; how a move renumbers the parts it touches; and the plan batch that records the move.
import { refusal } from "../core/failure";
import { PendingCommands } from "../core/pendingCommands";
import {
  DAY_PERIODS,
  INVALID_PERIOD_TEXT,
  OPEN_STATUSES,
  checkPlanBatch,
  defaultDeps,
  isDayPeriod,
  isoInstant,
  sendPlan,
  type ClientDeps,
  type HabitPlanChange,
  type PlanChange,
  type PlanCommand,
  type PlanItemView,
} from "../core/planning";
import { compareText } from "../lib/text";

export const NOT_ARRANGEABLE_TEXT = "只能调整待办任务的每日安排";
export const HABIT_KEY_PREFIX = "habit:";

export interface HabitPlacement {
  dayPeriod: string;
  dayRank: number;
  /** Null while the habit has no placement row of the day yet (its period may carry over). */
  version: number | null;
}

/** A habit of the day that is not checked in yet, with its placement on the day if it has one. */
export interface DayHabit {
  habitId: string;
  title: string;
  createdAt?: string;
  placement: HabitPlacement | null;
}

export interface ArrangedItem {
  key: string;
  period: string;
  rank: number;
  createdAt: string;
  row: PlanItemView | null;
  habit: DayHabit | null;
}

export function isArrangeable(row: PlanItemView): boolean {
  return OPEN_STATUSES.has(row.status);
}

export function rowItem(row: PlanItemView): ArrangedItem {
  return {
    key: row.planId,
    period: row.dayPeriod ?? "morning",
    rank: row.dayRank ?? 0,
    createdAt: row.createdAt,
    row,
    habit: null,
  };
}

export function habitItem(habit: DayHabit): ArrangedItem {
  return {
    key: HABIT_KEY_PREFIX + habit.habitId,
    period: habit.placement?.dayPeriod ?? "morning",
    rank: habit.placement?.dayRank ?? 0,
    createdAt: habit.createdAt ?? "",
    row: null,
    habit,
  };
}

/** The items a move may touch: open task rows, keyed by plan id, and the day's habits. */
export function arrangedItems(rows: readonly PlanItemView[], habits: readonly DayHabit[]): ArrangedItem[] {
  return [...rows.filter(isArrangeable).map(rowItem), ...habits.map(habitItem)];
}

/** Rank first (0 counts as last), then creation time, then key. */
export function compareArranged(a: ArrangedItem, b: ArrangedItem): number {
  const rankA = a.rank === 0 ? Number.POSITIVE_INFINITY : a.rank;
  const rankB = b.rank === 0 ? Number.POSITIVE_INFINITY : b.rank;
  if (rankA !== rankB) return rankA < rankB ? -1 : 1;
  return compareText(a.createdAt, b.createdAt) || compareText(a.key, b.key);
}

export function partOf(items: readonly ArrangedItem[], period: string): ArrangedItem[] {
  return items.filter((item) => item.period === period).sort(compareArranged);
}

export type Move =
  | { kind: "up" | "down" | "left" | "right"; key: string }
  | { kind: "before" | "after"; key: string; targetKey: string }
  | { kind: "into"; key: string; period: string };

export interface Placement {
  period: string;
  rank: number;
}

export interface MoveResult {
  changes: PlanChange[];
  habitChanges: HabitPlanChange[];
  /** The new part and rank of every item whose place changed. */
  placements: Map<string, Placement>;
}

const NOTHING: MoveResult = { changes: [], habitChanges: [], placements: new Map() };

/** The task row's change, keeping its focus and estimate; part and rank only when given. */
export function planChangeFor(row: PlanItemView, dayPeriod?: string, dayRank?: number): PlanChange {
  if (!isArrangeable(row)) throw refusal(NOT_ARRANGEABLE_TEXT);
  const change: PlanChange = {
    taskId: row.taskId,
    planId: row.planId,
    expectedVersion: row.version ?? 0,
    isFocus: row.isFocus ?? false,
    estimatedMinutes: row.estimatedMinutes ?? null,
    focusRank: row.focusRank ?? 0,
  };
  if (dayPeriod !== undefined) change.dayPeriod = dayPeriod;
  if (dayRank !== undefined) change.dayRank = dayRank;
  return change;
}

export function habitChangeFor(habit: DayHabit, dayPeriod: string, dayRank: number): HabitPlanChange {
  return {
    habitId: habit.habitId,
    expectedVersion: habit.placement?.version ?? null,
    dayPeriod,
    dayRank,
  };
}

/** The new order of the target part, without deciding ranks yet. */
function targetOrder(items: readonly ArrangedItem[], item: ArrangedItem, move: Move): [string, ArrangedItem[]] | null {
  const own = partOf(items, item.period);
  switch (move.kind) {
    case "up":
    case "down": {
      const at = own.indexOf(item);
      const to = move.kind === "up" ? at - 1 : at + 1;
      if (to < 0 || to >= own.length) return null;
      const order = own.filter((other) => other !== item);
      order.splice(to, 0, item);
      return [item.period, order];
    }
    case "left":
    case "right": {
      const at = (DAY_PERIODS as readonly string[]).indexOf(item.period);
      if (at < 0) throw refusal(INVALID_PERIOD_TEXT);
      const next = DAY_PERIODS[move.kind === "left" ? at - 1 : at + 1];
      if (next === undefined) return null;
      return [next, [...partOf(items, next), item]];
    }
    case "before":
    case "after": {
      const target = items.find((other) => other.key === move.targetKey);
      if (!target || target === item) return null;
      const order = partOf(items, target.period).filter((other) => other !== item);
      order.splice(order.indexOf(target) + (move.kind === "after" ? 1 : 0), 0, item);
      return [target.period, order];
    }
    case "into": {
      const order = partOf(items, move.period).filter((other) => other !== item);
      return [move.period, [...order, item]];
    }
  }
}

/**
 * Plans a move: the target part, and the part the item left, are numbered 1, 2, 3 … in their
 * new order, and only the items whose part or rank changes are put into the batch.
 */
export function planMove(items: readonly ArrangedItem[], move: Move): MoveResult {
  const item = items.find((candidate) => candidate.key === move.key);
  if (!item) return NOTHING;
  const planned = targetOrder(items, item, move);
  if (planned === null) return NOTHING;
  const [period, order] = planned;
  if (!isDayPeriod(period)) throw refusal(INVALID_PERIOD_TEXT);
  const numbered: [ArrangedItem, Placement][] = order.map((entry, i) => [entry, { period, rank: i + 1 }]);
  if (item.period !== period) {
    partOf(items, item.period)
      .filter((other) => other !== item)
      .forEach((entry, i) => numbered.push([entry, { period: item.period, rank: i + 1 }]));
  }
  const result: MoveResult = { changes: [], habitChanges: [], placements: new Map() };
  for (const [entry, place] of numbered) {
    if (entry.period === place.period && entry.rank === place.rank) continue;
    result.placements.set(entry.key, place);
    if (entry.row) result.changes.push(planChangeFor(entry.row, place.period, place.rank));
    else if (entry.habit) result.habitChanges.push(habitChangeFor(entry.habit, place.period, place.rank));
  }
  return result;
}

/** Items with the placements of a move not yet confirmed by a fresh read. */
export function withPlacements(items: readonly ArrangedItem[], placements: ReadonlyMap<string, Placement>): ArrangedItem[] {
  return items.map((item) => {
    const place = placements.get(item.key);
    return place ? { ...item, period: place.period, rank: place.rank } : item;
  });
}

const sameJson = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/**
 * Saves plan batches: one pending command per date, resent unchanged (same operation id and
 * moment) while its changes are the same.
 */
export class PlanSaver {
  private readonly registry = new PendingCommands<PlanCommand>();
  constructor(private readonly deps: ClientDeps = defaultDeps) {}

  pending(date: string): PlanCommand | undefined {
    return this.registry.pending(date);
  }

  isSaving(date: string): boolean {
    return this.registry.isSaving(date);
  }

  discard(date: string): void {
    this.registry.discard(date);
  }

  async save(date: string, changes: PlanChange[], habitChanges: HabitPlanChange[] = []): Promise<void> {
    const refused = checkPlanBatch(date, changes, habitChanges);
    if (refused !== null) throw refusal(refused);
    await this.registry.execute(
      date,
      (kept) => sameJson(kept.changes, changes) && sameJson(kept.habitChanges ?? [], habitChanges),
      () => {
        const command: PlanCommand = {
          operationId: this.deps.newId(),
          date,
          occurredAt: isoInstant(this.deps.now()),
          changes,
        };
        if (habitChanges.length > 0) command.habitChanges = habitChanges;
        return command;
      },
      sendPlan,
    );
  }

  /** Sends the kept command of a failed save again; false when nothing is kept. */
  async retry(date: string): Promise<boolean> {
    const kept = this.registry.pending(date);
    if (!kept) return false;
    await this.registry.execute(date, () => true, () => kept, sendPlan);
    return true;
  }
}
