// Splits a task into subtasks through `add_subtasks`. The client remembers per parent the last
// command that was not confirmed, its new task ids included, and resends it unchanged while the
// parent's version, the confirmation and the titles are the same.
import { invokeCommand } from "../core/commands";
import type { AddSubtasksCommand } from "../core/generated/commandTypes";
import { refusal } from "../core/failure";
import { newOperationStamp, PendingCommands } from "../core/pendingCommands";

export const PARENT_NOT_TODO_TEXT = "请先撤销完成，再拆分子任务";
export const CONFIRM_SUMMARY_TEXT = "请确认将父任务的已有安排转换为汇总记录";
export const NO_SUBTASK_TEXT = "请至少填写一条子任务";

export interface SubtaskParent {
  taskId: string;
  version: number;
  status: string;
  /** The parent's plan day, when it has one. */
  planDay: string | null;
}

/** One title per line, trimmed, blank lines left out. */
export function subtaskTitles(text: string): string[] {
  return text
    .split(/\r\n|\r|\n/)
    .map((line) => line.trim())
    .filter((line) => line !== "");
}

function sameTitles(kept: AddSubtasksCommand, titles: readonly string[]): boolean {
  return kept.tasks.length === titles.length && kept.tasks.every((task, i) => task.title === titles[i]);
}

export class SubtaskClient {
  private readonly registry = new PendingCommands<AddSubtasksCommand>();

  isSaving(parentTaskId: string): boolean {
    return this.registry.isSaving(parentTaskId);
  }

  /** Forgets the kept command, as when the panel drops its edits. */
  discard(parentTaskId: string): void {
    this.registry.discard(parentTaskId);
  }

  /** Adds one subtask per line of `text`. */
  add(parent: SubtaskParent, text: string, confirmed: boolean): Promise<void> {
    return this.addTitles(parent, subtaskTitles(text), confirmed);
  }

  /** Adds one subtask per title, in order, in one command. */
  async addTitles(parent: SubtaskParent, titles: readonly string[], confirmed: boolean): Promise<void> {
    if (parent.status !== "todo") throw refusal(PARENT_NOT_TODO_TEXT);
    if (parent.planDay !== null && !confirmed) throw refusal(CONFIRM_SUMMARY_TEXT);
    if (titles.length === 0) throw refusal(NO_SUBTASK_TEXT);
    await this.registry.execute(
      parent.taskId,
      (kept) =>
        kept.expectedVersion === parent.version &&
        kept.confirmSummaryPlan === confirmed &&
        sameTitles(kept, titles),
      (): AddSubtasksCommand => {
        const { operationId, occurredAt } = newOperationStamp();
        return {
          operationId,
          parentTaskId: parent.taskId,
          expectedVersion: parent.version,
          confirmSummaryPlan: confirmed,
          tasks: titles.map((title) => ({ taskId: crypto.randomUUID(), title })),
          occurredAt,
        };
      },
      async (command) => {
        await invokeCommand("add_subtasks", { command: { ...command } });
      },
    );
  }
}
