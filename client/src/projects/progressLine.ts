// A project's progress line from its tasks in the workspace snapshot: done of total, the share
// in whole percent and the overdue count. Flat projects count their tasks; a project with
// subtasks, or with statuses beyond the plain three, counts the leaves of its task tree.
import { useEffect, useState } from "preact/hooks";
import type { SnapshotTask } from "../core/commands";
import { asFailure } from "../core/failure";
import { dateInZone } from "../lib/dayClock";
import { isTaskStatus } from "./labels";
import { arrangeTree, flattenTree } from "./taskTree";

export const PROGRESS_LABEL = "项目任务进度";
export const PROGRESS_BAR_LABEL = "完成比例";
export const NO_TASKS_TEXT = "还没有任务";
export const NOTHING_COUNTED_TEXT = "暂无计入进度的任务";
export const DUPLICATE_TASK_TEXT = "个人任务身份重复";
export const UNKNOWN_STATUS_TEXT = "项目包含未知任务状态，请在兼容入口检查";
export const CHECK_PROJECT_SUFFIX = "，请打开原项目检查。";
export const PROGRESS_TICK_MS = 15_000;

export type ProgressLine =
  | { kind: "progress"; done: number; total: number; percent: number; overdue: number; text: string }
  | { kind: "empty"; text: string }
  | { kind: "invalid"; text: string };

const FLAT_STATUSES = new Set(["todo", "in_progress", "completed"]);

/** "waiting" when the waiting flag is set on an unfinished task, else the status. */
export function shownStatus(task: Pick<SnapshotTask, "status"> & { waiting?: unknown }): string {
  if (task.waiting === true && task.status !== "completed" && task.status !== "cancelled") return "waiting";
  return task.status;
}

function isUnfinished(status: string): boolean {
  return status !== "completed" && status !== "cancelled";
}

/** A date deadline has passed before today in the zone; an instant one when it is not after now. */
function deadlinePassed(task: SnapshotTask, now: number, today: string): boolean {
  const deadline = task.deadline;
  if (!deadline || typeof deadline !== "object") return false;
  if (deadline.kind === "date") return typeof deadline.date === "string" && deadline.date < today;
  if (deadline.kind === "instant") {
    const at = Date.parse(deadline.atUtc);
    return !Number.isNaN(at) && at <= now;
  }
  return false;
}

export function overdueText(count: number): string {
  return `逾期 ${count}`;
}

/**
 * The line of one project's tasks at `now`, with dates compared in the workspace zone.
 * `tasks` are the snapshot's tasks of that project.
 */
export function progressLine(tasks: readonly SnapshotTask[], now: number, timeZone: string): ProgressLine {
  const ids = new Set(tasks.map((task) => task.id));
  if (ids.size !== tasks.length) return { kind: "invalid", text: DUPLICATE_TASK_TEXT + CHECK_PROJECT_SUFFIX };
  const shown = tasks.map((task) => ({ task, status: shownStatus(task) }));
  if (shown.some(({ status }) => !isTaskStatus(status))) {
    return { kind: "invalid", text: UNKNOWN_STATUS_TEXT + CHECK_PROJECT_SUFFIX };
  }
  const today = dateInZone(now, timeZone);
  let total = 0;
  let done = 0;
  let overdue = 0;
  const flat = shown.every(({ task, status }) => task.parentId === null && FLAT_STATUSES.has(status));
  if (flat) {
    total = shown.length;
    for (const { task, status } of shown) {
      if (status === "completed") done += 1;
      else if (deadlinePassed(task, now, today)) overdue += 1;
    }
  } else {
    let roots;
    try {
      roots = arrangeTree(shown, ({ task, status }) => ({
        id: task.id,
        parentId: task.parentId ?? null,
        rank: typeof task.rank === "number" ? task.rank : 0,
        createdAt: task.createdAt,
        status,
      }));
    } catch (failure) {
      return { kind: "invalid", text: (asFailure(failure).text ?? "") + CHECK_PROJECT_SUFFIX };
    }
    for (const root of roots) {
      total += root.total;
      done += root.done;
    }
    for (const node of flattenTree(roots)) {
      const { task, status } = node.item;
      if (!node.hasChildren && isUnfinished(status) && deadlinePassed(task, now, today)) overdue += 1;
    }
  }
  if (total === 0) return { kind: "empty", text: tasks.length > 0 ? NOTHING_COUNTED_TEXT : NO_TASKS_TEXT };
  const percent = Math.round((done * 100) / total);
  return { kind: "progress", done, total, percent, overdue, text: `${done} / ${total} 已完成 · ${percent}%` };
}

/** The current instant, renewed every 15 seconds so the progress lines recompute. */
export function useProgressClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), PROGRESS_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  return now;
}
