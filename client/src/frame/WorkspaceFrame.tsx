// The workspace frame: navigation state and its guards, the screen switch, the overlays, the
// keyboard shortcuts, the day clock and the page events that open screens.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { isDesktopShell } from "../core/bridge";
import { dispatchPageEvent, listenPageEvent } from "../core/events";
import { browserTimeZone } from "../core/prepareDay";
import { dateInZone, isCalendarDate } from "../lib/dayClock";
import { Sidebar } from "./Sidebar";
import { SettingsFrame } from "../settings/SettingsFrame";
import { FocusDock } from "../focus/FocusDock";
import { DayScreen } from "../day/DayScreen";
import { InboxScreen } from "../inbox/InboxScreen";
import {
  NO_BUSY,
  PLACEHOLDER_SCREENS,
  type AiPlannerRequest,
  type BusyFlags,
  type DayScreenProps,
  type DayTab,
  type FrameScreens,
} from "./screens";

export type ScreenKey = "todos" | "day" | "projects" | "inbox";

export const CLOCK_INTERVAL_MS = 15_000;

interface DayClock {
  today: string;
  timeZone: string;
}

/** Elements in which "q" is typing, not a shortcut. */
function isEditable(element: Element | null): boolean {
  if (!element) return false;
  if (element.closest("input, textarea, select")) return true;
  return (element as HTMLElement).isContentEditable === true || element.closest("[contenteditable]:not([contenteditable='false'])") !== null;
}

/** Popovers of the task screens during which "q" does nothing. */
const POPOVER_SELECTOR = ".task-action-popover, .date-picker-popover";

export interface WorkspaceFrameProps {
  /** The screens and overlays; placeholders stand in for those not built yet. */
  screens?: Partial<FrameScreens>;
}

export function WorkspaceFrame({ screens: given }: WorkspaceFrameProps) {
  const screens: FrameScreens = {
    ...PLACEHOLDER_SCREENS,
    day: DayScreen,
    dayContent: DayScreen,
    inbox: InboxScreen,
    ...given,
  };
  const desktop = isDesktopShell();

  const [screen, setScreen] = useState<ScreenKey>("todos");
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [selectedProjectId, setSelectedProjectId] = useState<string | null>(null);
  const [projectForm, setProjectForm] = useState<"new" | null>(null);
  const [navCounter, setNavCounter] = useState(0);
  const [taskEditorId, setTaskEditorId] = useState<string | null>(null);
  const [reviewId, setReviewId] = useState<string | null>(null);
  const [projectSettingsId, setProjectSettingsId] = useState<string | null>(null);
  const [aiPlanner, setAiPlanner] = useState<AiPlannerRequest | null>(null);
  const [clock, setClock] = useState<DayClock>(() => {
    const timeZone = browserTimeZone();
    return { today: dateInZone(Date.now(), timeZone), timeZone };
  });
  const [chosenDate, setChosenDate] = useState<string | null>(null);
  const [dayTab, setDayTab] = useState<DayTab>("today");
  const [searchCounter, setSearchCounter] = useState(0);
  const [selectedDayTask, setSelectedDayTask] = useState<string | null>(null);
  const [selectedHabit, setSelectedHabit] = useState<string | null>(null);
  const [revision, setRevision] = useState(0);
  const [focusCounter, setFocusCounter] = useState(0);
  const [busy, setBusy] = useState<BusyFlags>(NO_BUSY);

  const reportBusy = useCallback((flags: Partial<BusyFlags>) => {
    setBusy((previous) => {
      const next = { ...previous, ...flags };
      const same = (Object.keys(next) as (keyof BusyFlags)[]).every((k) => next[k] === previous[k]);
      return same ? previous : next;
    });
  }, []);

  // An open planner counts as a busy screen.
  const screenBusy = busy.screenBusy || aiPlanner !== null;
  const coreBusy = busy.projectsBusy || busy.taskPanelBusy || busy.planSave || screenBusy;
  const settingsBlocked = coreBusy;
  const todayBlocked = coreBusy || busy.taskPanelEdited;
  const listBlocked = todayBlocked || (screen === "day" && busy.dayBusy);

  const bumpRevision = useCallback(() => setRevision((n) => n + 1), []);

  const recomputeDate = useCallback((timeZone?: string) => {
    setClock((previous) => {
      const zone = timeZone ?? previous.timeZone;
      const today = dateInZone(Date.now(), zone);
      return today === previous.today && zone === previous.timeZone ? previous : { today, timeZone: zone };
    });
  }, []);

  const clearTaskContext = () => {
    setSelectedDayTask(null);
    setTaskEditorId(null);
    setProjectSettingsId(null);
    setReviewId(null);
  };

  const actions = {
    showTodos() {
      if (listBlocked) return;
      clearTaskContext();
      setScreen("todos");
    },
    showInbox() {
      if (listBlocked) return;
      clearTaskContext();
      setScreen("inbox");
    },
    showDay(date: string) {
      if (todayBlocked || !isCalendarDate(date)) return;
      clearTaskContext();
      setDayTab("today");
      setSearchCounter((n) => n + 1);
      setScreen("day");
      setChosenDate(date === clock.today ? null : date);
    },
    openProject(projectId: string | null) {
      if (listBlocked) return;
      setProjectForm(null);
      setNavCounter((n) => n + 1);
      clearTaskContext();
      setSelectedProjectId(projectId);
      setScreen("projects");
    },
    newProject() {
      if (settingsBlocked) return;
      setProjectForm("new");
      setNavCounter((n) => n + 1);
      setSelectedDayTask(null);
      setScreen("projects");
    },
    openSettings() {
      if (settingsBlocked) return;
      setSettingsOpen(true);
    },
    quickAdd() {
      if (listBlocked) return;
      setSelectedDayTask(null);
      setTaskEditorId(null);
      setScreen("todos");
      setFocusCounter((n) => n + 1);
    },
    workTask(taskId: string) {
      setTaskEditorId(taskId);
      setProjectSettingsId(null);
      setReviewId(null);
    },
    workReview(id: string) {
      setTaskEditorId(null);
      setProjectSettingsId(null);
      setReviewId(id);
      setDayTab("review");
      setScreen("day");
    },
    projectSettings(projectId: string) {
      if (listBlocked) return;
      setProjectForm(null);
      setTaskEditorId(null);
      setReviewId(null);
      setProjectSettingsId(projectId);
      setDayTab("projects");
      setScreen("day");
    },
    closeTaskEditor() {
      setTaskEditorId(null);
      bumpRevision();
      dispatchPageEvent("tavrin-task-editor-closed");
      dispatchPageEvent("tavrin-lan-sync");
    },
    syncRefresh() {
      dispatchPageEvent("tavrin-lan-sync");
      bumpRevision();
    },
  };
  // Listeners registered once read the newest actions and guards through this ref.
  const latest = useRef({ actions, listBlocked, desktop });
  latest.current = { actions, listBlocked, desktop };

  useEffect(() => {
    const unlisten = [
      listenPageEvent("tavrin-work-task", (id) => {
        if (typeof id === "string") latest.current.actions.workTask(id);
      }),
      listenPageEvent("tavrin-work-project", (id) => {
        if (typeof id === "string") latest.current.actions.openProject(id);
      }),
      listenPageEvent("tavrin-work-review", (id) => {
        if (typeof id === "string") latest.current.actions.workReview(id);
      }),
      listenPageEvent("tavrin-project-settings", (id) => {
        if (typeof id === "string") latest.current.actions.projectSettings(id);
      }),
    ];
    return () => unlisten.forEach((stop) => stop());
  }, []);

  // One key listener for the shortcuts.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.isComposing || event.repeat) return;
      if (document.querySelector("dialog[open]")) return;
      const { actions: now, listBlocked: blocked, desktop: inShell } = latest.current;
      if (blocked) return;
      const plain = !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey;
      if (event.key === "q" && plain) {
        const target = event.target instanceof Element ? event.target : null;
        if (isEditable(target) || isEditable(document.activeElement)) return;
        if (document.querySelector(POPOVER_SELECTOR)) return;
        event.preventDefault();
        now.quickAdd();
        return;
      }
      if (inShell && event.ctrlKey && event.shiftKey && !event.altKey && !event.metaKey && event.key.toLowerCase() === "n") {
        event.preventDefault();
        now.quickAdd();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  // The day clock: every 15 s, and at once on every window focus.
  useEffect(() => {
    const timer = setInterval(() => recomputeDate(), CLOCK_INTERVAL_MS);
    const onFocus = () => recomputeDate();
    window.addEventListener("focus", onFocus);
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", onFocus);
    };
  }, [recomputeDate]);

  const scroller = useRef<HTMLElement>(null);
  useEffect(() => {
    if (scroller.current) scroller.current.scrollTop = 0;
  }, [screen, selectedProjectId, navCounter]);

  const dayProps: DayScreenProps = {
    revision,
    today: clock.today,
    chosenDate,
    initialTab: dayTab,
    initialProjectId: projectSettingsId,
    initialReviewId: reviewId,
    searchCounter,
    externalBusy: listBlocked,
    onBusy: reportBusy,
    onTimeZone: (zone) => recomputeDate(zone),
    onShowDay: (date) => actions.showDay(date),
    onSelectTask: setSelectedDayTask,
    onSelectHabit: setSelectedHabit,
    onChanged: bumpRevision,
  };

  let content;
  if (screen === "todos") {
    content = (
      <screens.todos
        revision={revision}
        externalBusy={listBlocked}
        focusCounter={focusCounter}
        onBusy={reportBusy}
        onOpenProject={(id) => actions.openProject(id)}
        onChanged={bumpRevision}
      />
    );
  } else if (screen === "day" && desktop) {
    content = <screens.day {...dayProps} />;
  } else if (screen === "projects") {
    content = (
      <screens.projects
        revision={revision}
        selectedProjectId={selectedProjectId}
        projectForm={projectForm}
        navCounter={navCounter}
        onSelect={(id) => actions.openProject(id)}
        onProjectForm={setProjectForm}
        onBusy={reportBusy}
        onChanged={bumpRevision}
        onOpenSettings={() => actions.openSettings()}
        onOpenAiPlanner={setAiPlanner}
      />
    );
  } else if (screen === "inbox" && desktop) {
    content = (
      <screens.inbox
        revision={revision}
        focusCounter={focusCounter}
        onBusy={reportBusy}
        onScheduled={(date) => actions.showDay(date)}
      />
    );
  } else {
    // The inbox outside the desktop shell is the companion's capture list, which this
    // build does not have; the day key there shows the day content alone.
    content = screen === "inbox" ? null : <screens.dayContent {...dayProps} />;
  }

  const dayToday = screen === "day" && dayTab === "today";
  return (
    <div class="workspace-frame">
      <Sidebar
        desktop={desktop}
        screen={screen}
        revision={revision}
        selectedProjectId={screen === "projects" ? selectedProjectId : null}
        overviewSelected={screen === "projects" && selectedProjectId === null && projectForm === null}
        listBlocked={listBlocked}
        todayBlocked={todayBlocked}
        settingsBlocked={settingsBlocked}
        onTodos={() => actions.showTodos()}
        onToday={() => actions.showDay(clock.today)}
        onInbox={() => actions.showInbox()}
        onOpenProject={(id) => actions.openProject(id)}
        onNewProject={() => actions.newProject()}
        onOpenSettings={() => actions.openSettings()}
        onSyncRefresh={() => actions.syncRefresh()}
      />
      <main class="workspace" ref={scroller}>
        {content}
      </main>
      {dayToday && selectedDayTask !== null ? (
        <screens.dayTaskPanel id={selectedDayTask} onClose={() => setSelectedDayTask(null)} />
      ) : null}
      {dayToday && selectedHabit !== null ? (
        <screens.habitPanel id={selectedHabit} onClose={() => setSelectedHabit(null)} />
      ) : null}
      {aiPlanner !== null ? (
        <screens.aiPlanner
          request={aiPlanner}
          onClose={() => setAiPlanner(null)}
          onApplied={() => {
            bumpRevision();
            dispatchPageEvent("tavrin-lan-sync");
          }}
          onOpenTask={(taskId) => {
            setAiPlanner(null);
            actions.workTask(taskId);
          }}
        />
      ) : null}
      {taskEditorId !== null ? (
        <screens.taskEditor key={taskEditorId} taskId={taskEditorId} onClose={() => actions.closeTaskEditor()} />
      ) : null}
      <FocusDock />
      {settingsOpen ? (
        <SettingsFrame
          initialSection="account"
          revision={revision}
          onBack={() => setSettingsOpen(false)}
          onOpenProject={(id) => {
            setSettingsOpen(false);
            latest.current.actions.openProject(id);
          }}
        />
      ) : null}
    </div>
  );
}
