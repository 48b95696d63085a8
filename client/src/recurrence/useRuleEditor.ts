// The state of one template's rule editor: the form of a future rule filled from the version in
// force on the effective date, the preview of what the edit does to the generated tasks, and the
// previewed action that the confirm sends unchanged.
import { useReducer, useRef } from "preact/hooks";
import { draftChanged, useUnsavedInput } from "../core/closeGuard";
import { errorText } from "../core/errors";
import { latestEffectiveDate, ruleOn } from "./model";
import { previewEdit, type EditAction, type RecurrenceEditEffect, type TemplateEntry } from "./recurrenceClient";

export interface EditorState {
  open: boolean;
  effectiveDate: string;
  title: string;
  intervalDays: number;
  weekdays: number[];
  timeZone: string;
  overwrite: boolean;
  previewing: boolean;
  error: string | null;
  /** The previewed action and its effects; the preview is shown while this is set. */
  preview: { action: EditAction; effects: RecurrenceEditEffect[] } | null;
}

type RuleFields = Pick<EditorState, "title" | "intervalDays" | "weekdays" | "timeZone">;

type EditorAction =
  | { type: "open"; effectiveDate: string; fields: RuleFields }
  | { type: "close" }
  | { type: "change"; change: Partial<EditorState> }
  | { type: "previewing" }
  | { type: "previewed"; preview: EditorState["preview"] }
  | { type: "previewFailed"; text: string };

const CLOSED: EditorState = {
  open: false,
  effectiveDate: "",
  title: "",
  intervalDays: 1,
  weekdays: [],
  timeZone: "",
  overwrite: false,
  previewing: false,
  error: null,
  preview: null,
};

export function editorReducer(state: EditorState, action: EditorAction): EditorState {
  switch (action.type) {
    case "open":
      return { ...CLOSED, open: true, effectiveDate: action.effectiveDate, ...action.fields };
    case "close":
      return { ...state, open: false, preview: null, previewing: false };
    case "change":
      return { ...state, ...action.change };
    case "previewing":
      return { ...state, previewing: true, error: null };
    case "previewed":
      return { ...state, previewing: false, preview: action.preview };
    case "previewFailed":
      return { ...state, previewing: false, error: action.text };
  }
}

/** The form fields of the rule in force on `date`, or on the start date without one. */
function fieldsOn(entry: TemplateEntry, date: string): RuleFields {
  const rule = ruleOn(entry.rules, date === "" ? entry.template.startDate : date) ?? entry.template;
  return { title: rule.title, intervalDays: rule.intervalDays, weekdays: [...rule.weekdays], timeZone: rule.timeZone };
}

export interface EditorProps {
  entry: TemplateEntry;
  busy: boolean;
  /** Runs the action as a panel write; true on success. */
  run(action: EditAction): Promise<boolean>;
}

export function useRuleEditor({ entry, run }: EditorProps) {
  const [state, dispatch] = useReducer(editorReducer, CLOSED);
  const latest = useRef({ state, entry });
  latest.current = { state, entry };
  const { title, intervalDays, weekdays, timeZone } = state;
  useUnsavedInput(state.open && (state.overwrite || draftChanged(fieldsOn(entry, state.effectiveDate), { title, intervalDays, weekdays, timeZone })));

  const open = () => {
    const effectiveDate = latestEffectiveDate(entry.rules);
    dispatch({ type: "open", effectiveDate, fields: fieldsOn(entry, effectiveDate) });
  };

  const setEffectiveDate = (effectiveDate: string) =>
    dispatch({ type: "change", change: { effectiveDate, ...fieldsOn(latest.current.entry, effectiveDate) } });

  /** Builds the edit from the card as it is now and asks the core what it would do. */
  const preview = async () => {
    const { state: form, entry: card } = latest.current;
    const action: EditAction = {
      type: "edit",
      id: card.template.id,
      expectedVersion: card.template.version,
      effectiveDate: form.effectiveDate,
      title: form.title,
      intervalDays: form.intervalDays,
      weekdays: form.weekdays,
      timeZone: form.timeZone,
      expectedTasks: card.futureTasks.map((task): [string, number] => [task.id, task.version]),
      overwriteOverrides: form.overwrite,
    };
    dispatch({ type: "previewing" });
    try {
      const effects = await previewEdit(action);
      dispatch({ type: "previewed", preview: { action, effects } });
    } catch (failure) {
      dispatch({ type: "previewFailed", text: errorText(failure) });
    }
  };

  const confirm = async () => {
    const kept = latest.current.state.preview;
    if (kept === null) return;
    if (await run(kept.action)) dispatch({ type: "close" });
  };

  return {
    state,
    open,
    setEffectiveDate,
    preview,
    confirm,
    change: (change: Partial<EditorState>) => dispatch({ type: "change", change }),
    back: () => dispatch({ type: "change", change: { preview: null } }),
    close: () => dispatch({ type: "close" }),
  };
}
