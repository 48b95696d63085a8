// The action assistant's "next" suggestions, made on the page without any request: the ready
// tasks of the scope, overdue first, then those already started, then by id; the first three
// are offered, each with its reason, and become the context's candidates.
import type { SnapshotProject, SnapshotTask, SnapshotTimeValue } from "../../core/commands";
import { isPlainObject } from "../../lib/json";
import { localDay } from "../../lib/timeValue";
import { isReadyTask } from "../proposal";
import type { AiContext } from "../types";

export const OVERDUE_REASON = "已逾期，宜先了结";
export const STARTED_REASON = "已经开始，趁热推进";
export const READY_REASON = "随时可以开始";

/** The scope's tasks the assistant looks at, at most. */
export const MAX_SCOPE_TASKS = 100;
const OFFERED = 3;

export interface Suggestion {
  taskId: string;
  title: string;
  reason: string;
}

/** The deadline's day, a date or an instant's day in `zone`; null when it has none readable. */
function deadlineDay(deadline: SnapshotTimeValue | null | undefined, zone: string): string | null {
  if (!isPlainObject(deadline)) return null;
  if (deadline.kind === "date") return typeof deadline.date === "string" ? deadline.date : null;
  if (deadline.kind === "instant" && typeof deadline.atUtc === "string" && !Number.isNaN(Date.parse(deadline.atUtc))) {
    return localDay({ kind: "instant", atUtc: deadline.atUtc, displayTimezone: zone }, zone);
  }
  return null;
}

function inOpenProject(task: SnapshotTask | undefined, projects: readonly SnapshotProject[]): boolean {
  const projectId = task?.projectId ?? null;
  if (projectId === null) return true;
  const project = projects.find((candidate) => candidate.id === projectId);
  return !!project && project.status === "active" && !project.archivedAt;
}

/**
 * The suggestions of a context. `tasks` and `projects` are the workspace snapshot's, for each
 * task's deadline and project; only the context's first 100 tasks are considered.
 */
export function nextSuggestions(
  context: AiContext,
  tasks: readonly SnapshotTask[],
  projects: readonly SnapshotProject[],
): Suggestion[] {
  const considered: AiContext = { ...context, tasks: context.tasks.slice(0, MAX_SCOPE_TASKS) };
  const byId = new Map(tasks.map((task) => [task.id, task]));
  const ranked = considered.tasks
    .filter((task) => isReadyTask(task, considered, null) && inOpenProject(byId.get(task.id), projects))
    .map((task) => {
      const day = deadlineDay(byId.get(task.id)?.deadline, context.timeZone);
      return { task, overdue: day !== null && day < context.date, started: task.status === "in_progress" };
    })
    .sort((a, b) => {
      if (a.overdue !== b.overdue) return a.overdue ? -1 : 1;
      if (a.started !== b.started) return a.started ? -1 : 1;
      return a.task.id < b.task.id ? -1 : a.task.id > b.task.id ? 1 : 0;
    });
  return ranked.slice(0, OFFERED).map(({ task, overdue, started }) => ({
    taskId: task.id,
    title: task.title,
    reason: overdue ? OVERDUE_REASON : started ? STARTED_REASON : READY_REASON,
  }));
}

/** The context of the "next" request: the considered tasks, with the offered ones as candidates. */
export function nextContext(context: AiContext, suggestions: readonly Suggestion[]): AiContext {
  return {
    ...context,
    tasks: context.tasks.slice(0, MAX_SCOPE_TASKS),
    personal: { candidateTaskIds: suggestions.map((suggestion) => suggestion.taskId) },
  };
}
