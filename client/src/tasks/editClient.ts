// Renames a task and moves its plan item through `edit_task`, and undoes the last edit. The
// client remembers per task the last command that was not confirmed and resends it unchanged
// while the title, day, version, undo target and plan item are the same.
import { invokeCommand, type PlanItemView } from "../core/commands";
import type { EditTaskCommand } from "../core/generated/commandTypes";
import { refusal } from "../core/failure";
import { newOperationStamp, PendingCommands } from "../core/pendingCommands";
import { TITLE_REQUIRED_TEXT } from "../core/planning";
import { isCalendarDate } from "../lib/dayClock";
import { INVALID_DAY_TEXT } from "./values";

export const COMPLETED_MOVE_TEXT = "已完成任务不能改期，请先撤销完成";
export const NOTHING_TO_UNDO_TEXT = "没有可撤销的修改";

export interface KeptEdit {
  before: PlanItemView;
  after: PlanItemView;
  operationId: string;
}

interface EditIntent {
  taskId: string;
  planId: string;
  expectedVersion: number;
  title: string;
  executionDate: string;
  timeZone: string;
  undoOf: string | null;
}

export class TaskEditClient {
  private readonly registry = new PendingCommands<EditTaskCommand>();
  private readonly edits = new Map<string, KeptEdit>();

  isSaving(taskId: string): boolean {
    return this.registry.isSaving(taskId);
  }

  /** Forgets the kept command, as when the panel drops its edits. */
  discard(taskId: string): void {
    this.registry.discard(taskId);
  }

  /** The last successful plain edit of a task, which `undo` reverts. */
  lastEdit(taskId: string): KeptEdit | undefined {
    return this.edits.get(taskId);
  }

  /** Gives the plan item a new title and day; resolves with the edited plan item. */
  async edit(item: PlanItemView, title: string, day: string, timeZone: string): Promise<PlanItemView> {
    const trimmed = title.trim();
    if (trimmed === "") throw refusal(TITLE_REQUIRED_TEXT);
    if (!isCalendarDate(day)) throw refusal(INVALID_DAY_TEXT);
    if (item.status === "completed" && day !== item.executionDate) throw refusal(COMPLETED_MOVE_TEXT);
    const intent: EditIntent = {
      taskId: item.taskId,
      planId: item.planId,
      expectedVersion: item.version ?? 0,
      title: trimmed,
      executionDate: day,
      timeZone,
      undoOf: null,
    };
    const { envelope, result } = await this.send(intent);
    this.edits.set(item.taskId, { before: item, after: result, operationId: envelope.operationId });
    return result;
  }

  /** Reverts the kept edit of a task to the values it had before; resolves with the plan item. */
  async undo(taskId: string, timeZone: string): Promise<PlanItemView> {
    const kept = this.edits.get(taskId);
    if (kept === undefined) throw refusal(NOTHING_TO_UNDO_TEXT);
    const { result } = await this.send({
      taskId,
      planId: kept.after.planId,
      expectedVersion: kept.after.version,
      title: kept.before.title,
      executionDate: kept.before.executionDate,
      timeZone,
      undoOf: kept.operationId,
    });
    // An undo cannot itself be undone.
    this.edits.delete(taskId);
    return result;
  }

  private send(intent: EditIntent) {
    return this.registry.execute(
      intent.taskId,
      (kept) =>
        kept.title === intent.title &&
        kept.executionDate === intent.executionDate &&
        kept.expectedVersion === intent.expectedVersion &&
        kept.undoOf === intent.undoOf &&
        kept.planId === intent.planId,
      (): EditTaskCommand => {
        const { operationId, occurredAt } = newOperationStamp();
        return {
          operationId,
          taskId: intent.taskId,
          planId: intent.planId,
          expectedVersion: intent.expectedVersion,
          title: intent.title,
          executionDate: intent.executionDate,
          timeZone: intent.timeZone,
          occurredAt,
          undoOf: intent.undoOf,
        };
      },
      (command) => invokeCommand("edit_task", { command: { ...command } }),
    );
  }
}
