// The workspace client: checks one project workspace action, then sends it with a fresh
// operation stamp as one flat command. All actions share one retry key: a failed send followed
// by an equal action repeats the same operation id and time, so the core replays it.
import { invokeCommand } from "../core/commands";
import type { WorkspaceCommand } from "../core/generated/commandTypes";
import { refusal } from "../core/failure";
import { PendingCommands } from "../core/pendingCommands";
import { defaultDeps, isoInstant, type ClientDeps } from "../core/planning";
import { isCalendarDate } from "../lib/dayClock";
import { canonicalJson } from "../lib/text";
import { isProjectStatus, isTaskStatus } from "./labels";
import { shiftSchedule, type ScheduleEntry } from "./scheduleShift";

export type { WorkspaceCommand } from "../core/generated/commandTypes";

type WithoutStamp<C> = C extends unknown ? Omit<C, "operationId" | "occurredAt"> : never;

/** One workspace action: the command without its operation stamp. */
export type WorkspaceAction = WithoutStamp<WorkspaceCommand>;
export type StatusAction = Extract<WorkspaceAction, { kind: "status" }>;

export const INVALID_PROJECT_STATUS_TEXT = "项目状态无效";
export const REMOVE_NEEDS_PAUSE_TEXT = "只有暂停或归档时可批量移出安排";
export const INVALID_DATE_TEXT = "日期无效";
export const INVALID_TASK_STATUS_TEXT = "任务状态无效";
export const REASON_REQUIRED_TEXT = "请填写阻塞或取消原因";
export const MOVE_ONTO_ITSELF_TEXT = "不能移入自己或相对自己排序";
export const SCHEDULE_REPEATED_TEXT = "排期任务不能重复";
export const SCHEDULE_STALE_TEXT = "请重新预览排期顺延方案";

const WORKSPACE_KEY = "project-workspace";

function sameEntries(a: readonly ScheduleEntry[], b: readonly ScheduleEntry[]): boolean {
  return a.every((entry, i) => (entry.start ?? null) === b[i].start && (entry.end ?? null) === b[i].end);
}

/** The page's checks of an action; throws the refusal to show, sends nothing. */
export function checkWorkspaceAction(action: WorkspaceAction): void {
  switch (action.kind) {
    case "lifecycle":
      if (!isProjectStatus(action.status)) throw refusal(INVALID_PROJECT_STATUS_TEXT);
      if (action.arrangements === "remove" && action.status !== "paused" && action.status !== "archived") {
        throw refusal(REMOVE_NEEDS_PAUSE_TEXT);
      }
      if (!isCalendarDate(action.date)) throw refusal(INVALID_DATE_TEXT);
      return;
    case "status":
      if (!isTaskStatus(action.status) && action.status !== "restore") throw refusal(INVALID_TASK_STATUS_TEXT);
      if ((action.status === "blocked" || action.status === "cancelled") && action.reason.trim() === "") {
        throw refusal(REASON_REQUIRED_TEXT);
      }
      return;
    case "move":
      if (action.taskId === action.parentTaskId || action.taskId === action.beforeTaskId) {
        throw refusal(MOVE_ONTO_ITSELF_TEXT);
      }
      return;
    case "schedule": {
      const ids = new Set(action.entries.map((entry) => entry.taskId));
      if (ids.size !== action.entries.length) throw refusal(SCHEDULE_REPEATED_TEXT);
      if (!sameEntries(action.entries, shiftSchedule(action.entries))) throw refusal(SCHEDULE_STALE_TEXT);
      return;
    }
  }
}

/** Equal member for member, as their JSON forms written in one key order. */
function sameAction(kept: WorkspaceCommand, action: WorkspaceAction): boolean {
  const { operationId: _id, occurredAt: _at, ...keptAction } = kept;
  return canonicalJson(keptAction) === canonicalJson(action);
}

export class WorkspaceClient {
  private readonly registry = new PendingCommands<WorkspaceCommand>();
  constructor(private readonly deps: ClientDeps = defaultDeps) {}

  isSaving(): boolean {
    return this.registry.isSaving(WORKSPACE_KEY);
  }

  /** The command kept from an unconfirmed send, if any. */
  pending(): WorkspaceCommand | undefined {
    return this.registry.pending(WORKSPACE_KEY);
  }

  /** Checks and sends one action; answers the command that was sent. */
  async run(action: WorkspaceAction): Promise<WorkspaceCommand> {
    checkWorkspaceAction(action);
    const { envelope } = await this.registry.execute(
      WORKSPACE_KEY,
      (kept) => sameAction(kept, action),
      () =>
        ({
          ...action,
          operationId: this.deps.newId(),
          occurredAt: isoInstant(this.deps.now()),
        }) as WorkspaceCommand,
      (command) => invokeCommand("project_workspace", { command }),
    );
    return envelope;
  }
}

/** The one workspace client of the page: a command left unconfirmed outlives the screen that sent it. */
export const workspaceClient = new WorkspaceClient();
