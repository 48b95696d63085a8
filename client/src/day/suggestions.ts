// Suggested tasks for a day, chosen and scored from the workspace snapshot, and the controller
// that turns one into a plan item of the day.
import {
  invokeCommand,
  type ProductivitySnapshot,
  type SnapshotProject,
  type SnapshotTask,
  type SnapshotTimeValue,
} from "../core/commands";
import { refusal } from "../core/failure";
import { PendingCommands } from "../core/pendingCommands";
import { dateInZone, isCalendarDate } from "../lib/dayClock";
import {
  CHOOSE_DAY_TEXT,
  defaultDeps,
  isoInstant,
  sendAcceptSuggestion,
  type ClientDeps,
  type PlanItemView,
  type ScheduleCommand,
} from "../core/planning";
import { compareText } from "../lib/text";

export const MAX_SUGGESTIONS = 30;
export const NO_PROJECT_NAME = "杂事";
export const NO_DATE_TEXT = "没有日期";
export const BACKLOG_REASON = "积压任务";

/** A stored time value: a calendar date, or an instant with its display zone. */
export type TimeValue = SnapshotTimeValue;

export type { ProductivitySnapshot, SnapshotDay, SnapshotProject, SnapshotTask } from "../core/commands";

export interface Suggestion {
  taskId: string;
  title: string;
  version: number;
  createdAt: string;
  score: number;
  reasons: string[];
  /** The one reason shown with the suggestion. */
  reason: string;
  projectName: string;
  dateText: string;
}

export function readSnapshot(): Promise<ProductivitySnapshot> {
  return invokeCommand("productivity_snapshot", {});
}

/** The workspace zone of the snapshot, or the device zone when the workspace has none. */
export function workspaceZone(snapshot: ProductivitySnapshot | null, deviceZone: string): string {
  const zone = snapshot?.settings?.[0]?.timeZone;
  return typeof zone === "string" && zone !== "" ? zone : deviceZone;
}

/** The local calendar date of a time value in a zone; null when it cannot be read. */
export function localDateOfTimeValue(value: TimeValue | null | undefined, zone: string): string | null {
  if (!value || typeof value !== "object") return null;
  if (value.kind === "date") return isCalendarDate(value.date) ? value.date : null;
  if (value.kind === "instant") {
    const ms = Date.parse(value.atUtc);
    return Number.isNaN(ms) ? null : dateInZone(ms, zone);
  }
  return null;
}

export function addDays(date: string, days: number): string {
  const [year, month, day] = date.split("-").map(Number);
  return new Date(Date.UTC(year, month - 1, day + days)).toISOString().slice(0, 10);
}

const EXCLUDED_STATUSES = new Set(["completed", "cancelled", "waiting", "blocked"]);
const SHOWN_REASON_ORDER = ["已逾期", "今日截止", "即将截止", "进行中", "到期跟进", "P1"];

function isActiveProject(project: SnapshotProject | undefined): boolean {
  return project !== undefined && project.status === "active" && !project.archivedAt;
}

/** Task ids whose task, or any task below it, is in progress. */
function inProgressTrees(tasks: readonly SnapshotTask[]): Set<string> {
  const parentOf = new Map(tasks.map((task) => [task.id, task.parentId]));
  const marked = new Set<string>();
  for (const task of tasks) {
    if (task.status !== "in_progress") continue;
    let id: string | null | undefined = task.id;
    while (id && !marked.has(id)) {
      marked.add(id);
      id = parentOf.get(id);
    }
  }
  return marked;
}

/**
 * The part of a snapshot that `buildSuggestions` and the workspace zone read: the settings, the
 * projects, the days, and of the tasks only those it can suggest or that mark a tree in progress
 * (every task not excluded by its status, and every task above one in progress). Any day's
 * suggestions from it are those of the whole snapshot; the rest of a large workspace is not kept.
 */
export function suggestionSnapshot(snapshot: ProductivitySnapshot): ProductivitySnapshot {
  const tasks = snapshot.tasks ?? [];
  // Looked up only above a task in progress, so made only once one is met.
  let byId: Map<string, SnapshotTask> | null = null;
  const kept = new Set<SnapshotTask>();
  for (const task of tasks) {
    if (!EXCLUDED_STATUSES.has(task.status)) kept.add(task);
    if (task.status !== "in_progress" || !task.parentId) continue;
    byId ??= new Map(tasks.map((each) => [each.id, each]));
    for (let above = task.parentId ? byId.get(task.parentId) : undefined; above && !kept.has(above); ) {
      kept.add(above);
      above = above.parentId ? byId.get(above.parentId) : undefined;
    }
  }
  return {
    settings: snapshot.settings,
    projects: snapshot.projects,
    days: snapshot.days,
    tasks: tasks.filter((task) => kept.has(task)),
  };
}

function focusIdsOf(snapshot: ProductivitySnapshot, day: string): Set<string> {
  const entry = (snapshot.days ?? []).find((candidate) => candidate.date === day);
  const ids = Array.isArray(entry?.focusIds) ? entry.focusIds : [];
  return new Set(ids.filter((id): id is string => typeof id === "string"));
}

/**
 * The suggestions for `day`: open top-level tasks outside inactive projects that the day's list
 * does not hold yet, with their reasons and score, best first, at most 30.
 */
export function buildSuggestions(
  snapshot: ProductivitySnapshot,
  day: string,
  dayRows: readonly PlanItemView[],
  zone: string,
): Suggestion[] {
  const projects = new Map((snapshot.projects ?? []).map((project) => [project.id, project]));
  const listed = new Set(dayRows.map((row) => row.taskId));
  const tasks = snapshot.tasks ?? [];
  const inProgress = inProgressTrees(tasks);
  const focus = focusIdsOf(snapshot, day);
  const soon = addDays(day, 3);
  const suggestions: Suggestion[] = [];
  for (const task of tasks) {
    if (task.parentId || EXCLUDED_STATUSES.has(task.status) || listed.has(task.id)) continue;
    const project = task.projectId ? projects.get(task.projectId) : undefined;
    if (task.projectId && !isActiveProject(project)) continue;
    const reasons: string[] = [];
    let score = 0;
    const add = (reason: string, points: number) => {
      reasons.push(reason);
      score += points;
    };
    const deadline = localDateOfTimeValue(task.deadline, zone);
    const planned = localDateOfTimeValue(task.plan, zone);
    const followUp = localDateOfTimeValue(task.followUp, zone);
    if (deadline !== null) {
      if (deadline < day) add("已逾期", 100);
      else if (deadline === day) add("今日截止", 90);
      else if (deadline <= soon) add("即将截止", 60);
    }
    if (planned !== null && planned <= day) add("计划今日", 50);
    if (followUp !== null && followUp <= day) add("到期跟进", 40);
    if (focus.has(task.id)) add("当日重点", 30);
    if (inProgress.has(task.id)) add("进行中", 70);
    const priority = task.priority;
    if (typeof priority === "number" && priority >= 1 && priority <= 3) add(`P${priority}`, 8 * (4 - priority));
    if (task.important === 1 || task.important === true) add("重要", 8);
    if (reasons.length === 0) reasons.push(BACKLOG_REASON);
    suggestions.push({
      taskId: task.id,
      title: task.title,
      version: task.version,
      createdAt: task.createdAt,
      score,
      reasons,
      reason: SHOWN_REASON_ORDER.find((reason) => reasons.includes(reason)) ?? reasons[0],
      projectName: project?.name ?? NO_PROJECT_NAME,
      dateText: deadline ?? planned ?? NO_DATE_TEXT,
    });
  }
  suggestions.sort(
    (a, b) =>
      b.score - a.score ||
      compareText(a.createdAt, b.createdAt) ||
      compareText(a.taskId, b.taskId),
  );
  return suggestions.slice(0, MAX_SUGGESTIONS);
}

/**
 * Accepts suggestions: one pending command per task, resent unchanged while the day, the
 * expected version and the zone are the same.
 */
export class SuggestionAcceptor {
  private readonly registry = new PendingCommands<ScheduleCommand>();
  constructor(private readonly deps: ClientDeps = defaultDeps) {}

  isSaving(taskId: string): boolean {
    return this.registry.isSaving(taskId);
  }

  async accept(suggestion: Pick<Suggestion, "taskId" | "version">, day: string, zone: string): Promise<void> {
    if (!isCalendarDate(day)) throw refusal(CHOOSE_DAY_TEXT);
    await this.registry.execute(
      suggestion.taskId,
      (kept) =>
        kept.executionDate === day && kept.expectedVersion === suggestion.version && kept.timeZone === zone,
      () => ({
        operationId: this.deps.newId(),
        taskId: suggestion.taskId,
        planId: this.deps.newId(),
        expectedVersion: suggestion.version,
        executionDate: day,
        timeZone: zone,
        occurredAt: isoInstant(this.deps.now()),
      }),
      sendAcceptSuggestion,
    );
  }
}
