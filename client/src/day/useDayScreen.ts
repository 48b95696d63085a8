// The day screen's state: one reducer, the reads that fill it, and the actions of its controls.
// Its busy state comes from the shared store: the commands it has in flight, and its own flag
// (the list being read, or a failed plan save waiting for retry).
import { useCallback, useEffect, useMemo, useReducer, useRef } from "preact/hooks";
import type { DayScreenProps } from "../frame/screens";
import { useWindowFocus } from "../frame/useWindowFocus";
import { isCalendarDate } from "../lib/dayClock";
import { isDesktopShell } from "../core/bridge";
import { frameGuards, holds, isInFlight, useBusy, useScreenFlags } from "../core/busy";
import { personalTasks } from "../personal/personalClient";
import { conflictSentence, errorText, isDefiniteRefusal } from "../core/errors";
import { browserTimeZone } from "../core/prepareDay";
import { useLiveRefresh } from "../core/useLiveRefresh";
import { startFocusForTask } from "../focus/storage";
import {
  arrangedItems,
  planChangeFor,
  planMove,
  PlanSaver,
  withPlacements,
  type ArrangedItem,
  type DayHabit,
  type Move,
  type Placement,
} from "./arrangement";
import { CaptureController, CompletionController } from "./controllers";
import { readDayScreen, type DayScreenData } from "./dayData";
import { publishDayView } from "./dayView";
import { defaultDeps, type ClientDeps, type HabitPlanChange, type PlanChange, type PlanItemView } from "../core/planning";
import { buildSuggestions, SuggestionAcceptor, workspaceZone, type Suggestion } from "./suggestions";

export const PLAN_CONFLICT_TEXT = "任务或习惯安排已更新，请重新读取后再调整。";
export const COMPLETION_ANIMATION_MS = 600;

export interface DayScreenOwnProps extends DayScreenProps {
  /** The day's habits that are not checked in yet; they join the arrangement. */
  habits?: DayHabit[];
  /** Clock and identifiers of the controllers; tests pass their own. */
  deps?: ClientDeps;
}

export interface RowMenuState {
  row: PlanItemView;
  x: number;
  y: number;
}

export interface DayState {
  /** A capture onto another day shows that day until the frame hands a new date. */
  shownDate: string | null;
  data: DayScreenData;
  loading: boolean;
  captureText: string;
  captureError: string | null;
  errorLine: string | null;
  planError: string | null;
  /** A failed plan save whose command is kept for a retry. */
  planKept: boolean;
  /** Placements of moves not yet confirmed by a fresh read. */
  placements: Map<string, Placement>;
  suggestionError: string | null;
  animating: ReadonlySet<string>;
  menu: RowMenuState | null;
  focusKey: string | null;
}

export type DayAction =
  | { type: "shownDate"; date: string | null }
  | { type: "reading" }
  | { type: "read"; data: DayScreenData }
  | { type: "captureText"; text: string }
  | { type: "captureError"; text: string | null }
  | { type: "captured" }
  | { type: "errorLine"; text: string | null }
  | { type: "rowAnswered"; row: PlanItemView }
  | { type: "animating"; planId: string; on: boolean }
  | { type: "planStarted"; moved?: Map<string, Placement> }
  | { type: "planSaved" }
  | { type: "planFailed"; text: string; kept: boolean; previous: Map<string, Placement> }
  | { type: "planError"; text: string | null }
  | { type: "planReread" }
  | { type: "suggestionError"; text: string | null }
  | { type: "menu"; menu: RowMenuState | null }
  | { type: "focusKey"; key: string | null };

export const INITIAL_DAY_STATE: DayState = {
  shownDate: null,
  data: { rows: [], listError: null, prepareError: null, snapshot: null, snapshotError: null },
  loading: true,
  captureText: "",
  captureError: null,
  errorLine: null,
  planError: null,
  planKept: false,
  placements: new Map(),
  suggestionError: null,
  animating: new Set(),
  menu: null,
  focusKey: null,
};

export function dayReducer(state: DayState, action: DayAction): DayState {
  switch (action.type) {
    case "shownDate":
      return state.shownDate === action.date ? state : { ...state, shownDate: action.date };
    case "reading":
      return state.loading ? state : { ...state, loading: true };
    case "read":
      return { ...state, data: action.data, placements: new Map(), loading: false };
    case "captureText":
      return { ...state, captureText: action.text };
    case "captureError":
      return { ...state, captureError: action.text };
    case "captured":
      return { ...state, captureText: "" };
    case "errorLine":
      return { ...state, errorLine: action.text };
    case "rowAnswered":
      return {
        ...state,
        data: {
          ...state.data,
          rows: state.data.rows.map((shown) => (shown.planId === action.row.planId ? action.row : shown)),
        },
      };
    case "animating": {
      const animating = new Set(state.animating);
      if (action.on) animating.add(action.planId);
      else animating.delete(action.planId);
      return { ...state, animating };
    }
    case "planStarted":
      return {
        ...state,
        placements: action.moved ? new Map([...state.placements, ...action.moved]) : state.placements,
        planError: null,
      };
    case "planSaved":
      return { ...state, planError: null, planKept: false };
    case "planFailed":
      return {
        ...state,
        planError: action.text,
        planKept: action.kept,
        placements: action.kept ? state.placements : action.previous,
      };
    case "planError":
      return { ...state, planError: action.text };
    case "planReread":
      return { ...state, planKept: false, planError: null, placements: new Map() };
    case "suggestionError":
      return { ...state, suggestionError: action.text };
    case "menu":
      return { ...state, menu: action.menu };
    case "focusKey":
      return state.focusKey === action.key ? state : { ...state, focusKey: action.key };
  }
}

const NO_HABITS: DayHabit[] = [];

/** A completed task is not offered for a focus phase; its menu still deletes it. */
export function offersFocusTimer(row: PlanItemView): boolean {
  return row.status !== "completed";
}

interface DayControllers {
  capture: CaptureController;
  completion: CompletionController;
  plan: PlanSaver;
  accept: SuggestionAcceptor;
}

export interface DayScreenModel {
  state: DayState;
  date: string;
  isToday: boolean;
  rows: PlanItemView[];
  items: ArrangedItem[];
  suggestions: Suggestion[];
  planSaving: boolean;
  arrangeBlocked: boolean;
  actions: {
    setCaptureText(text: string): void;
    capture(): void;
    toggle(row: PlanItemView): void;
    toggleStar(row: PlanItemView): void;
    estimate(row: PlanItemView, minutes: number | null): void;
    move(move: Move): void;
    retryPlan(): void;
    rereadPlan(): void;
    accept(suggestion: Suggestion): void;
    openMenu(row: PlanItemView, x: number, y: number): void;
    selectTask(row: PlanItemView): void;
    closeMenu(): void;
    focusTimer(): void;
    deleteTask(): void;
  };
}

export function useDayScreen(props: DayScreenOwnProps): DayScreenModel {
  const deps = props.deps ?? defaultDeps;
  const habits = props.habits ?? NO_HABITS;
  const controllers = useRef<DayControllers | null>(null);
  if (controllers.current === null) {
    controllers.current = {
      capture: new CaptureController(deps),
      completion: new CompletionController(deps),
      plan: new PlanSaver(deps),
      accept: new SuggestionAcceptor(deps),
    };
  }
  const ctl = controllers.current;
  const [state, dispatch] = useReducer(dayReducer, INITIAL_DAY_STATE);

  useEffect(() => dispatch({ type: "shownDate", date: null }), [props.chosenDate, props.today, props.searchCounter]);
  const date = state.shownDate ?? props.chosenDate ?? props.today;
  const isToday = date === props.today;

  const sequence = useRef(0);
  const alive = useRef(true);
  const dateRef = useRef(date);
  dateRef.current = date;
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  /** Reads the day; a newer read voids the older ones. */
  const load = useCallback((target: string) => {
    sequence.current += 1;
    const mine = sequence.current;
    dispatch({ type: "reading" });
    void readDayScreen(target).then((data) => {
      if (alive.current && mine === sequence.current) dispatch({ type: "read", data });
    });
  }, []);

  useEffect(() => load(date), [date, load]);
  useWindowFocus(() => load(dateRef.current));

  const capturing = useBusy((busy) => isInFlight(busy, "capture_task") || isInFlight(busy, "capture_task_on_date"));
  const completing = useBusy((busy) => isInFlight(busy, "change_completion"));
  const planSaving = useBusy((busy) => holds(busy, "planSave"));
  const accepting = useBusy((busy) => isInFlight(busy, "accept_suggestion"));
  const dayBusy = state.loading || capturing || completing || planSaving || state.planKept || accepting;
  useScreenFlags({ dayBusy: state.loading || state.planKept });
  // What holds the frame besides this screen's own state, which is read here directly rather
  // than back from the store: other screens' flags and an open overlay.
  const othersBlocked = useBusy((busy) => frameGuards(busy, false).listBlocked);
  const blocked = dayBusy || othersBlocked;

  useLiveRefresh(
    () => {
      sequence.current += 1;
      const mine = sequence.current;
      return readDayScreen(dateRef.current).then((next) => (mine === sequence.current ? next : null));
    },
    (next) => {
      if (next) dispatch({ type: "read", data: next });
    },
    blocked,
    date,
  );

  const zoneOfWorkspace = state.data.snapshot?.settings?.[0]?.timeZone;
  const onTimeZone = props.onTimeZone;
  useEffect(() => {
    if (typeof zoneOfWorkspace === "string" && zoneOfWorkspace !== "") onTimeZone(zoneOfWorkspace);
  }, [zoneOfWorkspace, onTimeZone]);

  const rows = state.data.rows;
  const snapshot = state.data.snapshot;
  const items = useMemo(() => withPlacements(arrangedItems(rows, habits), state.placements), [rows, habits, state.placements]);
  const suggestions = useMemo<Suggestion[]>(
    () => (snapshot ? buildSuggestions(snapshot, date, rows, workspaceZone(snapshot, browserTimeZone())) : []),
    [snapshot, date, rows],
  );

  // The day task editor beside the list reads the day, its zone and its rows from here.
  const onShowDay = props.onShowDay;
  const onSelectTask = props.onSelectTask;
  const onChanged = props.onChanged;
  const listZone = workspaceZone(snapshot, browserTimeZone());
  const listed = state.data !== INITIAL_DAY_STATE.data;
  useEffect(() => {
    publishDayView({
      date,
      zone: listZone,
      rows,
      listed,
      reload: () => load(dateRef.current),
      moveTo: (target, taskId) => {
        onShowDay(target);
        onSelectTask(taskId);
      },
      changed: onChanged,
    });
  }, [date, listZone, rows, listed, load, onShowDay, onSelectTask, onChanged]);
  useEffect(() => () => publishDayView(null), []);

  const selectTask = (row: PlanItemView) => {
    if (!blocked) onSelectTask(row.taskId);
  };

  const capture = () => {
    dispatch({ type: "captureError", text: null });
    ctl.capture.capture(state.captureText, state.shownDate ?? props.chosenDate).then(
      (row) => {
        if (!alive.current) return;
        dispatch({ type: "captured" });
        props.onChanged();
        if (row.executionDate !== dateRef.current && isCalendarDate(row.executionDate)) {
          dispatch({ type: "shownDate", date: row.executionDate });
          props.onShowDay(row.executionDate);
        } else {
          load(dateRef.current);
        }
      },
      (failure) => {
        if (alive.current) dispatch({ type: "captureError", text: errorText(failure) });
      },
    );
  };

  const toggle = (row: PlanItemView) => {
    dispatch({ type: "errorLine", text: null });
    ctl.completion.toggle(row).then(
      (answered) => {
        if (!alive.current) return;
        props.onChanged();
        dispatch({ type: "rowAnswered", row: answered });
        if (answered.status !== "completed") {
          load(dateRef.current);
          return;
        }
        dispatch({ type: "animating", planId: answered.planId, on: true });
        setTimeout(() => {
          if (!alive.current) return;
          dispatch({ type: "animating", planId: answered.planId, on: false });
          load(dateRef.current);
        }, COMPLETION_ANIMATION_MS);
      },
      (failure) => {
        if (!alive.current) return;
        dispatch({ type: "errorLine", text: errorText(failure) });
        if (isDefiniteRefusal(failure)) load(dateRef.current);
      },
    );
  };

  const afterPlanSave = (target: string, save: Promise<unknown>, previous: Map<string, Placement>) => {
    save.then(
      () => {
        if (!alive.current) return;
        dispatch({ type: "planSaved" });
        props.onChanged();
        load(target);
      },
      (failure) => {
        if (!alive.current) return;
        const kept = ctl.plan.pending(target) !== undefined;
        dispatch({ type: "planFailed", text: conflictSentence(errorText(failure), PLAN_CONFLICT_TEXT), kept, previous });
        if (isDefiniteRefusal(failure)) load(target);
      },
    );
  };

  const savePlan = (changes: PlanChange[], habitChanges: HabitPlanChange[], moved?: Map<string, Placement>) => {
    if (changes.length === 0 && habitChanges.length === 0) return;
    const previous = state.placements;
    dispatch({ type: "planStarted", moved });
    const target = date;
    afterPlanSave(target, ctl.plan.save(target, changes, habitChanges), previous);
  };

  const arrangeBlocked = planSaving || state.planKept;

  const move = (m: Move) => {
    if (arrangeBlocked) return;
    try {
      const result = planMove(items, m);
      savePlan(result.changes, result.habitChanges, result.placements);
      if (result.placements.size > 0) dispatch({ type: "focusKey", key: m.key });
    } catch (refused) {
      dispatch({ type: "planError", text: errorText(refused) });
    }
  };

  const editRow = (row: PlanItemView, edit: Partial<Pick<PlanChange, "isFocus" | "focusRank" | "estimatedMinutes">>) => {
    if (arrangeBlocked) return;
    try {
      savePlan([{ ...planChangeFor(row), ...edit }], []);
    } catch (refused) {
      dispatch({ type: "planError", text: errorText(refused) });
    }
  };

  const toggleStar = (row: PlanItemView) => {
    if (row.isFocus) {
      editRow(row, { isFocus: false, focusRank: 0 });
      return;
    }
    const highest = rows.reduce((top, other) => (other.isFocus ? Math.max(top, other.focusRank ?? 0) : top), 0);
    editRow(row, { isFocus: true, focusRank: highest + 1 });
  };

  const retryPlan = () => {
    const target = date;
    dispatch({ type: "planError", text: null });
    afterPlanSave(target, ctl.plan.retry(target), state.placements);
  };

  const rereadPlan = () => {
    ctl.plan.discard(date);
    dispatch({ type: "planReread" });
    load(date);
  };

  const accept = (suggestion: Suggestion) => {
    dispatch({ type: "suggestionError", text: null });
    const target = date;
    const zone = workspaceZone(snapshot, browserTimeZone());
    ctl.accept.accept(suggestion, target, zone).then(
      () => {
        if (!alive.current) return;
        props.onChanged();
        load(target);
      },
      (failure) => {
        if (!alive.current) return;
        dispatch({ type: "suggestionError", text: errorText(failure) });
        if (isDefiniteRefusal(failure)) load(target);
      },
    );
  };

  const openMenu = (row: PlanItemView, x: number, y: number) => {
    if (blocked || !isDesktopShell()) return;
    dispatch({ type: "menu", menu: { row, x, y } });
  };

  const focusTimer = () => {
    if (state.menu === null || !offersFocusTimer(state.menu.row)) return;
    startFocusForTask({ id: state.menu.row.taskId, title: state.menu.row.title }, deps.now());
    dispatch({ type: "menu", menu: null });
  };

  // The row's task goes to the trash through the personal-task client, checked against a fresh
  // read of the workspace; the day list is read again afterwards.
  const deleteTask = () => {
    if (state.menu === null) return;
    const taskId = state.menu.row.taskId;
    dispatch({ type: "menu", menu: null });
    dispatch({ type: "errorLine", text: null });
    personalTasks
      .read()
      .then((base) => personalTasks.change(base, taskId, { kind: "delete" }))
      .then(
        () => {
          if (!alive.current) return;
          props.onChanged();
          load(dateRef.current);
        },
        (failure) => {
          if (!alive.current) return;
          dispatch({ type: "errorLine", text: errorText(failure) });
          if (isDefiniteRefusal(failure)) load(dateRef.current);
        },
      );
  };

  // After a move the moved row keeps the keyboard focus in its new place.
  useEffect(() => {
    if (state.focusKey === null) return;
    const element = [...document.querySelectorAll<HTMLElement>(".day-row[data-key]")].find(
      (candidate) => candidate.dataset.key === state.focusKey,
    );
    element?.focus();
    dispatch({ type: "focusKey", key: null });
  }, [state.focusKey, items]);

  return {
    state,
    date,
    isToday,
    rows,
    items,
    suggestions,
    planSaving,
    arrangeBlocked,
    actions: {
      setCaptureText: (text) => dispatch({ type: "captureText", text }),
      capture,
      toggle,
      toggleStar,
      estimate: (row, minutes) => editRow(row, { estimatedMinutes: minutes }),
      move,
      retryPlan,
      rereadPlan,
      accept,
      openMenu,
      selectTask,
      closeMenu: () => dispatch({ type: "menu", menu: null }),
      focusTimer,
      deleteTask,
    },
  };
}
