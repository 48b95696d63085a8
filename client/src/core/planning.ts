// The planning client of the day and inbox screens: the checks made before a record is sent, and
// one function per command, each answering the typed answer of its command. Every call goes
// through `invokeCommand`; retries are kept by the controllers that build the records.
import { isDesktopShell } from "./bridge";
import {
  invokeCommand,
  type CapacityCommand,
  type CapacitySummary,
  type CaptureCommand,
  type CompletionCommand,
  type HabitPlanChange,
  type InboxCommand,
  type InboxItemView,
  type PlanChange,
  type PlanCommand,
  type PlanItemView,
  type ScheduleCommand,
} from "./commands";
import { asFailure, refusal } from "./failure";
import { PendingCommands } from "./pendingCommands";
import { dateInZone, isCalendarDate } from "../lib/dayClock";

export type {
  CapacityCommand,
  CapacitySummary,
  CaptureCommand,
  CompletionCommand,
  HabitPlanChange,
  InboxCommand,
  InboxItemView,
  PlanChange,
  PlanCommand,
  PlanItemView,
  ScheduleCommand,
} from "./commands";

export const DAY_PERIODS = ["morning", "afternoon", "evening"] as const;
export type DayPeriod = (typeof DAY_PERIODS)[number];

export function isDayPeriod(value: unknown): value is DayPeriod {
  return (DAY_PERIODS as readonly unknown[]).includes(value);
}

/** Statuses whose plan item the user may still arrange or complete. */
export const OPEN_STATUSES: ReadonlySet<string> = new Set(["todo", "in_progress", "blocked"]);

export const DAY_PREVIEW_TEXT = "当前为浏览器预览。请打开桌面应用查看本机任务。";
export const CAPTURE_PREVIEW_TEXT = "请在 Tavrin 桌面应用中录入任务。浏览器预览不会保存任务。";
export const DAY_READ_FAILURE_TEXT = "无法读取本机任务，请重试。";
export const TITLE_REQUIRED_TEXT = "请填写任务标题";
export const CHOOSE_DAY_TEXT = "请选择安排日期";

export const INVALID_PLAN_TEXT = "安排数据无效";
export const INVALID_RANK_TEXT = "排序无效";
export const INVALID_PERIOD_TEXT = "时段无效";
export const INVALID_ESTIMATE_TEXT = "预计投入需为 1–1440 分钟；留空表示待估时";
export const INVALID_HABIT_PLAN_TEXT = "习惯安排无效";
export const INVALID_CAPACITY_DATE_TEXT = "日期无效";
export const INVALID_CAPACITY_TEXT = "可用时长需为 0–1440 分钟";

/** Where controllers take the time and new identifiers from; tests pass their own. */
export interface ClientDeps {
  now(): number;
  newId(): string;
}

export const defaultDeps: ClientDeps = {
  now: () => Date.now(),
  newId: () => crypto.randomUUID(),
};

/** The instant in the ISO form the core expects: UTC with milliseconds and "Z". */
export function isoInstant(ms: number): string {
  return new Date(ms).toISOString();
}

/** The calendar date of an ISO instant in an IANA zone (Gregorian calendar, Latin digits). */
export function localDateOf(instant: string, timeZone: string): string {
  return dateInZone(Date.parse(instant), timeZone);
}

function isWholeAtLeast(value: unknown, least: number): boolean {
  return typeof value === "number" && Number.isInteger(value) && value >= least;
}

// ---- reads ----

/** `list_day` for one date; a failure carries the core's text, or the fixed read text. */
export async function readDay(date: string): Promise<PlanItemView[]> {
  if (!isDesktopShell()) throw refusal(DAY_PREVIEW_TEXT);
  try {
    const rows = await invokeCommand("list_day", { date });
    return Array.isArray(rows) ? rows : [];
  } catch (failure) {
    const { origin, text } = asFailure(failure);
    throw origin === "core" && text ? failure : refusal(DAY_READ_FAILURE_TEXT);
  }
}

export async function readInbox(): Promise<InboxItemView[]> {
  const items = await invokeCommand("list_inbox", {});
  return Array.isArray(items) ? items : [];
}

export function readDayLoad(date: string): Promise<CapacitySummary> {
  return invokeCommand("day_load", { date });
}

// ---- commands ----

/**
 * Sends a capture: `capture_task` when its date is the local date of its moment in its zone,
 * `capture_task_on_date` otherwise. Answers the new row.
 */
export async function sendCapture(command: CaptureCommand): Promise<PlanItemView> {
  if (!isDesktopShell()) throw refusal(CAPTURE_PREVIEW_TEXT);
  const sameDay = command.executionDate === localDateOf(command.occurredAt, command.timeZone);
  const name = sameDay ? "capture_task" : "capture_task_on_date";
  return invokeCommand(name, { command: { ...command } });
}

export function sendCompletion(command: CompletionCommand): Promise<PlanItemView> {
  return invokeCommand("change_completion", { command: { ...command } });
}

/** The planning client's refusal of a plan batch, or null when it may be sent. */
export function checkPlanBatch(
  date: string,
  changes: readonly PlanChange[],
  habitChanges: readonly HabitPlanChange[],
): string | null {
  if (!isCalendarDate(date) || (changes.length === 0 && habitChanges.length === 0)) {
    return INVALID_PLAN_TEXT;
  }
  if (new Set(changes.map((c) => c.planId)).size !== changes.length) return INVALID_PLAN_TEXT;
  if (new Set(habitChanges.map((c) => c.habitId)).size !== habitChanges.length) return INVALID_PLAN_TEXT;
  for (const change of changes) {
    if (!isWholeAtLeast(change.focusRank, 0)) return INVALID_RANK_TEXT;
    if (change.dayRank !== undefined && !isWholeAtLeast(change.dayRank, 0)) return INVALID_RANK_TEXT;
    if (change.dayPeriod !== undefined && !isDayPeriod(change.dayPeriod)) return INVALID_PERIOD_TEXT;
    const minutes = change.estimatedMinutes;
    if (minutes !== null && !(isWholeAtLeast(minutes, 1) && minutes <= 1440)) return INVALID_ESTIMATE_TEXT;
  }
  for (const change of habitChanges) {
    if (!isWholeAtLeast(change.dayRank, 1) || !isDayPeriod(change.dayPeriod)) return INVALID_HABIT_PLAN_TEXT;
  }
  return null;
}

export async function sendPlan(command: PlanCommand): Promise<void> {
  const refused = checkPlanBatch(command.date, command.changes, command.habitChanges ?? []);
  if (refused !== null) throw refusal(refused);
  await invokeCommand("update_plan", { command: { ...command } });
}

export async function sendAcceptSuggestion(command: ScheduleCommand): Promise<void> {
  await invokeCommand("accept_suggestion", { command: { ...command } });
}

export async function sendInboxCapture(command: InboxCommand): Promise<void> {
  await invokeCommand("capture_inbox", { command: { ...command } });
}

export async function sendSchedule(command: ScheduleCommand): Promise<void> {
  await invokeCommand("schedule_task", { command: { ...command } });
}

// ---- capacity ----

/** The refusal of a capacity, or null: a valid date and null or whole minutes from 0 to 1440. */
export function checkCapacity(date: string, minutes: number | null): string | null {
  if (!isCalendarDate(date)) return INVALID_CAPACITY_DATE_TEXT;
  if (minutes !== null && !(isWholeAtLeast(minutes, 0) && minutes <= 1440)) return INVALID_CAPACITY_TEXT;
  return null;
}

/**
 * Sets a day's capacity. No screen offers this yet; the client keeps one pending command per
 * date and resends it unchanged while the expected version and the minutes are the same.
 */
export class CapacityClient {
  private readonly registry = new PendingCommands<CapacityCommand>();
  constructor(private readonly deps: ClientDeps = defaultDeps) {}

  async set(date: string, expectedVersion: number, minutes: number | null): Promise<void> {
    const refused = checkCapacity(date, minutes);
    if (refused !== null) throw refusal(refused);
    await this.registry.execute(
      date,
      (kept) => kept.expectedVersion === expectedVersion && kept.minutes === minutes,
      () => ({
        operationId: this.deps.newId(),
        date,
        occurredAt: isoInstant(this.deps.now()),
        expectedVersion,
        minutes,
      }),
      async (command) => {
        await invokeCommand("set_capacity", { command: { ...command } });
      },
    );
  }
}
