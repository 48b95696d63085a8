// The edited values of a task panel and the rules that turn them into what a save sends: the
// estimate, the reminder and the day.
import type { TaskDetailsCommand, TaskDetailsRow } from "../core/generated/commandTypes";
import { refusal } from "../core/failure";
import { browserTimeZone } from "../core/prepareDay";
import { INVALID_ESTIMATE_TEXT } from "../core/planning";
import { isCalendarDate } from "../lib/dayClock";
import { instantOfLocal, localDateTime } from "../lib/timeValue";

export { INVALID_ESTIMATE_TEXT } from "../core/planning";
export const INVALID_DEADLINE_TEXT = "截止时间无效";
export const INVALID_DAY_TEXT = "请选择有效的安排日期";

export interface EditedValues {
  title: string;
  notes: string;
  criteria: string;
  important: boolean;
  /** The reminder as a local date and time ("YYYY-MM-DDTHH:mm"), or empty. */
  deadline: string;
  /** Whole minutes as typed, or empty for no estimate. */
  estimate: string;
  /** The plan day ("YYYY-MM-DD"), or empty in the unplanned panel. */
  date: string;
}

/** The detail fields a save of `save_task_details` carries. */
export type DetailsFields = Pick<
  TaskDetailsCommand,
  | "title"
  | "notes"
  | "completionCriteria"
  | "important"
  | "deadline"
  | "deadlineTimeZone"
  | "estimatedMinutes"
>;

/** The zone of this device, which an edited reminder is read in and stored with. */
export function deviceZone(): string {
  return browserTimeZone();
}

/** The reminder field's text for a stored deadline: its local date and time on this device. */
export function reminderText(deadline: string | null, zone: string = deviceZone()): string {
  if (deadline === null || Number.isNaN(Date.parse(deadline))) return "";
  return localDateTime(deadline, zone);
}

/** The values a panel starts from for a details record (and its plan day, if any). */
export function editedValuesOf(record: TaskDetailsRow, date = "", zone: string = deviceZone()): EditedValues {
  return {
    title: record.title,
    notes: record.notes,
    criteria: record.completionCriteria,
    important: record.important,
    deadline: reminderText(record.deadline, zone),
    estimate: record.estimatedMinutes === null ? "" : String(record.estimatedMinutes),
    date,
  };
}

/** The estimate in minutes (null when empty), or a refusal: whole minutes from 1 to 1440. */
export function estimateMinutes(text: string): number | null {
  const typed = text.trim();
  if (typed === "") return null;
  const minutes = /^\d+$/.test(typed) ? Number(typed) : NaN;
  if (!(minutes >= 1 && minutes <= 1440)) throw refusal(INVALID_ESTIMATE_TEXT);
  return minutes;
}

/**
 * The deadline and its zone for a reminder text: the stored pair when the text still shows it,
 * both null when it was cleared, and otherwise the typed time in this device's zone.
 */
export function reminderFields(
  local: string,
  record: Pick<TaskDetailsRow, "deadline" | "deadlineTimeZone">,
  zone: string = deviceZone(),
): Pick<DetailsFields, "deadline" | "deadlineTimeZone"> {
  if (local === "") return { deadline: null, deadlineTimeZone: null };
  if (record.deadline !== null && local === reminderText(record.deadline, zone)) {
    return { deadline: record.deadline, deadlineTimeZone: record.deadlineTimeZone };
  }
  const instant = instantOfLocal(local, zone);
  if (instant === null) throw refusal(INVALID_DEADLINE_TEXT);
  return { deadline: instant, deadlineTimeZone: zone };
}

/** A chosen plan day, or a refusal when it names no real day. */
export function checkedDay(date: string): string {
  if (!isCalendarDate(date)) throw refusal(INVALID_DAY_TEXT);
  return date;
}

/** The detail fields of the edited values; the title is sent trimmed. */
export function detailsFields(
  edited: EditedValues,
  record: TaskDetailsRow,
  zone: string = deviceZone(),
): DetailsFields {
  return {
    title: edited.title.trim(),
    notes: edited.notes,
    completionCriteria: edited.criteria,
    important: edited.important,
    ...reminderFields(edited.deadline, record, zone),
    estimatedMinutes: estimateMinutes(edited.estimate),
  };
}

const DETAIL_KEYS = [
  "title",
  "notes",
  "completionCriteria",
  "important",
  "deadline",
  "deadlineTimeZone",
  "estimatedMinutes",
] as const;

/** Every detail field equals the other's. */
export function sameDetails(a: DetailsFields, b: DetailsFields): boolean {
  return DETAIL_KEYS.every((key) => a[key] === b[key]);
}
