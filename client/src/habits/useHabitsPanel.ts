// The habit panel's state: the record date, the snapshot of that date, the alert, the busy flag,
// the search, the create form's open flag, the projects and the notes typed on the cards. Every
// write runs through one kept-envelope registry keyed by the habit id.
import { useCallback, useEffect, useReducer, useRef } from "preact/hooks";
import type { SnapshotProject } from "../core/commands";
import { useScreenFlags } from "../core/busy";
import { conflictSentence, errorText } from "../core/errors";
import { dispatchPageEvent } from "../core/events";
import { newOperationStamp, PendingCommands } from "../core/pendingCommands";
import { useLiveRefresh } from "../core/useLiveRefresh";
import {
  readHabits,
  readProjects,
  sendHabit,
  type HabitAction,
  type HabitCommand,
  type HabitSnapshot,
  type HabitSnapshotRow,
} from "./habitsClient";
import { HABIT_LIST_CONFLICT_TEXT } from "./model";

export interface HabitsState {
  date: string;
  /** Set once the first answer told the workspace's today. */
  dateSettled: boolean;
  snapshot: HabitSnapshot | null;
  error: string | null;
  busy: boolean;
  search: string;
  creating: boolean;
  projects: SnapshotProject[];
  /** The note typed on each habit's card, by habit id. */
  notes: Record<string, string>;
}

type HabitsAction =
  | { type: "date"; date: string }
  | { type: "snapshot"; snapshot: HabitSnapshot; clearNotes?: boolean }
  | { type: "error"; text: string | null }
  | { type: "busy"; on: boolean }
  | { type: "search"; text: string }
  | { type: "creating"; on: boolean }
  | { type: "projects"; projects: SnapshotProject[] }
  | { type: "note"; id: string; text: string | null };

export function habitsReducer(state: HabitsState, action: HabitsAction): HabitsState {
  switch (action.type) {
    case "date":
      return { ...state, date: action.date, dateSettled: true };
    case "snapshot":
      return { ...state, snapshot: action.snapshot, dateSettled: true, notes: action.clearNotes ? {} : state.notes };
    case "error":
      return { ...state, error: action.text };
    case "busy":
      return { ...state, busy: action.on };
    case "search":
      return { ...state, search: action.text };
    case "creating":
      return { ...state, creating: action.on };
    case "projects":
      return { ...state, projects: action.projects };
    case "note": {
      const notes = { ...state.notes };
      if (action.text === null) delete notes[action.id];
      else notes[action.id] = action.text;
      return { ...state, notes };
    }
  }
}

function initialState(): HabitsState {
  return {
    date: new Date().toISOString().slice(0, 10),
    dateSettled: false,
    snapshot: null,
    error: null,
    busy: false,
    search: "",
    creating: false,
    projects: [],
    notes: {},
  };
}

/** The note an entry action carries: the typed one, else the entry's, else empty. */
export function noteOf(state: HabitsState, row: HabitSnapshotRow): string {
  return state.notes[row.habit.id] ?? row.entry?.note ?? "";
}

/** A typed note that differs from the stored one holds background re-reads. */
function notesDiffer(state: HabitsState): boolean {
  const rows = state.snapshot?.habits ?? [];
  return Object.entries(state.notes).some(([id, text]) => {
    const row = rows.find((r) => r.habit.id === id);
    return text !== (row?.entry?.note ?? "");
  });
}

export function useHabitsPanel() {
  const [state, dispatch] = useReducer(habitsReducer, undefined, initialState);
  const latest = useRef(state);
  latest.current = state;
  const alive = useRef(true);
  useEffect(() => () => void (alive.current = false), []);
  const pending = useRef(new PendingCommands<HabitCommand>());

  /** Shows the answer for `date` unless the panel moved on to another date meanwhile. */
  const readDate = useCallback(async (date: string, clearNotes = false) => {
    const snapshot = await readHabits(date);
    if (!alive.current || latest.current.date !== date) return;
    if (!latest.current.dateSettled && snapshot.today !== date) {
      // The first answer tells the workspace's today; the panel moves there.
      dispatch({ type: "date", date: snapshot.today });
      return;
    }
    dispatch({ type: "snapshot", snapshot, clearNotes });
  }, []);

  useEffect(() => {
    readDate(state.date).catch((failure) => {
      if (alive.current && latest.current.date === state.date) dispatch({ type: "error", text: errorText(failure) });
    });
  }, [state.date, readDate]);

  useEffect(() => {
    readProjects().then(
      (projects) => alive.current && dispatch({ type: "projects", projects }),
      (failure) => alive.current && dispatch({ type: "error", text: errorText(failure) }),
    );
  }, []);

  useLiveRefresh(
    () => readHabits(latest.current.date),
    (snapshot) => {
      if (snapshot.date === latest.current.date) dispatch({ type: "snapshot", snapshot, clearNotes: true });
    },
    state.busy || state.creating || notesDiffer(state),
    state.date,
  );
  useScreenFlags({ screenBusy: state.busy });

  /** Sends one action; true once the core confirmed it. The snapshot is read again either way. */
  const run = async (action: HabitAction): Promise<boolean> => {
    const key = action.id;
    const sameText = JSON.stringify(action);
    dispatch({ type: "busy", on: true });
    dispatch({ type: "error", text: null });
    try {
      await pending.current.execute(
        key,
        (kept) => JSON.stringify(kept.action) === sameText,
        () => ({ ...newOperationStamp(), action }),
        sendHabit,
      );
    } catch (failure) {
      if (!alive.current) return false;
      dispatch({ type: "error", text: conflictSentence(errorText(failure), HABIT_LIST_CONFLICT_TEXT) });
      await readDate(latest.current.date).catch(() => undefined);
      // A refused second write must not end the busy state of the first.
      if (alive.current && !pending.current.isSaving(key)) dispatch({ type: "busy", on: false });
      return false;
    }
    if (!alive.current) return true;
    try {
      await readDate(latest.current.date);
    } catch (failure) {
      if (alive.current) dispatch({ type: "error", text: errorText(failure) });
    }
    dispatchPageEvent("tavrin-lan-sync");
    if (alive.current) dispatch({ type: "busy", on: false });
    return true;
  };

  const record = async (row: HabitSnapshotRow, status: "done" | "skipped" | null) => {
    const current = latest.current;
    const snapshot = current.snapshot;
    if (snapshot === null) return;
    const done = await run({
      type: "entry",
      id: row.habit.id,
      date: current.date,
      status,
      note: noteOf(current, row),
      timeZone: snapshot.timeZone,
      expectedVersion: row.entry?.version ?? null,
    });
    // The saved note is now the stored one.
    if (done && alive.current) dispatch({ type: "note", id: row.habit.id, text: null });
  };

  return {
    state,
    run,
    record,
    setDate: (date: string) => {
      if (date !== "") dispatch({ type: "date", date });
    },
    setSearch: (text: string) => dispatch({ type: "search", text }),
    setCreating: (on: boolean) => dispatch({ type: "creating", on }),
    setNote: (id: string, text: string) => dispatch({ type: "note", id, text }),
  };
}

export type HabitsModel = ReturnType<typeof useHabitsPanel>;
