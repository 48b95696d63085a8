// The state of the tab "时区与标签": the workspace zone draft with its preview, and the label
// editor. Each editor keeps only what the user typed; a draft left as it was follows newly read
// data. The tab holds the view busy while a draft differs from what was read, a preview is shown
// or a save runs.
import { useReducer } from "preact/hooks";
import type { ProductivitySnapshot, SnapshotTask } from "../core/commands";
import { defaultDeps } from "../core/planning";
import type { WorkspaceTabProps } from "./tabScreens";
import { useTabSave } from "./tabSave";
import { timeText } from "./taskFacts";

export interface LabelRow {
  id: string;
  name: string;
  version: number;
}

export interface JournalEntry {
  id: string;
  entityId: string;
  occurredAt: string;
  payload?: { action?: { type?: unknown } } | null;
}

export interface ZonePreview {
  /** The zone the preview was made for. */
  zone: string;
  /** [id, version] of the templates the preview listed. */
  expected: Array<[string, number]>;
}

export interface SettingsState {
  /** The typed zone; null while the input shows the stored one. */
  zoneDraft: string | null;
  preview: ZonePreview | null;
  /** Bumped whenever the preview is dropped, so the template list is drawn anew. */
  previewRound: number;
  /** The label being edited; "" is a new label, which gets `newLabelId`. */
  labelId: string;
  newLabelId: string;
  labelDraft: string | null;
}

export type SettingsAction =
  | { type: "zoneDraft"; text: string }
  | { type: "previewed"; preview: ZonePreview }
  | { type: "zoneDiscard" }
  | { type: "chooseLabel"; id: string }
  | { type: "labelDraft"; text: string }
  | { type: "labelDiscard" }
  | { type: "labelSaved"; freshId: string };

export function settingsReducer(state: SettingsState, action: SettingsAction): SettingsState {
  switch (action.type) {
    case "zoneDraft":
      return { ...state, zoneDraft: action.text, preview: null, previewRound: state.previewRound + 1 };
    case "previewed":
      return { ...state, preview: action.preview };
    case "zoneDiscard":
      return { ...state, zoneDraft: null, preview: null, previewRound: state.previewRound + 1 };
    case "chooseLabel":
      return { ...state, labelId: action.id, labelDraft: null };
    case "labelDraft":
      return { ...state, labelDraft: action.text };
    case "labelDiscard":
      return { ...state, labelDraft: null };
    case "labelSaved":
      // A new label is saved under its id; the next new one needs another.
      return state.labelId === ""
        ? { ...state, labelDraft: null, newLabelId: action.freshId }
        : { ...state, labelDraft: null };
  }
}

export function labelsOf(work: ProductivitySnapshot | null): LabelRow[] {
  return ((work?.labels as LabelRow[] | undefined) ?? []).filter((label) => typeof label?.id === "string");
}

export interface MomentChange {
  taskId: string;
  title: string;
  field: string;
  before: string;
  after: string;
}

const MOMENT_FIELDS = [
  ["plan", "计划"],
  ["deadline", "截止"],
  ["followUp", "跟进"],
] as const;

/** Every task moment whose shown local time differs between the two zones. */
export function movedMoments(tasks: readonly SnapshotTask[], from: string, to: string): MomentChange[] {
  const changes: MomentChange[] = [];
  for (const task of tasks) {
    for (const [key, field] of MOMENT_FIELDS) {
      const value = task[key];
      if (!value || value.kind !== "instant") continue;
      const before = timeText(value, from);
      const after = timeText(value, to);
      if (before !== null && after !== null && before !== after) {
        changes.push({ taskId: task.id, title: task.title, field, before, after });
      }
    }
  }
  return changes;
}

export interface ActivityRow {
  id: string;
  time: string;
  type: string;
  subject: string;
}

/** The journal as the activity list shows it: time, action type, and what it changed. */
export function activityRows(work: ProductivitySnapshot, zone: string): ActivityRow[] {
  const events = (work.events as JournalEntry[] | undefined) ?? [];
  const titles = new Map<string, string>(work.tasks.map((task) => [task.id, task.title]));
  for (const project of work.projects) if (!titles.has(project.id)) titles.set(project.id, project.name);
  return events.map((row) => ({
    id: row.id,
    time: timeText({ kind: "instant", atUtc: row.occurredAt }, zone) ?? "",
    type: String(row.payload?.action?.type ?? ""),
    subject: titles.get(row.entityId) ?? row.entityId,
  }));
}

export function useSettingsTab(props: WorkspaceTabProps, newId: () => string = defaultDeps.newId) {
  const [state, dispatch] = useReducer(settingsReducer, undefined, () => ({
    zoneDraft: null,
    preview: null,
    previewRound: 0,
    labelId: "",
    newLabelId: newId(),
    labelDraft: null,
  }));
  const { work } = props;
  const storedVersion = work?.settings?.[0]?.version ?? null;
  const zoneBase = props.zone;
  const zoneText = state.zoneDraft ?? zoneBase;
  const labels = labelsOf(work);
  const label = labels.find((candidate) => candidate.id === state.labelId);
  // A label that is gone from the workspace leaves the editor on a new label.
  const labelId = label ? label.id : "";
  const labelBase = label?.name ?? "";
  const labelText = state.labelDraft ?? labelBase;
  const zoneDirty = zoneText !== zoneBase || state.preview !== null;
  const labelDirty = labelText !== labelBase;
  const { saving, save } = useTabSave(props, zoneDirty || labelDirty);

  const confirmZone = async () => {
    const preview = state.preview;
    if (preview === null || preview.zone !== zoneText || saving) return;
    const ok = await save({
      type: "zone",
      timeZone: preview.zone,
      expectedVersion: storedVersion,
      expectedTemplates: preview.expected,
    });
    if (ok) dispatch({ type: "zoneDiscard" });
  };

  const saveLabel = async () => {
    if (labelText.trim() === "" || saving) return;
    const ok = await save({
      type: "label",
      id: label ? label.id : state.newLabelId,
      name: labelText,
      expectedVersion: label ? label.version : null,
    });
    if (ok) dispatch({ type: "labelSaved", freshId: newId() });
  };

  return {
    state,
    saving,
    zoneText,
    moments: state.preview && work ? movedMoments(work.tasks, zoneBase, state.preview.zone) : [],
    labels,
    labelId,
    labelText,
    labelDirty,
    activity: work ? activityRows(work, props.zone) : [],
    report: typeof work?.migrationReport === "string" ? work.migrationReport : "",
    actions: {
      typeZone: (text: string) => dispatch({ type: "zoneDraft", text }),
      previewed: (expected: Array<[string, number]>) =>
        dispatch({ type: "previewed", preview: { zone: zoneText, expected } }),
      discardZone: () => dispatch({ type: "zoneDiscard" }),
      confirmZone,
      chooseLabel: (id: string) => dispatch({ type: "chooseLabel", id }),
      typeLabel: (text: string) => dispatch({ type: "labelDraft", text }),
      discardLabel: () => dispatch({ type: "labelDiscard" }),
      saveLabel,
    },
  };
}

export type SettingsTabModel = ReturnType<typeof useSettingsTab>;
