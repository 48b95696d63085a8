// The trash screen's client: the trash snapshot with its open batches read into typed entries,
// the deletion preview counted from the snapshot's live rows, and the write.
import { invokeCommand } from "../core/commands";
import type { TaskState, TrashAction, TrashCommand, TrashProjectItem, TrashSnapshot } from "../core/generated/commandTypes";
import { isPlainObject } from "../lib/json";

export type { TaskState, TrashAction, TrashCommand, TrashProjectItem, TrashSnapshot };

export type TargetType = "task" | "project";

/** One open batch as the screen shows it. */
export interface TrashEntry {
  id: string;
  title: string;
  targetType: TargetType;
  taskCount: number;
  deletedAt: string;
  recoveryStartedAt: string;
  expiresAt: string;
  canRestore: boolean;
}

export interface TrashView {
  snapshot: TrashSnapshot;
  entries: TrashEntry[];
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");

export function trashEntry(value: unknown): TrashEntry {
  const row = isPlainObject(value) ? value : {};
  return {
    id: text(row.id),
    title: text(row.title),
    targetType: row.targetType === "project" ? "project" : "task",
    taskCount: typeof row.taskCount === "number" ? row.taskCount : 0,
    deletedAt: text(row.deletedAt),
    recoveryStartedAt: text(row.recoveryStartedAt),
    expiresAt: text(row.expiresAt),
    canRestore: row.canRestore === true,
  };
}

export async function readTrash(): Promise<TrashView> {
  const snapshot = await invokeCommand("trash_snapshot", {});
  return { snapshot, entries: (Array.isArray(snapshot.entries) ? snapshot.entries : []).map(trashEntry) };
}

export async function sendTrash(command: TrashCommand): Promise<void> {
  await invokeCommand("trash_command", { command });
}

/** The number of tasks under `taskId`, following `parentTaskId` until nothing more is added. */
export function descendantCount(tasks: readonly TaskState[], taskId: string): number {
  const collected = new Set([taskId]);
  let grown = true;
  while (grown) {
    grown = false;
    for (const task of tasks) {
      if (task.parentTaskId !== null && collected.has(task.parentTaskId) && !collected.has(task.id)) {
        collected.add(task.id);
        grown = true;
      }
    }
  }
  return collected.size - 1;
}

export function projectTaskCount(tasks: readonly TaskState[], projectId: string): number {
  return tasks.filter((task) => task.projectId === projectId).length;
}

/** The preview line of a chosen task or project. */
export function impactLine(snapshot: TrashSnapshot, targetType: TargetType, id: string): string | null {
  if (targetType === "task") {
    const task = snapshot.tasks.find((t) => t.id === id);
    return task === undefined ? null : `${task.title}：${descendantCount(snapshot.tasks, id)} 个后代任务。`;
  }
  const project = snapshot.projects.find((p) => p.id === id);
  if (project === undefined) return null;
  const count = projectTaskCount(snapshot.tasks, id);
  return `${project.title}：${count} 个任务，${project.linkCount} 个项目记录链接，${project.templateCount} 个启用的重复模板（将停止）。`;
}

export const MODES: Record<TargetType, readonly { mode: string; title: string }[]> = {
  task: [
    { mode: "promote", title: "保留子项，提升为顶层任务" },
    { mode: "cascade", title: "连同所有子项删除" },
  ],
  project: [
    { mode: "detach", title: "任务转为独立任务，解除项目链接" },
    { mode: "cascade", title: "整项目及其任务移入回收站" },
  ],
};

export const DEFAULT_RECOVERY_DAYS = 30;

/** The days input as a number to save: an integer from 1 to 3650 that differs from the saved one. */
export function daysToSave(input: string, saved: number): number | null {
  if (!/^[0-9]+$/.test(input)) return null;
  const days = Number(input);
  return days >= 1 && days <= 3650 && days !== saved ? days : null;
}

export function entryLines(entry: TrashEntry): [string, string] {
  const word = entry.targetType === "project" ? "项目" : "任务";
  const state = entry.canRestore ? "可恢复" : "已超过当前恢复窗口，内容和同步删除标记仍保留";
  return [
    `${word} · ${entry.taskCount} 个任务 · ${entry.deletedAt}`,
    `本机恢复起算：${entry.recoveryStartedAt}；恢复截止：${entry.expiresAt} · ${state}`,
  ];
}
