// The day screen's controllers for capture and completion. Each keeps the command of an
// unconfirmed send and repeats it unchanged while the user retries the same intent, so the core
// recognises the repeat and applies it once.
import { PendingCommands } from "../core/pendingCommands";
import { browserTimeZone } from "../core/prepareDay";
import { dateInZone, isCalendarDate } from "../lib/dayClock";
import {
  CAPTURE_PREVIEW_TEXT,
  OPEN_STATUSES,
  TITLE_REQUIRED_TEXT,
  defaultDeps,
  isoInstant,
  sendCapture,
  sendCompletion,
  type CaptureCommand,
  type ClientDeps,
  type CompletionCommand,
  type PlanItemView,
} from "../core/planning";
import { isDesktopShell } from "../core/bridge";
import { refusal } from "../core/failure";
import { typedTitle } from "../lib/text";

export const INVALID_CAPTURE_DATE_TEXT = "请选择有效的安排日期";
export const CANNOT_COMPLETE_TEXT = "当前任务不能完成";
export const NOTHING_TO_UNDO_TEXT = "没有可撤销的完成记录";

interface PendingCapture {
  command: CaptureCommand;
  /** The date the user chose (null: today), compared instead of the computed date. */
  chosenDate: string | null;
}

const CAPTURE_KEY = "capture";

export class CaptureController {
  private readonly registry = new PendingCommands<PendingCapture>();
  constructor(private readonly deps: ClientDeps = defaultDeps) {}

  /** The command kept from a failed send, if any. */
  pending(): CaptureCommand | undefined {
    return this.registry.pending(CAPTURE_KEY)?.command;
  }

  isSaving(): boolean {
    return this.registry.isSaving(CAPTURE_KEY);
  }

  /** Captures `typed` onto `chosenDate`, or onto today in the device zone when it is null. */
  async capture(typed: string, chosenDate: string | null): Promise<PlanItemView> {
    if (!isDesktopShell()) throw refusal(CAPTURE_PREVIEW_TEXT);
    const title = typedTitle(typed);
    if (title === "") throw refusal(TITLE_REQUIRED_TEXT);
    if (chosenDate !== null && !isCalendarDate(chosenDate)) throw refusal(INVALID_CAPTURE_DATE_TEXT);
    const timeZone = browserTimeZone();
    const { result } = await this.registry.execute(
      CAPTURE_KEY,
      (kept) =>
        kept.command.title === title && kept.command.timeZone === timeZone && kept.chosenDate === chosenDate,
      () => {
        const now = this.deps.now();
        return {
          chosenDate,
          command: {
            operationId: this.deps.newId(),
            taskId: this.deps.newId(),
            planId: this.deps.newId(),
            title,
            executionDate: chosenDate ?? dateInZone(now, timeZone),
            timeZone,
            occurredAt: isoInstant(now),
          },
        };
      },
      (kept) => sendCapture(kept.command),
    );
    return result;
  }
}

export class CompletionController {
  private readonly registry = new PendingCommands<CompletionCommand>();
  constructor(private readonly deps: ClientDeps = defaultDeps) {}

  isSaving(taskId: string): boolean {
    return this.registry.isSaving(taskId);
  }

  /** Completes an open row, or takes back the completion of a completed one; answers the row. */
  async toggle(row: PlanItemView): Promise<PlanItemView> {
    const action = row.status === "completed" ? "undo" : "complete";
    const completionId = row.activeCompletionId ?? null;
    if (action === "complete" && (!OPEN_STATUSES.has(row.status) || completionId !== null)) {
      throw refusal(CANNOT_COMPLETE_TEXT);
    }
    if (action === "undo" && completionId === null) throw refusal(NOTHING_TO_UNDO_TEXT);
    const expectedVersion = row.version ?? 0;
    const { result } = await this.registry.execute(
      row.taskId,
      (kept) =>
        kept.action === action &&
        kept.expectedVersion === expectedVersion &&
        kept.completionId === completionId &&
        kept.planId === row.planId,
      () => {
        const now = this.deps.now();
        const timeZone = browserTimeZone();
        return {
          operationId: this.deps.newId(),
          taskId: row.taskId,
          planId: row.planId,
          action,
          expectedVersion,
          completionId,
          executionDate: dateInZone(now, timeZone),
          timeZone,
          occurredAt: isoInstant(now),
        };
      },
      sendCompletion,
    );
    return result;
  }
}
