// Which panel a task of the personal task list opens: the day task editor on the row of one of
// its plan days, or the unplanned panel for a task without any.
import type { ProductivitySnapshot, SnapshotTask } from "../../core/commands";
import { localDateOf } from "../../core/planning";
import { dateInZone, isCalendarDate } from "../../lib/dayClock";
import { workspaceZone } from "../../day/suggestions";
import type { UnplannedContext } from "./TaskPanels";

export type DrawerChoice =
  | { kind: "day"; date: string; zone: string }
  | { kind: "unplanned"; context: UnplannedContext };

/** The plan days of a task in the snapshot's day-plan entries. */
export function planDays(snapshot: ProductivitySnapshot, taskId: string): string[] {
  const entries = Array.isArray(snapshot.legacyPlans) ? (snapshot.legacyPlans as unknown[]) : [];
  const days = new Set<string>();
  for (const entry of entries) {
    if (typeof entry !== "object" || entry === null) continue;
    const { taskId: owner, date } = entry as Record<string, unknown>;
    if (owner === taskId && typeof date === "string" && isCalendarDate(date)) days.add(date);
  }
  return [...days].sort();
}

/**
 * The day is the completion day (in the workspace zone) for a completed task, else today when it
 * is among the plan days, else the latest plan day.
 */
export function chooseDrawer(
  task: Pick<SnapshotTask, "id" | "status" | "projectId"> & { completedAt?: unknown },
  snapshot: ProductivitySnapshot,
  now: number,
  deviceZone: string,
): DrawerChoice {
  const days = planDays(snapshot, task.id);
  if (days.length === 0) return { kind: "unplanned", context: task.projectId ? "项目" : "杂事" };
  const zone = workspaceZone(snapshot, deviceZone);
  if (task.status === "completed" && typeof task.completedAt === "string" && !Number.isNaN(Date.parse(task.completedAt))) {
    return { kind: "day", date: localDateOf(task.completedAt, zone), zone };
  }
  const today = dateInZone(now, zone);
  return { kind: "day", date: days.includes(today) ? today : days[days.length - 1], zone };
}
