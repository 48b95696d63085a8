// What a save of each panel kind sends, in order. A step's answer is kept at once, so a later
// step's failure leaves the panel on the saved state and the retry sends only what is left.
import type { PlanItemView } from "../../core/commands";
import { errorText } from "../../core/errors";
import { Failure, refusal } from "../../core/failure";
import type { TaskDetailsRow } from "../../core/generated/commandTypes";
import { TITLE_REQUIRED_TEXT } from "../../core/planning";
import { ScheduleController } from "../../inbox/inboxControllers";
import { TaskDetailsClient } from "../detailsClient";
import { COMPLETED_MOVE_TEXT, TaskEditClient } from "../editClient";
import { checkedDay, sameDetails } from "../values";
import { detailsChangedBesideTitle, fieldsOf, recordFields, type PanelValues } from "./panelValues";

export const STALE_RECORD_TEXT = "任务已更新，请重新加载后再编辑。";
export const PARTIAL_SAVE_TEXT = "部分修改已保存，仍有修改尚未确认：";

export interface SaveScope {
  record: TaskDetailsRow;
  item: PlanItemView | null;
  /** True when the values were edited after this save began. */
  editedSince(): boolean;
  /** Keeps a step's answer, or the scheduling state, at once. */
  commit(update: SaveCommit): void;
}

export interface SaveCommit {
  record?: TaskDetailsRow;
  item?: PlanItemView;
  scheduling?: boolean;
  scheduleFailed?: boolean;
}

export interface SaveResult {
  /** The values the stored task now holds. */
  saved: PanelValues;
  /** Tells the opener, once the panel has taken the result. */
  after?(): void;
}

export type Saver = (values: PanelValues, scope: SaveScope) => Promise<SaveResult>;

/** The command clients of one panel kind; each keeps its own pending commands per task. */
export interface PanelClients {
  details: TaskDetailsClient;
  edit: TaskEditClient;
  schedule: ScheduleController;
}

export function newPanelClients(): PanelClients {
  return { details: new TaskDetailsClient(), edit: new TaskEditClient(), schedule: new ScheduleController() };
}

function checkTitle(values: PanelValues): string {
  const title = values.title.trim();
  if (title === "") throw refusal(TITLE_REQUIRED_TEXT);
  return title;
}

export interface DayOpener {
  /** An edit happened: the item may stand on another day. */
  edited(item: PlanItemView): void;
  /** Only details were saved: the opener reads its day again. */
  saved(item: PlanItemView): void;
}

/** Day task editor: details with the stored title, then an edit for a new title or day. */
export function daySaver(clients: PanelClients, zone: string, opener: DayOpener): Saver {
  return async (values, scope) => {
    const shown = scope.item;
    if (shown === null) throw refusal(STALE_RECORD_TEXT);
    const title = checkTitle(values);
    checkedDay(values.date);
    if (shown.status === "completed" && values.date !== shown.executionDate) throw refusal(COMPLETED_MOVE_TEXT);
    let record = scope.record;
    if (record.version !== shown.version) throw refusal(STALE_RECORD_TEXT);
    const fields = fieldsOf(values, record);
    let item = shown;
    let detailsSaved = false;
    try {
      if (detailsChangedBesideTitle(fields, record)) {
        record = await clients.details.save(record, { ...fields, title: record.title });
        item = { ...item, version: record.version, title: record.title, important: record.important, deadline: record.deadline };
        scope.commit({ record, item });
        detailsSaved = true;
      }
      if (title !== item.title || values.date !== item.executionDate) {
        item = await clients.edit.edit(item, title, values.date, zone);
        record = { ...record, title: item.title, version: item.version };
        scope.commit({ record, item });
        const edited = item;
        return { saved: values, after: () => opener.edited(edited) };
      }
      const saved = item;
      return { saved: values, after: () => opener.saved(saved) };
    } catch (failure) {
      if (detailsSaved) throw new Failure("core", `${PARTIAL_SAVE_TEXT}${errorText(failure)}。`);
      throw failure;
    }
  };
}

/** Unplanned task panel: details when a field changed, then scheduling on a chosen day. */
export function unplannedSaver(clients: PanelClients, onScheduled: (date: string) => void): Saver {
  return async (values, scope) => {
    checkTitle(values);
    if (values.date !== "") checkedDay(values.date);
    let record = scope.record;
    const fields = fieldsOf(values, record);
    if (!sameDetails(fields, recordFields(record))) {
      record = await clients.details.save(record, fields);
      scope.commit({ record });
    }
    if (values.date === "") return { saved: values };
    // Newer edits go first; the next autosave schedules once they are saved.
    if (scope.editedSince()) return { saved: { ...values, date: "" } };
    scope.commit({ scheduling: true });
    try {
      await clients.schedule.schedule({ taskId: record.taskId, version: record.version }, values.date);
    } catch (failure) {
      scope.commit({ scheduling: false, scheduleFailed: true });
      throw failure;
    }
    scope.commit({ scheduling: false, scheduleFailed: false });
    return { saved: values, after: () => onScheduled(values.date) };
  };
}

/** Project task panel: every save is one details save with all fields, the title included. */
export function projectSaver(clients: PanelClients, onSaved: () => void): Saver {
  return async (values, scope) => {
    checkTitle(values);
    const record = await clients.details.save(scope.record, fieldsOf(values, scope.record));
    scope.commit({ record });
    return { saved: values, after: onSaved };
  };
}
