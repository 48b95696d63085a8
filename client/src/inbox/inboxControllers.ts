// The inbox's capture and scheduling: each keeps the command of an unconfirmed send and repeats
// it unchanged while the user retries the same intent.
import { PendingCommands } from "../core/pendingCommands";
import { browserTimeZone } from "../core/prepareDay";
import { isCalendarDate } from "../lib/dayClock";
import {
  CHOOSE_DAY_TEXT,
  TITLE_REQUIRED_TEXT,
  defaultDeps,
  isoInstant,
  sendInboxCapture,
  sendSchedule,
  type ClientDeps,
  type InboxCommand,
  type InboxItemView,
  type ScheduleCommand,
} from "../core/planning";
import { refusal } from "../core/failure";
import { typedTitle } from "../lib/text";

const CAPTURE_KEY = "inbox-capture";

export class InboxCaptureController {
  private readonly registry = new PendingCommands<InboxCommand>();
  constructor(private readonly deps: ClientDeps = defaultDeps) {}

  isSaving(): boolean {
    return this.registry.isSaving(CAPTURE_KEY);
  }

  async capture(typed: string): Promise<void> {
    const title = typedTitle(typed);
    if (title === "") throw refusal(TITLE_REQUIRED_TEXT);
    await this.registry.execute(
      CAPTURE_KEY,
      (kept) => kept.title === title,
      () => ({
        operationId: this.deps.newId(),
        taskId: this.deps.newId(),
        title,
        occurredAt: isoInstant(this.deps.now()),
      }),
      sendInboxCapture,
    );
  }
}

export class ScheduleController {
  private readonly registry = new PendingCommands<ScheduleCommand>();
  constructor(private readonly deps: ClientDeps = defaultDeps) {}

  isSaving(taskId: string): boolean {
    return this.registry.isSaving(taskId);
  }

  /** Puts an inbox task on `date` in the device zone. */
  async schedule(item: Pick<InboxItemView, "taskId" | "version">, date: string): Promise<void> {
    if (!isCalendarDate(date)) throw refusal(CHOOSE_DAY_TEXT);
    await this.registry.execute(
      item.taskId,
      (kept) => kept.executionDate === date && kept.expectedVersion === item.version,
      () => ({
        operationId: this.deps.newId(),
        taskId: item.taskId,
        planId: this.deps.newId(),
        expectedVersion: item.version,
        executionDate: date,
        timeZone: browserTimeZone(),
        occurredAt: isoInstant(this.deps.now()),
      }),
      sendSchedule,
    );
  }
}
