// The context of a generation, built by the page from its own reads: today's date in the
// workspace zone and the project with its tasks from the workspace snapshot; the schedules,
// predecessors, plan days and estimates from `project_tasks`; the project's recovery card and
// its recent records from the content snapshot. Long texts are cut as the core's project
// snapshot cuts them, and any cut sets `truncated`.
import { invokeCommand, type ProductivitySnapshot, type SnapshotTask, type SnapshotTimeValue } from "../core/commands";
import type { ContentSnapshot, ProjectTaskRow } from "../core/generated/commandTypes";
import { dateInZone } from "../lib/dayClock";
import { isPlainObject } from "../lib/json";
import { localDay } from "../lib/timeValue";
import { projectTasks } from "../projects/projectClient";
import type { AiContext, AiContextProject, AiContextRecord, AiContextRecovery, AiContextTask } from "./types";

export const STALE_PROJECT_TEXT = "项目已变化、暂停或归档，请重新打开进行中的项目。";

/** Keeps the first `max` code points; `cut` tells whether anything was left over. */
export function cutText(text: string, max: number): { text: string; cut: boolean } {
  const points = Array.from(text);
  if (points.length <= max) return { text, cut: false };
  return { text: points.slice(0, max).join(""), cut: true };
}

/** The workspace zone of the snapshot, else the device's. */
export function workspaceZone(snapshot: ProductivitySnapshot): string {
  const zone = snapshot.settings?.[0]?.timeZone;
  if (typeof zone === "string" && zone !== "") return zone;
  return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");

/** A task's plan day: its plan value's date, or its instant's day in `zone`; else the plan item's day. */
function executionDate(plan: unknown, planDay: string | null, zone: string): string | null {
  if (isPlainObject(plan)) {
    const value = plan as SnapshotTimeValue;
    if (value.kind === "date") return typeof value.date === "string" ? value.date : null;
    if (value.kind === "instant") {
      if (typeof value.atUtc !== "string" || Number.isNaN(Date.parse(value.atUtc))) return null;
      return localDay({ kind: "instant", atUtc: value.atUtc, displayTimezone: zone }, zone);
    }
  }
  return planDay;
}

/** Builds the context task of one snapshot task; `cuts` collects whether anything was cut. */
function contextTask(task: SnapshotTask, row: ProjectTaskRow | undefined, zone: string, cuts: boolean[]): AiContextTask {
  const waiting = task.waiting === true || task.waiting === 1;
  const reason = waiting ? `${text(task.waitingFor)} ${text(task.waitingNote)}` : text(task.statusReason);
  const title = cutText(task.title, 250);
  const criteria = cutText(text(task.completionCriteria), 200);
  const statusReason = cutText(reason, 300);
  cuts.push(title.cut, criteria.cut, statusReason.cut);
  return {
    id: task.id,
    title: title.text,
    status: waiting ? "waiting" : typeof task.rawStatus === "string" ? task.rawStatus : task.status,
    version: task.version,
    parentId: task.parentId ?? null,
    dependencies: row ? [...row.dependencies] : [],
    estimatedMinutes: row?.estimatedMinutes ?? null,
    completionCriteria: criteria.text,
    statusReason: statusReason.text,
    plannedStart: row?.plannedStart ?? null,
    plannedEnd: row?.plannedEnd ?? null,
    executionDate: executionDate(task.plan, row?.executionDate ?? null, zone),
  };
}

const byCreation = (a: SnapshotTask, b: SnapshotTask) =>
  a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : a.id < b.id ? -1 : a.id > b.id ? 1 : 0;

/**
 * The context of the loose tasks (those of no project), in creation order, at most the first
 * `limit` of them, with no project, source or recovery card.
 */
export function buildLooseTasksContext(snapshot: ProductivitySnapshot, now: number, limit: number): AiContext {
  const zone = workspaceZone(snapshot);
  const cuts: boolean[] = [];
  const tasks = snapshot.tasks
    .filter((task) => (task.projectId ?? null) === null)
    .sort(byCreation)
    .slice(0, limit)
    .map((task) => contextTask(task, undefined, zone, cuts));
  const base = (buildAiContext(snapshot, null, [], now) as { context: AiContext }).context;
  return { ...base, tasks, truncated: cuts.some(Boolean) };
}

/** A context with no project, on today's date in the device's zone. */
export function emptyContext(now: number): AiContext {
  return (buildAiContext({ settings: [], tasks: [], projects: [], days: [] }, null, [], now) as { context: AiContext }).context;
}

export type ContextResult = { context: AiContext } | { error: string };

/** What a project's context is read from beside the workspace snapshot. */
export interface ProjectReads {
  rows: readonly ProjectTaskRow[];
  content: ContentSnapshot;
}

/** Reads the project's task rows and the content snapshot, side by side. */
export async function readProjectReads(projectId: string): Promise<ProjectReads> {
  const [rows, content] = await Promise.all([projectTasks(projectId), invokeCommand("content_snapshot", {})]);
  return { rows, content };
}

const objects = (list: unknown): Record<string, unknown>[] => (Array.isArray(list) ? list.filter(isPlainObject) : []);
const textOrNull = (value: unknown): string | null => (typeof value === "string" ? value : null);

/** The project's recovery card from its context row, each text cut to 1,000 characters. */
function recoveryCard(content: ContentSnapshot, projectId: string, cuts: boolean[]): AiContextRecovery | null {
  const row = objects(content.contexts).find((context) => context.projectId === projectId);
  if (!row) return null;
  const cut = (value: unknown): string => {
    const result = cutText(text(value), 1000);
    cuts.push(result.cut);
    return result.text;
  };
  return {
    version: Number(row.version),
    updatedAt: text(row.updatedAt),
    definitionOfDone: cut(row.definitionOfDone),
    blockerText: cut(row.blockerText),
    lastContext: cut(row.lastContext),
    restartHint: cut(row.restartHint),
    waitingNote: cut(row.waitingNote),
    reviewDate: textOrNull(row.reviewDate),
    nextActionTaskId: textOrNull(row.nextActionTaskId),
    nextActionCleared: row.nextActionCleared === 1 || row.nextActionCleared === true,
  };
}

const newestFirst = (a: Record<string, unknown>, b: Record<string, unknown>) => {
  const [au, bu, ai, bi] = [text(a.updatedAt), text(b.updatedAt), text(a.id), text(b.id)];
  return au > bu ? -1 : au < bu ? 1 : ai < bi ? -1 : ai > bi ? 1 : 0;
};

/**
 * The five newest records linked to the project or to its tasks and to nothing else, title cut
 * to 120 and body to 500 characters.
 */
function recentRecords(content: ContentSnapshot, projectId: string, cuts: boolean[]): AiContextRecord[] {
  const taskIds = new Set(
    objects(content.tasks)
      .filter((task) => task.projectId === projectId)
      .map((task) => task.id),
  );
  const inScope = (link: Record<string, unknown>) =>
    (link.targetType === "project" && link.targetId === projectId) || (link.targetType === "task" && taskIds.has(link.targetId));
  return objects(content.records)
    .filter((record) => {
      const links = objects(record.links);
      return links.length > 0 && links.every(inScope);
    })
    .sort(newestFirst)
    .slice(0, 5)
    .map((record) => {
      const title = cutText(text(record.title), 120);
      const body = cutText(text(record.body), 500);
      cuts.push(title.cut, body.cut);
      return {
        id: text(record.id),
        version: Number(record.version),
        title: title.text,
        recordType: text(record.recordType),
        bodyExcerpt: body.text,
        updatedAt: text(record.updatedAt),
        truncated: title.cut || body.cut,
      };
    });
}

/**
 * The context of one active project (or of none, when `projectId` is null) at `now`. A project
 * the snapshot does not hold as active, unarchived, answers the stale-project sentence. Without
 * a content snapshot the context has no recovery card and no records.
 */
export function buildAiContext(
  snapshot: ProductivitySnapshot,
  projectId: string | null,
  rows: readonly ProjectTaskRow[],
  now: number,
  content: ContentSnapshot | null = null,
): ContextResult {
  const zone = workspaceZone(snapshot);
  const base: AiContext = {
    date: dateInZone(now, zone),
    timeZone: zone,
    project: null,
    tasks: [],
    source: null,
    recovery: null,
    recentRecords: [],
    truncated: false,
  };
  if (projectId === null) return { context: base };
  const found = snapshot.projects.find((project) => project.id === projectId);
  if (!found || found.status !== "active" || found.archivedAt) return { error: STALE_PROJECT_TEXT };
  const cuts: boolean[] = [];
  const name = cutText(text(found.name), 250);
  const outcome = cutText(text(found.outcome), 2000);
  cuts.push(name.cut, outcome.cut);
  const project: AiContextProject = {
    id: found.id,
    name: name.text,
    outcome: outcome.text,
    version: Number(found.version),
    planVersion: Number(found.planVersion),
  };
  const rowOf = new Map(rows.map((row) => [row.taskId, row]));
  const tasks = snapshot.tasks
    .filter((task) => task.projectId === projectId)
    .sort(byCreation)
    .map((task) => contextTask(task, rowOf.get(task.id), zone, cuts));
  const recovery = content ? recoveryCard(content, projectId, cuts) : null;
  const records = content ? recentRecords(content, projectId, cuts) : [];
  return { context: { ...base, project, tasks, recovery, recentRecords: records, truncated: cuts.some(Boolean) } };
}
