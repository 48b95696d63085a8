// The habits of one shown day for the day list: read on start, on every window focus and after
// sync events; a row's toggle checks the habit in for that day or takes its check-in back.
import { useCallback, useEffect, useMemo, useReducer, useRef } from "preact/hooks";
import { useScreenFlags } from "../core/busy";
import { dispatchPageEvent } from "../core/events";
import { newOperationStamp, PendingCommands } from "../core/pendingCommands";
import { conflictSentence, errorText, isDefiniteRefusal } from "../core/errors";
import { useLiveRefresh } from "../core/useLiveRefresh";
import { useWindowFocus } from "../frame/useWindowFocus";
import { readHabits, sendHabit, type HabitCommand, type HabitSnapshot, type HabitSnapshotRow } from "./habitsClient";
import { DAY_SAVE_FAILED_TEXT, HABIT_ROW_CONFLICT_TEXT } from "./model";

interface DayHabitsState {
  snapshot: HabitSnapshot | null;
  busy: boolean;
  error: string | null;
  toggling: boolean;
}

type DayHabitsAction =
  | { type: "snapshot"; snapshot: HabitSnapshot }
  | { type: "busy"; on: boolean }
  | { type: "error"; text: string | null }
  | { type: "toggling"; on: boolean };

function dayHabitsReducer(state: DayHabitsState, action: DayHabitsAction): DayHabitsState {
  switch (action.type) {
    case "snapshot":
      return { ...state, snapshot: action.snapshot, error: null };
    case "busy":
      return { ...state, busy: action.on };
    case "error":
      return { ...state, error: action.text };
    case "toggling":
      return { ...state, toggling: action.on };
  }
}

const INITIAL: DayHabitsState = { snapshot: null, busy: false, error: null, toggling: false };

/** The habits the day list shows: those that apply, not skipped, and collapsed ones only once done. */
export function dayRows(snapshot: HabitSnapshot | null, date: string): HabitSnapshotRow[] {
  if (snapshot === null || snapshot.date !== date) return [];
  return snapshot.habits.filter(
    (row) => row.applicable && row.entry?.status !== "skipped" && (!row.collapsed || row.entry?.status === "done"),
  );
}

export const isDone = (row: HabitSnapshotRow): boolean => row.entry?.status === "done";

export function useDayHabits(date: string, enabled: boolean, blocked: boolean) {
  const [state, dispatch] = useReducer(dayHabitsReducer, INITIAL);
  const latest = useRef({ date, state, blocked });
  latest.current = { date, state, blocked };
  const alive = useRef(true);
  useEffect(() => () => void (alive.current = false), []);
  const pending = useRef(new PendingCommands<HabitCommand>());

  const apply = useCallback((snapshot: HabitSnapshot) => {
    if (alive.current && snapshot.date === latest.current.date) dispatch({ type: "snapshot", snapshot });
  }, []);

  const refresh = useCallback(async () => {
    const asked = latest.current.date;
    dispatch({ type: "busy", on: true });
    try {
      apply(await readHabits(asked));
    } catch (failure) {
      if (alive.current && asked === latest.current.date) dispatch({ type: "error", text: errorText(failure) });
    } finally {
      if (alive.current) dispatch({ type: "busy", on: false });
    }
  }, [apply]);

  useEffect(() => {
    if (enabled) void refresh();
  }, [date, enabled, refresh]);
  useWindowFocus(() => {
    if (enabled) void refresh();
  });
  useLiveRefresh(() => readHabits(latest.current.date), apply, !enabled || state.toggling || blocked, date);
  // A check-in in flight holds the day screen, as a task completion does.
  useScreenFlags({ dayBusy: state.toggling });

  const snapshot = state.snapshot !== null && state.snapshot.date === date ? state.snapshot : null;
  const future = snapshot === null || date > snapshot.today;
  const rows = useMemo(() => dayRows(snapshot, date), [snapshot, date]);

  const toggle = async (row: HabitSnapshotRow) => {
    const current = latest.current;
    const shown = current.state.snapshot;
    if (shown === null || shown.date !== current.date || current.state.toggling || current.blocked) return;
    if (current.date > shown.today) return;
    const action = {
      type: "entry" as const,
      id: row.habit.id,
      date: current.date,
      status: isDone(row) ? null : "done",
      note: row.entry?.note ?? "",
      timeZone: shown.timeZone,
      expectedVersion: row.entry?.version ?? null,
    };
    const sameText = JSON.stringify(action);
    dispatch({ type: "toggling", on: true });
    dispatch({ type: "error", text: null });
    try {
      await pending.current.execute(
        `${row.habit.id}:${current.date}`,
        (kept) => JSON.stringify(kept.action) === sameText,
        () => ({ ...newOperationStamp(), action }),
        sendHabit,
      );
    } catch (failure) {
      if (!alive.current) return;
      dispatch({ type: "toggling", on: false });
      // A refused check-in is settled: its reason shows and the day's habits are read again.
      // Only a check-in of unknown outcome asks for the same toggle again.
      if (!isDefiniteRefusal(failure)) {
        dispatch({ type: "error", text: DAY_SAVE_FAILED_TEXT });
        return;
      }
      await refresh();
      if (alive.current) {
        dispatch({ type: "error", text: conflictSentence(errorText(failure), HABIT_ROW_CONFLICT_TEXT) });
      }
      return;
    }
    if (alive.current) dispatch({ type: "toggling", on: false });
    await refresh();
    dispatchPageEvent("tavrin-lan-sync");
  };

  return {
    rows,
    busy: state.busy || state.toggling,
    error: state.error,
    toggle,
    refresh,
    future,
  };
}

export type DayHabitsModel = ReturnType<typeof useDayHabits>;
