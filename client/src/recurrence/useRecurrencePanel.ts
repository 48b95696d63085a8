// The recurring-task panel's state: the templates and projects last read, the create form, the
// alert, the busy flag and the template whose stop dialog is open. Every write runs through one
// kept-envelope registry, so a retry of the same action repeats its operation id.
import { useCallback, useEffect, useReducer, useRef } from "preact/hooks";
import type { SnapshotProject } from "../core/commands";
import { useScreenFlags } from "../core/busy";
import { useUnsavedInput } from "../core/closeGuard";
import { errorText } from "../core/errors";
import { newOperationStamp, PendingCommands } from "../core/pendingCommands";
import { useLiveRefresh } from "../core/useLiveRefresh";
import { dateInZone } from "../lib/dayClock";
import { EXPAND_BATCH } from "./model";
import {
  readTemplates,
  readWorkspaceFacts,
  sendRecurrence,
  type RecurrenceAction,
  type RecurrenceCommand,
  type TemplateEntry,
} from "./recurrenceClient";

/** The one key of the panel's writes: a new action replaces a kept one of another intent. */
const WRITE_KEY = "recurrence";

export interface CreateForm {
  id: string;
  title: string;
  startDate: string;
  intervalDays: number;
  weekdays: number[];
  /** Empty: an independent task. */
  projectId: string;
}

export interface PanelState {
  templates: TemplateEntry[];
  projects: SnapshotProject[];
  form: CreateForm;
  error: string | null;
  busy: boolean;
  /** The template as it was when its stop dialog opened. */
  stopping: TemplateEntry | null;
}

type PanelAction =
  | { type: "templates"; templates: TemplateEntry[] }
  | { type: "workspace"; projects: SnapshotProject[]; today: string }
  | { type: "form"; change: Partial<CreateForm> }
  | { type: "created"; id: string }
  | { type: "error"; text: string | null }
  | { type: "busy"; on: boolean }
  | { type: "stopping"; entry: TemplateEntry | null };

export function panelReducer(state: PanelState, action: PanelAction): PanelState {
  switch (action.type) {
    case "templates":
      return { ...state, templates: action.templates };
    case "workspace": {
      // The start date is set once, when it is still empty.
      const startDate = state.form.startDate === "" ? action.today : state.form.startDate;
      return { ...state, projects: action.projects, form: { ...state.form, startDate } };
    }
    case "form":
      return { ...state, form: { ...state.form, ...action.change } };
    case "created":
      return { ...state, form: { ...state.form, id: action.id, title: "" } };
    case "error":
      return { ...state, error: action.text };
    case "busy":
      return { ...state, busy: action.on };
    case "stopping":
      return { ...state, stopping: action.entry };
  }
}

function initialState(): PanelState {
  return {
    templates: [],
    projects: [],
    form: { id: crypto.randomUUID(), title: "", startDate: "", intervalDays: 1, weekdays: [], projectId: "" },
    error: null,
    busy: false,
    stopping: null,
  };
}

export interface PanelProps {
  /** Told after every successful write, so the host can read its own lists again. */
  onChanged?(): void;
}

export function useRecurrencePanel(props: PanelProps) {
  const [state, dispatch] = useReducer(panelReducer, undefined, initialState);
  const latest = useRef({ state, props });
  latest.current = { state, props };
  const alive = useRef(true);
  useEffect(() => () => void (alive.current = false), []);
  const pending = useRef(new PendingCommands<RecurrenceCommand>());

  const applyTemplates = useCallback((templates: TemplateEntry[]) => {
    if (alive.current) dispatch({ type: "templates", templates });
  }, []);

  /** Both reads, in turn; a failure is thrown to the caller. */
  const readBoth = useCallback(async () => {
    const templates = await readTemplates();
    applyTemplates(templates);
    const facts = await readWorkspaceFacts();
    if (alive.current) dispatch({ type: "workspace", projects: facts.projects, today: dateInZone(Date.now(), facts.zone) });
  }, [applyTemplates]);

  useEffect(() => {
    readBoth().catch((failure) => {
      if (alive.current) dispatch({ type: "error", text: errorText(failure) });
    });
  }, [readBoth]);

  useLiveRefresh(readTemplates, applyTemplates, state.busy || state.stopping !== null, null);
  useScreenFlags({ screenBusy: state.busy });
  useUnsavedInput(state.form.title.trim() !== "");

  /** Sends one action; true once the core confirmed it and both lists were read again. */
  const run = async (action: RecurrenceAction): Promise<boolean> => {
    const sameText = JSON.stringify(action);
    dispatch({ type: "busy", on: true });
    dispatch({ type: "error", text: null });
    try {
      await pending.current.execute(
        WRITE_KEY,
        (kept) => JSON.stringify(kept.action) === sameText,
        () => ({ ...newOperationStamp(), action }),
        sendRecurrence,
      );
    } catch (failure) {
      if (alive.current) {
        dispatch({ type: "error", text: errorText(failure) });
        // A refusal of a second write must not end the busy state of the first.
        if (!pending.current.isSaving(WRITE_KEY)) dispatch({ type: "busy", on: false });
      }
      return false;
    }
    latest.current.props.onChanged?.();
    try {
      await readBoth();
    } catch (failure) {
      if (alive.current) dispatch({ type: "error", text: errorText(failure) });
    } finally {
      if (alive.current) dispatch({ type: "busy", on: false });
    }
    return true;
  };

  const create = async () => {
    const { form } = latest.current.state;
    const done = await run({
      type: "create",
      id: form.id,
      title: form.title,
      projectId: form.projectId === "" ? null : form.projectId,
      startDate: form.startDate,
      intervalDays: form.intervalDays,
      weekdays: form.weekdays,
    });
    if (done && alive.current) dispatch({ type: "created", id: crypto.randomUUID() });
  };

  const expand = (entry: TemplateEntry) =>
    run({ type: "expand", id: entry.template.id, through: entry.through, batchSize: EXPAND_BATCH });

  const confirmStop = async () => {
    const entry = latest.current.state.stopping;
    if (entry === null) return;
    const done = await run({ type: "stop", id: entry.template.id, expectedVersion: entry.template.version });
    if (done && alive.current) dispatch({ type: "stopping", entry: null });
  };

  return {
    state,
    run,
    create,
    expand,
    confirmStop,
    changeForm: (change: Partial<CreateForm>) => dispatch({ type: "form", change }),
    openStop: (entry: TemplateEntry) => dispatch({ type: "stopping", entry }),
    closeStop: () => dispatch({ type: "stopping", entry: null }),
  };
}

export type PanelModel = ReturnType<typeof useRecurrencePanel>;
