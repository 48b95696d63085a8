// The task editor "任务属性": its draft beside the base it started from, the reducer over both,
// and the "task" and "move" actions a save and a move send.
import type { ProductivitySnapshot, SnapshotTask, SnapshotTimeValue } from "../core/commands";
import { refusal } from "../core/failure";
import { browserTimeZone } from "../core/prepareDay";
import {
  checkTimeValue,
  instantOfLocal,
  INVALID_DATE,
  INVALID_INSTANT,
  localDateTime,
  planAfterDeadline,
  type TimeValue,
} from "../lib/timeValue";
import type { ActionOf } from "./sends";
import { subtreeOf } from "../personal/personalClient";
import { expectedTasks, isFinished } from "./taskFacts";

export const TITLE_TYPED_LIMIT = 1000;
export const DEFAULT_PRIORITY = 4;

/** What opens the editor: a new task (with the plan day it starts from) or an existing one. */
export type EditorRequest = { kind: "new"; plan: string | null } | { kind: "task"; taskId: string };

export type TimeKind = "none" | "date" | "instant";

/** One of the three times as the fields hold it: the kind, the date and the local moment. */
export interface TimeDraft {
  kind: TimeKind;
  date: string;
  /** Local date and time ("YYYY-MM-DDTHH:mm") on this device. */
  local: string;
}

export type TimeField = "plan" | "deadline" | "followUp";
export const TIME_FIELDS: readonly { key: TimeField; label: string }[] = [
  { key: "plan", label: "计划" },
  { key: "deadline", label: "真实截止" },
  { key: "followUp", label: "跟进" },
];

export interface PropertyDraft {
  title: string;
  notes: string;
  projectId: string | null;
  priority: number;
  plan: TimeDraft;
  deadline: TimeDraft;
  followUp: TimeDraft;
  labels: string[];
  waitingFor: string;
  waitingNote: string;
}

export interface MoveDraft {
  projectId: string | null;
  parentId: string | null;
  sectionId: string | null;
}

export interface EditorState {
  taskId: string;
  isNew: boolean;
  /** The version the base was read at; null for a new task. */
  version: number | null;
  base: PropertyDraft;
  draft: PropertyDraft;
  moveBase: MoveDraft;
  move: MoveDraft;
  /** "更多选项" is open. */
  more: boolean;
  /** The save preview is shown; the next submit saves. */
  preview: boolean;
  /** The move confirmation is shown. */
  moveConfirm: boolean;
  error: string | null;
}

export type EditorAction =
  | { type: "edit"; change: Partial<PropertyDraft> }
  | { type: "time"; field: TimeField; change: Partial<TimeDraft> }
  | { type: "label"; id: string; on: boolean }
  | { type: "more"; open: boolean }
  | { type: "preview"; shown: boolean }
  | { type: "move"; change: Partial<MoveDraft> }
  | { type: "moveConfirm"; shown: boolean }
  | { type: "error"; text: string | null }
  | { type: "saved" }
  | { type: "read"; work: ProductivitySnapshot };

const NO_TIME: TimeDraft = { kind: "none", date: "", local: "" };

function timeDraftOf(value: SnapshotTimeValue | null | undefined): TimeDraft {
  if (!value || typeof value !== "object") return NO_TIME;
  if (value.kind === "date") return { kind: "date", date: value.date, local: "" };
  if (value.kind === "instant" && !Number.isNaN(Date.parse(value.atUtc))) {
    return { kind: "instant", date: "", local: localDateTime(value.atUtc, browserTimeZone()) };
  }
  return NO_TIME;
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

export function draftOfTask(task: SnapshotTask): PropertyDraft {
  return {
    title: task.title,
    notes: text(task.notes),
    projectId: task.projectId ?? null,
    priority: task.priority ?? DEFAULT_PRIORITY,
    plan: timeDraftOf(task.plan),
    deadline: timeDraftOf(task.deadline),
    followUp: timeDraftOf(task.followUp),
    labels: Array.isArray(task.labels) ? [...(task.labels as string[])] : [],
    waitingFor: text(task.waitingFor),
    waitingNote: text(task.waitingNote),
  };
}

function moveOfTask(task: SnapshotTask): MoveDraft {
  return {
    projectId: task.projectId ?? null,
    parentId: task.parentId ?? null,
    sectionId: typeof task.sectionId === "string" ? task.sectionId : null,
  };
}

export function newTaskEditor(taskId: string, plan: string | null): EditorState {
  const base: PropertyDraft = {
    title: "",
    notes: "",
    projectId: null,
    priority: DEFAULT_PRIORITY,
    plan: plan === null ? NO_TIME : { kind: "date", date: plan, local: "" },
    deadline: NO_TIME,
    followUp: NO_TIME,
    labels: [],
    waitingFor: "",
    waitingNote: "",
  };
  const move = { projectId: null, parentId: null, sectionId: null };
  return {
    taskId,
    isNew: true,
    version: null,
    base,
    draft: base,
    moveBase: move,
    move,
    more: false,
    preview: false,
    moveConfirm: false,
    error: null,
  };
}

export function taskEditor(task: SnapshotTask): EditorState {
  const base = draftOfTask(task);
  const move = moveOfTask(task);
  return {
    ...newTaskEditor(task.id, null),
    isNew: false,
    version: task.version,
    base,
    draft: base,
    moveBase: move,
    move,
  };
}

function sameTime(a: TimeDraft, b: TimeDraft): boolean {
  if (a.kind !== b.kind) return false;
  if (a.kind === "date") return a.date === b.date;
  if (a.kind === "instant") return a.local === b.local;
  return true;
}

export function sameDraft(a: PropertyDraft, b: PropertyDraft): boolean {
  return (
    a.title === b.title &&
    a.notes === b.notes &&
    a.projectId === b.projectId &&
    a.priority === b.priority &&
    TIME_FIELDS.every(({ key }) => sameTime(a[key], b[key])) &&
    a.labels.length === b.labels.length &&
    a.labels.every((id) => b.labels.includes(id)) &&
    a.waitingFor === b.waitingFor &&
    a.waitingNote === b.waitingNote
  );
}

export function propertiesDirty(state: EditorState): boolean {
  return !sameDraft(state.draft, state.base);
}

export function moveDirty(state: EditorState): boolean {
  const { move, moveBase } = state;
  return move.projectId !== moveBase.projectId || move.parentId !== moveBase.parentId || move.sectionId !== moveBase.sectionId;
}

/** The title as far as the field takes it: at most 1,000 typed characters. */
export function typedTitleLimit(title: string): string {
  const chars = [...title];
  return chars.length > TITLE_TYPED_LIMIT ? chars.slice(0, TITLE_TYPED_LIMIT).join("") : title;
}

export function editorReducer(state: EditorState, action: EditorAction): EditorState {
  switch (action.type) {
    case "edit": {
      const change = action.change.title === undefined ? action.change : { ...action.change, title: typedTitleLimit(action.change.title) };
      return { ...state, draft: { ...state.draft, ...change }, preview: false };
    }
    case "time":
      return {
        ...state,
        draft: { ...state.draft, [action.field]: { ...state.draft[action.field], ...action.change } },
        preview: false,
      };
    case "label": {
      const labels = state.draft.labels.filter((id) => id !== action.id);
      if (action.on) labels.push(action.id);
      return { ...state, draft: { ...state.draft, labels }, preview: false };
    }
    case "more":
      return { ...state, more: action.open };
    case "preview":
      return { ...state, preview: action.shown };
    case "move": {
      const move = { ...state.move, ...action.change };
      // A chosen parent decides the section; another project clears the choices inside the old one.
      if (action.change.projectId !== undefined && action.change.projectId !== state.move.projectId) {
        move.parentId = null;
        move.sectionId = null;
      }
      if (move.parentId !== null) move.sectionId = null;
      return { ...state, move };
    }
    case "moveConfirm":
      return { ...state, moveConfirm: action.shown };
    case "error":
      return { ...state, error: action.text };
    case "saved":
      return { ...state, base: state.draft, preview: false, error: null };
    case "read": {
      if (state.isNew) return state;
      const task = action.work.tasks.find((candidate) => candidate.id === state.taskId);
      if (!task) return state;
      // A draft that holds no edits follows the newly read task; an edited one keeps its base.
      const next = { ...state };
      if (!propertiesDirty(state)) {
        next.base = draftOfTask(task);
        next.draft = next.base;
        next.version = task.version;
      }
      if (!moveDirty(state) && !state.moveConfirm) {
        next.moveBase = moveOfTask(task);
        next.move = next.moveBase;
      }
      return next;
    }
  }
}

// ---- what a save sends ----

/** The time value of a field, or the refusal of its input. */
export function timeValueOf(draft: TimeDraft, zone: string): TimeValue | null {
  if (draft.kind === "none") return null;
  if (draft.kind === "date") {
    const value: TimeValue = { kind: "date", date: draft.date };
    if (checkTimeValue(value) !== null) throw refusal(INVALID_DATE);
    return value;
  }
  const atUtc = instantOfLocal(draft.local, browserTimeZone());
  if (atUtc === null) throw refusal(INVALID_INSTANT);
  return { kind: "instant", atUtc, displayTimezone: zone };
}

/** The warning shown while the plan lies after the deadline; saving stays allowed. */
export function planWarning(draft: PropertyDraft, zone: string): string | null {
  try {
    return planAfterDeadline(timeValueOf(draft.plan, zone), timeValueOf(draft.deadline, zone), zone);
  } catch {
    return null;
  }
}

/**
 * The three times of a draft. A time the user left as it was read goes out as stored, so its own
 * display zone is kept.
 */
export function timesOf(
  draft: PropertyDraft,
  base: PropertyDraft,
  task: SnapshotTask | undefined,
  zone: string,
): Record<TimeField, TimeValue | null> {
  const value = (key: TimeField) =>
    task && sameTime(draft[key], base[key]) ? ((task[key] ?? null) as TimeValue | null) : timeValueOf(draft[key], zone);
  return { plan: value("plan"), deadline: value("deadline"), followUp: value("followUp") };
}

/** The "task" action of a save. */
export function taskActionOf(state: EditorState, task: SnapshotTask | undefined, zone: string): ActionOf<"task"> {
  const { draft } = state;
  const times = timesOf(draft, state.base, task, zone);
  return {
    type: "task",
    id: state.taskId,
    expectedVersion: state.isNew ? null : state.version,
    title: draft.title.trim(),
    notes: draft.notes,
    projectId: state.isNew ? draft.projectId : (task?.projectId ?? null),
    ...times,
    priority: draft.priority,
    waitingFor: draft.waitingFor,
    waitingNote: draft.waitingNote,
    labels: [...draft.labels],
    arrangeOnCreate: state.isNew && times.plan !== null,
  };
}

/** The tasks the move section offers as parents: unfinished, in the target project, outside the subtree. */
export function parentChoices(work: ProductivitySnapshot, taskId: string, projectId: string | null): SnapshotTask[] {
  const tree = new Set(subtreeOf(work, taskId).map((task) => task.id));
  return work.tasks.filter((task) => !tree.has(task.id) && (task.projectId ?? null) === projectId && !isFinished(task));
}

export function moveActionOf(state: EditorState, work: ProductivitySnapshot): ActionOf<"move"> {
  const task = work.tasks.find((candidate) => candidate.id === state.taskId);
  return {
    type: "move",
    id: state.taskId,
    expectedVersion: task?.version ?? state.version ?? 0,
    projectId: state.move.projectId,
    parentId: state.move.parentId,
    sectionId: state.move.parentId !== null ? null : state.move.sectionId,
    confirmCount: subtreeOf(work, state.taskId).length,
    expectedTasks: expectedTasks(work),
  };
}
