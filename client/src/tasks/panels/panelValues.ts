// What a task panel edits: the fields as typed, with the notes held as subtitle and description
// blocks, and their conversion to the edited values and detail fields that a save sends.
import type { PlanItemView } from "../../core/commands";
import type { TaskDetailsRow } from "../../core/generated/commandTypes";
import { readNotes, writeNotes, type NoteBlock } from "../notes";
import { detailsFields, editedValuesOf, sameDetails, type DetailsFields, type EditedValues } from "../values";

export type PanelKind = "day" | "unplanned" | "project";

export interface PanelValues {
  title: string;
  subtitle: string;
  blocks: NoteBlock[];
  criteria: string;
  important: boolean;
  /** Local date and time of the reminder, or empty. */
  deadline: string;
  estimate: string;
  /** The chosen day; empty when none is chosen (the unplanned panel). */
  date: string;
}

/** The panel's values for a record, with the plan day of its item when it has one. */
export function panelValuesOf(record: TaskDetailsRow, date: string, zone?: string): PanelValues {
  const edited = editedValuesOf(record, date, zone);
  const { subtitle, blocks } = readNotes(record.notes);
  return {
    title: edited.title,
    subtitle,
    blocks,
    criteria: edited.criteria,
    important: edited.important,
    deadline: edited.deadline,
    estimate: edited.estimate,
    date,
  };
}

function sameBlocks(a: readonly NoteBlock[], b: readonly NoteBlock[]): boolean {
  return (
    a.length === b.length &&
    a.every((block, i) => {
      const other = b[i];
      if (block.kind !== other.kind) return false;
      return block.kind === "text" ? block.text === (other as typeof block).text : block.src === (other as typeof block).src;
    })
  );
}

export function sameValues(a: PanelValues, b: PanelValues): boolean {
  return (
    a.title === b.title &&
    a.subtitle === b.subtitle &&
    sameBlocks(a.blocks, b.blocks) &&
    a.criteria === b.criteria &&
    a.important === b.important &&
    a.deadline === b.deadline &&
    a.estimate === b.estimate &&
    a.date === b.date
  );
}

/**
 * The notes text of the values: the record's own text while its subtitle and blocks are what it
 * reads as (so a note written elsewhere is not rewritten by an unrelated save), else the text
 * written from them.
 */
export function notesOf(values: PanelValues, record: TaskDetailsRow): string {
  const stored = readNotes(record.notes);
  if (values.subtitle === stored.subtitle && sameBlocks(values.blocks, stored.blocks)) return record.notes;
  return writeNotes(values.subtitle, values.blocks);
}

export function editedOf(values: PanelValues, record: TaskDetailsRow): EditedValues {
  return {
    title: values.title,
    notes: notesOf(values, record),
    criteria: values.criteria,
    important: values.important,
    deadline: values.deadline,
    estimate: values.estimate,
    date: values.date,
  };
}

/** The detail fields the record itself holds. */
export function recordFields(record: TaskDetailsRow): DetailsFields {
  return {
    title: record.title,
    notes: record.notes,
    completionCriteria: record.completionCriteria,
    important: record.important,
    deadline: record.deadline,
    deadlineTimeZone: record.deadlineTimeZone,
    estimatedMinutes: record.estimatedMinutes,
  };
}

/** The detail fields to send for the values; refusals of the estimate, reminder and notes are thrown. */
export function fieldsOf(values: PanelValues, record: TaskDetailsRow, zone?: string): DetailsFields {
  return detailsFields(editedOf(values, record), record, zone);
}

/** True when the fields differ from the record's, the title left aside. */
export function detailsChangedBesideTitle(fields: DetailsFields, record: TaskDetailsRow): boolean {
  return !sameDetails({ ...fields, title: record.title }, recordFields(record));
}

/** The day a plan item's view shows it on: a completed task's completion day, else its plan day. */
export function shownDay(item: PlanItemView): string {
  return item.status === "completed" && item.completionDate ? item.completionDate : item.executionDate;
}
