// What the workspace view reads off the snapshot: status names, the impact line of a status
// change, the days of "近期", the move preview and the times as the rows show them.
import type { ProductivitySnapshot, SnapshotProject, SnapshotTask, SnapshotTimeValue } from "../core/commands";
import { dateInZone } from "../lib/dayClock";
import { localDay } from "../lib/timeValue";
import { zoneFormat } from "../lib/zoneFormats";
import { subtreeOf } from "../personal/personalClient";
import { nextDay } from "../tasks/labels";

export const TASK_STATUSES = ["todo", "in_progress", "blocked", "waiting", "completed", "cancelled"] as const;

export const STATUS_NAMES: Readonly<Record<string, string>> = {
  todo: "待办",
  in_progress: "进行中",
  blocked: "阻塞",
  waiting: "等待",
  completed: "已完成",
  cancelled: "已取消",
};

export const PROJECT_STATUS_NAMES: Readonly<Record<string, string>> = {
  active: "活跃",
  paused: "暂停",
  completed: "已完成",
  cancelled: "已取消",
  draft: "草稿",
};

export function statusName(status: string): string {
  return Object.hasOwn(STATUS_NAMES, status) ? STATUS_NAMES[status] : status;
}

export function projectStatusName(status: string): string {
  return Object.hasOwn(PROJECT_STATUS_NAMES, status) ? PROJECT_STATUS_NAMES[status] : status;
}

export function isFinished(task: SnapshotTask): boolean {
  return task.status === "completed" || task.status === "cancelled";
}

/** Completed, cancelled or archived: a project that takes no new work until it is reopened. */
export function isClosedProject(project: SnapshotProject): boolean {
  return (
    project.status === "completed" ||
    project.status === "cancelled" ||
    project.status === "archived" ||
    (project.archivedAt ?? null) !== null
  );
}

/** Active, paused or draft and not archived: a project a task may be put in. */
export function isOpenProject(project: SnapshotProject): boolean {
  return !isClosedProject(project);
}

/** The task's ancestors, the top-most first. */
export function ancestors(work: ProductivitySnapshot, task: SnapshotTask): SnapshotTask[] {
  const found: SnapshotTask[] = [];
  let parentId = task.parentId;
  while (parentId !== null) {
    const parent = work.tasks.find((candidate) => candidate.id === parentId);
    if (!parent || found.includes(parent)) break;
    found.unshift(parent);
    parentId = parent.parentId;
  }
  return found;
}

/** Every live task with its version, as the status and move actions carry them. */
export function expectedTasks(work: ProductivitySnapshot): Array<[string, number]> {
  return work.tasks.map((task) => [task.id, task.version]);
}

function titles(tasks: readonly SnapshotTask[]): string {
  return tasks.length === 0 ? "无" : tasks.map((task) => task.title).join("、");
}

/** The one line of the dialog "确认影响" for setting `status` on the task. */
export function statusImpactText(work: ProductivitySnapshot, task: SnapshotTask, status: string): string {
  const head = `将「${task.title}」设为${statusName(status)}。`;
  if (status === "completed" || status === "cancelled") {
    const open = subtreeOf(work, task.id).slice(1).filter((descendant) => !isFinished(descendant));
    return `${head}会一并处理未结束子任务：${titles(open)}。`;
  }
  const finished = ancestors(work, task).filter(isFinished);
  let text = `${head}若父任务已结束，将一并重开：${titles(finished)}。`;
  const project = work.projects.find((candidate) => candidate.id === task.projectId);
  if (project && isClosedProject(project)) text += `同时重开项目「${project.name}」并取消归档。`;
  return text;
}

/** The confirmation of a move of the task with its subtree. */
export function moveConfirmText(tree: readonly SnapshotTask[]): string {
  return `将移动 ${tree.length} 项：${tree.map((task) => task.title).join("、")}。父子归属一起更新，失效下一步将清除。`;
}

/** The calendar day of a stored time value in the workspace zone; null when it cannot be read. */
export function dayOfValue(value: SnapshotTimeValue | null | undefined, zone: string): string | null {
  if (!value || typeof value !== "object") return null;
  if (value.kind === "date") return typeof value.date === "string" ? value.date : null;
  if (value.kind !== "instant" || Number.isNaN(Date.parse(value.atUtc))) return null;
  return localDay({ kind: "instant", atUtc: value.atUtc, displayTimezone: zone }, zone);
}

/** A stored time value as a row shows it: the date, or the local date and time in the zone. */
export function timeText(value: SnapshotTimeValue | null | undefined, zone: string): string | null {
  if (!value || typeof value !== "object") return null;
  if (value.kind === "date") return value.date;
  const ms = Date.parse(value.atUtc);
  if (Number.isNaN(ms)) return value.atUtc;
  const time = zoneFormat("hourMinute", zone).format(ms);
  return `${dateInZone(ms, zone)} ${time}`;
}

export interface UpcomingDay {
  date: string;
  tasks: SnapshotTask[];
}

export const UPCOMING_DAYS = 7;

/** The seven days after today, each with the live unfinished tasks planned on it. */
export function upcomingDays(work: ProductivitySnapshot, today: string, zone: string): UpcomingDay[] {
  const days: UpcomingDay[] = [];
  let date = today;
  for (let i = 0; i < UPCOMING_DAYS; i += 1) {
    date = nextDay(date);
    days.push({ date, tasks: [] });
  }
  for (const task of work.tasks) {
    if (isFinished(task)) continue;
    const day = dayOfValue(task.plan, zone);
    days.find((entry) => entry.date === day)?.tasks.push(task);
  }
  return days;
}
