// Saves a task's details through `save_task_details`. Each panel kind has its own client, and each
// client remembers per task the last command that was not confirmed: a retry with the same
// version and fields resends it unchanged, so a lost answer never applies the save twice.
import { invokeCommand } from "../core/commands";
import type { TaskDetailsCommand, TaskDetailsRow } from "../core/generated/commandTypes";
import { refusal } from "../core/failure";
import { newOperationStamp, PendingCommands } from "../core/pendingCommands";
import { TITLE_REQUIRED_TEXT } from "../core/planning";
import { isKnownZone, isRealDay } from "../lib/timeValue";
import { INVALID_DEADLINE_TEXT, INVALID_ESTIMATE_TEXT, sameDetails, type DetailsFields } from "./values";

export type { TaskDetailsRow } from "../core/generated/commandTypes";

export const DEADLINE_PAIR_TEXT = "截止时间和时区需同时设置";
export const INVALID_DEADLINE_ZONE_TEXT = "截止时间的时区无效";

const DEADLINE_FORM = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:\.\d+)?(?:Z|[+-]\d{2}:\d{2})$/;

function isDeadline(text: string): boolean {
  return DEADLINE_FORM.test(text) && isRealDay(text.slice(0, 10)) && !Number.isNaN(Date.parse(text));
}

/** The refusal of detail fields before they are sent, or null. */
export function checkDetails(fields: DetailsFields): string | null {
  if ((fields.deadline === null) !== (fields.deadlineTimeZone === null)) return DEADLINE_PAIR_TEXT;
  if (fields.deadlineTimeZone !== null && !isKnownZone(fields.deadlineTimeZone)) {
    return INVALID_DEADLINE_ZONE_TEXT;
  }
  if (fields.title.trim() === "") return TITLE_REQUIRED_TEXT;
  const minutes = fields.estimatedMinutes;
  if (minutes !== null && !(Number.isInteger(minutes) && minutes >= 1 && minutes <= 1440)) {
    return INVALID_ESTIMATE_TEXT;
  }
  if (fields.deadline !== null && !isDeadline(fields.deadline)) return INVALID_DEADLINE_TEXT;
  return null;
}

export function readTaskDetails(taskId: string): Promise<TaskDetailsRow> {
  return invokeCommand("task_details", { taskId });
}

export class TaskDetailsClient {
  private readonly registry = new PendingCommands<TaskDetailsCommand>();

  isSaving(taskId: string): boolean {
    return this.registry.isSaving(taskId);
  }

  /** Forgets the kept command, as when the panel drops its edits. */
  discard(taskId: string): void {
    this.registry.discard(taskId);
  }

  /** Saves the fields over the record the panel edits; resolves with the saved record. */
  async save(record: TaskDetailsRow, fields: DetailsFields): Promise<TaskDetailsRow> {
    const sent: DetailsFields = { ...fields, title: fields.title.trim() };
    const refused = checkDetails(sent);
    if (refused !== null) throw refusal(refused);
    const { result } = await this.registry.execute(
      record.taskId,
      (kept) => kept.expectedVersion === record.version && sameDetails(kept, sent),
      () => {
        const { operationId, occurredAt } = newOperationStamp();
        return { operationId, taskId: record.taskId, expectedVersion: record.version, ...sent, occurredAt };
      },
      (command) => invokeCommand("save_task_details", { command: { ...command } }),
    );
    return result;
  }
}
