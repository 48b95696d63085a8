// The frame's navigation: one reducer over the screen key, the overlays, the day clock and the
// four counters (revision, navigation, focus, search), and the guarded actions around it. The
// guards read the shared busy store at the moment an action is asked for.
import { createContext } from "preact";
import { useContext, useMemo, useReducer, useRef } from "preact/hooks";
import { busyState, frameGuards, type FrameGuards } from "../core/busy";
import { dispatchPageEvent } from "../core/events";
import { browserTimeZone } from "../core/prepareDay";
import { dateInZone, isCalendarDate } from "../lib/dayClock";
import type { AiPlannerRequest, DayTab } from "./screens";

export type ScreenKey = "todos" | "day" | "projects" | "inbox";

export interface DayClock {
  today: string;
  timeZone: string;
}

export interface NavigationState {
  screen: ScreenKey;
  settingsOpen: boolean;
  selectedProjectId: string | null;
  projectForm: "new" | null;
  /** Bumped on every project navigation. */
  navCounter: number;
  taskEditorId: string | null;
  reviewId: string | null;
  projectSettingsId: string | null;
  aiPlanner: AiPlannerRequest | null;
  clock: DayClock;
  /** Null: today. */
  chosenDate: string | null;
  dayTab: DayTab;
  /** Bumped whenever a day is shown from the navigation. */
  searchCounter: number;
  selectedDayTask: string | null;
  selectedHabit: string | null;
  /** Bumped whenever a change in one screen must make the others read again. */
  revision: number;
  /** Bumped by quick add: the personal list focuses its capture field. */
  focusCounter: number;
}

export type NavigationAction =
  | { type: "showTodos" }
  | { type: "showInbox" }
  | { type: "showDay"; date: string }
  | { type: "openProject"; projectId: string | null }
  | { type: "newProject" }
  | { type: "settings"; open: boolean }
  | { type: "quickAdd" }
  | { type: "workTask"; taskId: string }
  | { type: "workReview"; reviewId: string }
  | { type: "projectSettings"; projectId: string }
  | { type: "closeTaskEditor" }
  | { type: "projectForm"; form: "new" | null }
  | { type: "aiPlanner"; request: AiPlannerRequest | null }
  | { type: "dayTab"; tab: DayTab }
  | { type: "selectDayTask"; taskId: string | null }
  | { type: "selectHabit"; habitId: string | null }
  | { type: "changed" }
  | { type: "clock"; now: number; timeZone?: string };

export function initialNavigation(now: number, timeZone: string): NavigationState {
  return {
    screen: "todos",
    settingsOpen: false,
    selectedProjectId: null,
    projectForm: null,
    navCounter: 0,
    taskEditorId: null,
    reviewId: null,
    projectSettingsId: null,
    aiPlanner: null,
    clock: { today: dateInZone(now, timeZone), timeZone },
    chosenDate: null,
    dayTab: "today",
    searchCounter: 0,
    selectedDayTask: null,
    selectedHabit: null,
    revision: 0,
    focusCounter: 0,
  };
}

const NO_TASK_CONTEXT = {
  selectedDayTask: null,
  taskEditorId: null,
  projectSettingsId: null,
  reviewId: null,
} as const;

export function navigationReducer(state: NavigationState, action: NavigationAction): NavigationState {
  switch (action.type) {
    case "showTodos":
      return { ...state, ...NO_TASK_CONTEXT, screen: "todos" };
    case "showInbox":
      return { ...state, ...NO_TASK_CONTEXT, screen: "inbox" };
    case "showDay":
      return {
        ...state,
        ...NO_TASK_CONTEXT,
        dayTab: "today",
        searchCounter: state.searchCounter + 1,
        screen: "day",
        chosenDate: action.date === state.clock.today ? null : action.date,
      };
    case "openProject":
      return {
        ...state,
        ...NO_TASK_CONTEXT,
        projectForm: null,
        navCounter: state.navCounter + 1,
        selectedProjectId: action.projectId,
        screen: "projects",
      };
    case "newProject":
      return {
        ...state,
        projectForm: "new",
        navCounter: state.navCounter + 1,
        selectedDayTask: null,
        screen: "projects",
      };
    case "settings":
      return { ...state, settingsOpen: action.open };
    case "quickAdd":
      return {
        ...state,
        selectedDayTask: null,
        taskEditorId: null,
        screen: "todos",
        focusCounter: state.focusCounter + 1,
      };
    case "workTask":
      return { ...state, taskEditorId: action.taskId, projectSettingsId: null, reviewId: null };
    case "workReview":
      return {
        ...state,
        taskEditorId: null,
        projectSettingsId: null,
        reviewId: action.reviewId,
        dayTab: "review",
        screen: "day",
      };
    case "projectSettings":
      return {
        ...state,
        projectForm: null,
        taskEditorId: null,
        reviewId: null,
        projectSettingsId: action.projectId,
        dayTab: "projects",
        screen: "day",
      };
    case "closeTaskEditor":
      return { ...state, taskEditorId: null, revision: state.revision + 1 };
    case "projectForm":
      return { ...state, projectForm: action.form };
    case "aiPlanner":
      return { ...state, aiPlanner: action.request };
    case "dayTab":
      return state.dayTab === action.tab ? state : { ...state, dayTab: action.tab };
    case "selectDayTask":
      return { ...state, selectedDayTask: action.taskId };
    case "selectHabit":
      return { ...state, selectedHabit: action.habitId };
    case "changed":
      return { ...state, revision: state.revision + 1 };
    case "clock": {
      const timeZone = action.timeZone ?? state.clock.timeZone;
      const today = dateInZone(action.now, timeZone);
      if (today === state.clock.today && timeZone === state.clock.timeZone) return state;
      return { ...state, clock: { today, timeZone } };
    }
  }
}

/** The frame's guards now, from the busy store and the shown screen. */
export function currentGuards(state: NavigationState): FrameGuards {
  return frameGuards(busyState(), state.screen === "day");
}

export interface NavigationActions {
  showTodos(): void;
  showInbox(): void;
  showDay(date: string): void;
  openProject(projectId: string | null): void;
  newProject(): void;
  openSettings(): void;
  closeSettings(): void;
  quickAdd(): void;
  workTask(taskId: string): void;
  workReview(reviewId: string): void;
  projectSettings(projectId: string): void;
  closeTaskEditor(): void;
  setProjectForm(form: "new" | null): void;
  openAiPlanner(request: AiPlannerRequest): void;
  closeAiPlanner(): void;
  aiApplied(): void;
  /** The workspace view of the day screen shows another tab. */
  setDayTab(tab: DayTab): void;
  selectDayTask(taskId: string | null): void;
  selectHabit(habitId: string | null): void;
  changed(): void;
  syncRefresh(): void;
  recomputeDate(timeZone?: string): void;
}

export interface Navigation {
  state: NavigationState;
  actions: NavigationActions;
}

/** The navigation reducer with its guarded actions; the actions object is the same on every render. */
export function useNavigationReducer(): Navigation {
  const [state, dispatch] = useReducer(navigationReducer, undefined, () =>
    initialNavigation(Date.now(), browserTimeZone()),
  );
  const latest = useRef(state);
  latest.current = state;
  const actions = useMemo<NavigationActions>(() => {
    const guards = () => currentGuards(latest.current);
    return {
      showTodos() {
        if (!guards().listBlocked) dispatch({ type: "showTodos" });
      },
      showInbox() {
        if (!guards().listBlocked) dispatch({ type: "showInbox" });
      },
      showDay(date) {
        if (guards().todayBlocked || !isCalendarDate(date)) return;
        dispatch({ type: "showDay", date });
      },
      openProject(projectId) {
        if (!guards().listBlocked) dispatch({ type: "openProject", projectId });
      },
      newProject() {
        if (!guards().settingsBlocked) dispatch({ type: "newProject" });
      },
      openSettings() {
        if (!guards().settingsBlocked) dispatch({ type: "settings", open: true });
      },
      closeSettings() {
        dispatch({ type: "settings", open: false });
      },
      quickAdd() {
        if (!guards().listBlocked) dispatch({ type: "quickAdd" });
      },
      workTask(taskId) {
        dispatch({ type: "workTask", taskId });
      },
      workReview(reviewId) {
        dispatch({ type: "workReview", reviewId });
      },
      projectSettings(projectId) {
        if (!guards().listBlocked) dispatch({ type: "projectSettings", projectId });
      },
      closeTaskEditor() {
        dispatch({ type: "closeTaskEditor" });
        dispatchPageEvent("tavrin-task-editor-closed");
        dispatchPageEvent("tavrin-lan-sync");
      },
      setProjectForm(form) {
        dispatch({ type: "projectForm", form });
      },
      openAiPlanner(request) {
        dispatch({ type: "aiPlanner", request });
      },
      closeAiPlanner() {
        dispatch({ type: "aiPlanner", request: null });
      },
      aiApplied() {
        dispatch({ type: "changed" });
        dispatchPageEvent("tavrin-lan-sync");
      },
      setDayTab(tab) {
        dispatch({ type: "dayTab", tab });
      },
      selectDayTask(taskId) {
        dispatch({ type: "selectDayTask", taskId });
      },
      selectHabit(habitId) {
        dispatch({ type: "selectHabit", habitId });
      },
      changed() {
        dispatch({ type: "changed" });
      },
      syncRefresh() {
        dispatchPageEvent("tavrin-lan-sync");
        dispatch({ type: "changed" });
      },
      recomputeDate(timeZone) {
        dispatch({ type: "clock", now: Date.now(), timeZone });
      },
    };
  }, []);
  return { state, actions };
}

export const NavigationContext = createContext<Navigation | null>(null);

/** The frame's navigation, for the components inside the frame. */
export function useNavigation(): Navigation {
  const navigation = useContext(NavigationContext);
  if (navigation === null) throw new Error("useNavigation outside the workspace frame");
  return navigation;
}
