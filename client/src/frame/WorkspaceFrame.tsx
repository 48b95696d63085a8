// The workspace frame: the navigation reducer and its guards, the screen switch, the overlays,
// the keyboard shortcuts, the day clock and the page events that open screens.
import { useEffect, useRef } from "preact/hooks";
import { isDesktopShell } from "../core/bridge";
import { frameGuards, useBusy, useScreenFlags } from "../core/busy";
import { listenPageEvent } from "../core/events";
import { Sidebar } from "./Sidebar";
import { SettingsFrame } from "../settings/SettingsFrame";
import { FocusDock } from "../focus/FocusDock";
import { DayScreen } from "../day/DayScreen";
import { EditorOverlay } from "../workspace/EditorOverlay";
import { WorkspaceView } from "../workspace/WorkspaceView";
import { InboxScreen } from "../inbox/InboxScreen";
import { TodosScreen } from "../personal/TodosScreen";
import { ProjectsScreen } from "../projects/ProjectsScreen";
import { DayTaskPanel } from "../tasks/panels/DayTaskPanel";
import { HabitDetailPanel } from "../habits/HabitDetailPanel";
import { ProjectRowPanel } from "../tasks/panels/ProjectRowPanel";
import { PlannerOverlay } from "../ai/planner/PlannerOverlay";
import { NavigationContext, currentGuards, useNavigationReducer } from "./navigation";
import { PLACEHOLDER_SCREENS, type DayScreenProps, type FrameScreens, type ProjectsScreenProps } from "./screens";

export type { ScreenKey } from "./navigation";

export const CLOCK_INTERVAL_MS = 15_000;

/** Elements in which "q" is typing, not a shortcut. */
function isEditable(element: Element | null): boolean {
  if (!element) return false;
  if (element.closest("input, textarea, select")) return true;
  return (element as HTMLElement).isContentEditable === true || element.closest("[contenteditable]:not([contenteditable='false'])") !== null;
}

/** Popovers of the task screens during which "q" does nothing. */
const POPOVER_SELECTOR = ".task-action-popover, .date-picker-popover";

/** The projects view with the project task panel beside its board. */
function ProjectsWithTaskPanel(props: ProjectsScreenProps) {
  return <ProjectsScreen {...props} taskPanel={ProjectRowPanel} />;
}

export interface WorkspaceFrameProps {
  /** The screens and overlays; placeholders stand in for those not built yet. */
  screens?: Partial<FrameScreens>;
}

export function WorkspaceFrame({ screens: given }: WorkspaceFrameProps) {
  const screens: FrameScreens = {
    ...PLACEHOLDER_SCREENS,
    day: WorkspaceView,
    dayContent: DayScreen,
    inbox: InboxScreen,
    todos: TodosScreen,
    projects: ProjectsWithTaskPanel,
    dayTaskPanel: DayTaskPanel,
    habitPanel: HabitDetailPanel,
    taskEditor: EditorOverlay,
    aiPlanner: PlannerOverlay,
    ...given,
  };
  const desktop = isDesktopShell();
  const navigation = useNavigationReducer();
  const { state, actions } = navigation;
  const { screen, clock } = state;

  // An open planner counts as a busy screen.
  useScreenFlags({ screenBusy: state.aiPlanner !== null });
  const onDay = screen === "day";
  const listBlocked = useBusy((busy) => frameGuards(busy, onDay).listBlocked);
  const todayBlocked = useBusy((busy) => frameGuards(busy, onDay).todayBlocked);
  const settingsBlocked = useBusy((busy) => frameGuards(busy, onDay).settingsBlocked);

  // Listeners registered once read the newest state through this ref.
  const latest = useRef({ state, desktop });
  latest.current = { state, desktop };

  useEffect(() => {
    const unlisten = [
      listenPageEvent("tavrin-work-task", (id) => {
        if (typeof id === "string") actions.workTask(id);
      }),
      listenPageEvent("tavrin-work-project", (id) => {
        if (typeof id === "string") actions.openProject(id);
      }),
      listenPageEvent("tavrin-work-review", (id) => {
        if (typeof id === "string") actions.workReview(id);
      }),
      listenPageEvent("tavrin-project-settings", (id) => {
        if (typeof id === "string") actions.projectSettings(id);
      }),
    ];
    return () => unlisten.forEach((stop) => stop());
  }, [actions]);

  // One key listener for the shortcuts.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.isComposing || event.repeat) return;
      if (document.querySelector("dialog[open]")) return;
      const { state: now, desktop: inShell } = latest.current;
      if (currentGuards(now).listBlocked) return;
      const plain = !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey;
      if (event.key === "q" && plain) {
        const target = event.target instanceof Element ? event.target : null;
        if (isEditable(target) || isEditable(document.activeElement)) return;
        if (document.querySelector(POPOVER_SELECTOR)) return;
        event.preventDefault();
        actions.quickAdd();
        return;
      }
      if (inShell && event.ctrlKey && event.shiftKey && !event.altKey && !event.metaKey && event.key.toLowerCase() === "n") {
        event.preventDefault();
        actions.quickAdd();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [actions]);

  // The day clock: every 15 s, and at once on every window focus.
  useEffect(() => {
    const timer = setInterval(() => actions.recomputeDate(), CLOCK_INTERVAL_MS);
    const onFocus = () => actions.recomputeDate();
    window.addEventListener("focus", onFocus);
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", onFocus);
    };
  }, [actions]);

  const scroller = useRef<HTMLElement>(null);
  useEffect(() => {
    if (scroller.current) scroller.current.scrollTop = 0;
  }, [screen, state.selectedProjectId, state.navCounter]);

  const dayProps: DayScreenProps = {
    revision: state.revision,
    today: clock.today,
    chosenDate: state.chosenDate,
    initialTab: state.dayTab,
    initialProjectId: state.projectSettingsId,
    initialReviewId: state.reviewId,
    searchCounter: state.searchCounter,
    onTimeZone: actions.recomputeDate,
    onTab: actions.setDayTab,
    onShowDay: actions.showDay,
    onSelectTask: actions.selectDayTask,
    onSelectHabit: actions.selectHabit,
    onChanged: actions.changed,
  };

  let content;
  if (screen === "todos") {
    content = (
      <screens.todos
        revision={state.revision}
        focusCounter={state.focusCounter}
        onOpenProject={actions.openProject}
        onChanged={actions.changed}
      />
    );
  } else if (screen === "day" && desktop) {
    content = <screens.day {...dayProps} />;
  } else if (screen === "projects") {
    content = (
      <screens.projects
        revision={state.revision}
        selectedProjectId={state.selectedProjectId}
        projectForm={state.projectForm}
        navCounter={state.navCounter}
        onSelect={actions.openProject}
        onProjectForm={actions.setProjectForm}
        onChanged={actions.changed}
        onOpenSettings={actions.openSettings}
        onOpenAiPlanner={actions.openAiPlanner}
      />
    );
  } else if (screen === "inbox" && desktop) {
    content = <screens.inbox revision={state.revision} focusCounter={state.focusCounter} onScheduled={actions.showDay} />;
  } else {
    // The inbox outside the desktop shell is the companion's capture list, which this
    // build does not have; the day key there shows the day content alone.
    content = screen === "inbox" ? null : <screens.dayContent {...dayProps} />;
  }

  const dayToday = screen === "day" && state.dayTab === "today";
  return (
    <NavigationContext.Provider value={navigation}>
      <div class="workspace-frame">
        <Sidebar
          desktop={desktop}
          listBlocked={listBlocked}
          todayBlocked={todayBlocked}
          settingsBlocked={settingsBlocked}
        />
        <main class="workspace" ref={scroller}>
          {content}
        </main>
        {dayToday && state.selectedDayTask !== null ? (
          <screens.dayTaskPanel key={state.selectedDayTask} id={state.selectedDayTask} onClose={() => actions.selectDayTask(null)} />
        ) : null}
        {dayToday && state.selectedHabit !== null ? (
          <screens.habitPanel id={state.selectedHabit} onClose={() => actions.selectHabit(null)} />
        ) : null}
        {state.aiPlanner !== null ? (
          <screens.aiPlanner
            request={state.aiPlanner}
            onClose={actions.closeAiPlanner}
            onApplied={actions.aiApplied}
            onOpenTask={(taskId) => {
              actions.closeAiPlanner();
              actions.workTask(taskId);
            }}
          />
        ) : null}
        {state.taskEditorId !== null ? (
          <screens.taskEditor key={state.taskEditorId} taskId={state.taskEditorId} onClose={actions.closeTaskEditor} />
        ) : null}
        <FocusDock />
        {state.settingsOpen ? (
          <SettingsFrame
            initialSection="account"
            revision={state.revision}
            onBack={actions.closeSettings}
            onOpenProject={(id) => {
              actions.closeSettings();
              actions.openProject(id);
            }}
          />
        ) : null}
      </div>
    </NavigationContext.Provider>
  );
}
