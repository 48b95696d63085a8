// The workspace view's state: one reducer over the tab, the last read of the workspace, the
// alerts, the status dialog and the task editor, with the reads that fill it and the sends of its
// controls. It counts as busy while a draft differs from its base, a save runs or a dialog is
// open: then no background read replaces what the user is looking at.
import { useCallback, useEffect, useMemo, useReducer, useRef } from "preact/hooks";
import type { ProductivitySnapshot, SnapshotTask } from "../core/commands";
import { useScreenFlags } from "../core/busy";
import { errorText, isDefiniteRefusal } from "../core/errors";
import { defaultDeps, type ClientDeps } from "../core/planning";
import { browserTimeZone } from "../core/prepareDay";
import { useLiveRefresh } from "../core/useLiveRefresh";
import { useDayView } from "../day/dayView";
import type { DayScreenProps } from "../frame/screens";
import { useWindowFocus } from "../frame/useWindowFocus";
import { dateInZone } from "../lib/dayClock";
import { personalTasks, type PersonalRead, type PersonalTaskClient } from "../personal/personalClient";
import {
  editorReducer,
  moveActionOf,
  moveDirty,
  newTaskEditor,
  planWarning,
  propertiesDirty,
  taskActionOf,
  taskEditor,
  type EditorAction,
  type EditorRequest,
  type EditorState,
} from "./editor";
import { workspaceSends, type ProductivityAction, type WorkspaceSends } from "./sends";
import { expectedTasks } from "./taskFacts";
import type { WorkspaceTab } from "./tabs";

export const CLOCK_TICK_MS = 15_000;
export const TASK_GONE_TEXT = "任务已不存在，请重新读取";

export interface WorkspaceDeps extends ClientDeps {
  client: PersonalTaskClient;
  sends: WorkspaceSends;
}

export const defaultWorkspaceDeps: WorkspaceDeps = { ...defaultDeps, client: personalTasks, sends: workspaceSends };

export interface StatusChoice {
  taskId: string;
  status: string;
}

export interface ViewState {
  tab: WorkspaceTab;
  /** The last read; while `whole` is false, only its settings and alerts are kept. */
  read: PersonalRead | null;
  /** The read holds the whole workspace: the shown content reads it. */
  whole: boolean;
  /** 今日 shows 近期, which reads the whole workspace, instead of the day content. */
  upcoming: boolean;
  loading: boolean;
  readError: string | null;
  sendError: string | null;
  statusChoice: StatusChoice | null;
  editor: EditorState | null;
  saving: boolean;
  now: number;
  /** A tab's own drafts or dialogs hold the view. */
  tabBusy: boolean;
}

export type ViewAction =
  | { type: "tab"; tab: WorkspaceTab }
  | { type: "reading" }
  | { type: "read"; read: PersonalRead; whole: boolean }
  | { type: "drop" }
  | { type: "upcoming"; on: boolean }
  | { type: "readFailed"; text: string }
  | { type: "sendError"; text: string | null }
  | { type: "statusChoice"; choice: StatusChoice | null }
  | { type: "editor"; editor: EditorState | null }
  | { type: "editorAction"; action: EditorAction }
  | { type: "saving"; on: boolean }
  | { type: "tick"; now: number }
  | { type: "tabBusy"; on: boolean };

export function viewReducer(state: ViewState, action: ViewAction): ViewState {
  switch (action.type) {
    case "tab":
      return state.tab === action.tab ? state : { ...state, tab: action.tab };
    case "reading":
      return state.loading ? state : { ...state, loading: true };
    case "read":
      return {
        ...state,
        read: action.whole ? action.read : settingsOnly(action.read),
        whole: action.whole,
        loading: false,
        readError: null,
        editor: state.editor ? editorReducer(state.editor, { type: "read", work: action.read.work }) : null,
      };
    case "drop":
      return state.read && state.whole ? { ...state, read: settingsOnly(state.read), whole: false } : state;
    case "upcoming":
      return state.upcoming === action.on ? state : { ...state, upcoming: action.on };
    case "readFailed":
      return { ...state, loading: false, readError: action.text };
    case "sendError":
      return { ...state, sendError: action.text };
    case "statusChoice":
      return { ...state, statusChoice: action.choice };
    case "editor":
      return { ...state, editor: action.editor };
    case "editorAction":
      return state.editor ? { ...state, editor: editorReducer(state.editor, action.action) } : state;
    case "saving":
      return { ...state, saving: action.on };
    case "tick":
      return { ...state, now: action.now };
    case "tabBusy":
      return state.tabBusy === action.on ? state : { ...state, tabBusy: action.on };
  }
}

/**
 * A read with the workspace's settings alone: what the day content of 今日 leaves the view to
 * show (the workspace zone), so that a large workspace is not held where nothing shows it.
 */
function settingsOnly(read: PersonalRead): PersonalRead {
  return { ...read, work: { settings: read.work.settings, tasks: [], projects: [], days: [] }, trash: [] };
}

/**
 * The shown content reads the whole workspace: every tab but 今日's day content, which reads its
 * own rows, and the editor and the status dialog.
 */
export function readsWholeWorkspace(state: ViewState, editorOnly: boolean): boolean {
  return editorOnly || state.tab !== "today" || state.upcoming || state.editor !== null || state.statusChoice !== null;
}

/** Busy: a dirty draft, a save under way or an open dialog. */
export function isViewBusy(state: ViewState): boolean {
  const editor = state.editor;
  const editorHolds =
    editor !== null && (propertiesDirty(editor) || moveDirty(editor) || editor.preview || editor.moveConfirm);
  return state.saving || state.statusChoice !== null || editorHolds || state.tabBusy;
}

export interface WorkspaceViewOptions {
  host: DayScreenProps;
  /** Editor-only mode: the view shows the editor of this one task and nothing else. */
  editorTaskId?: string;
  onCloseEditorOnly?(): void;
  deps?: WorkspaceDeps;
}

type ReadOutcome = { read: PersonalRead } | { error: string };

export function useWorkspaceView(options: WorkspaceViewOptions) {
  const { host } = options;
  const deps = options.deps ?? defaultWorkspaceDeps;
  const editorOnly = options.editorTaskId !== undefined;
  const [state, dispatch] = useReducer(viewReducer, undefined, () => ({
    tab: host.initialTab,
    read: null,
    whole: false,
    upcoming: false,
    loading: true,
    readError: null,
    sendError: null,
    statusChoice: null,
    editor: null,
    saving: false,
    now: deps.now(),
    tabBusy: false,
  }));

  const busy = isViewBusy(state);
  const dirty = state.editor !== null && (propertiesDirty(state.editor) || moveDirty(state.editor));
  useScreenFlags(editorOnly ? { taskPanelBusy: busy, taskPanelEdited: dirty } : { screenBusy: busy });

  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  const whole = readsWholeWorkspace(state, editorOnly);
  const latest = useRef({ busy, deps, onTab: host.onTab, whole });
  latest.current = { busy, deps, onTab: host.onTab, whole };

  const readOnce = useCallback(async (): Promise<ReadOutcome> => {
    try {
      // Content that does not read the whole workspace keeps nothing of the trash.
      return { read: await latest.current.deps.client.read(latest.current.whole) };
    } catch (failure) {
      return { error: errorText(failure) };
    }
  }, []);

  const sequence = useRef(0);
  const apply = useCallback((outcome: ReadOutcome) => {
    if ("read" in outcome) dispatch({ type: "read", read: outcome.read, whole: latest.current.whole });
    else dispatch({ type: "readFailed", text: outcome.error });
  }, []);
  const load = useCallback(() => {
    sequence.current += 1;
    const mine = sequence.current;
    dispatch({ type: "reading" });
    void readOnce().then((outcome) => {
      if (alive.current && mine === sequence.current) apply(outcome);
    });
  }, [readOnce, apply]);
  /** The re-reads of tab changes, focus and the host's day list wait while the view is busy. */
  const loadUnlessBusy = useCallback(() => {
    if (!latest.current.busy) load();
  }, [load]);

  useEffect(() => load(), [load]);

  // The frame opens a tab anew whenever it shows a day or follows a review or project link; the
  // first tab is already the initial one, so a tab chosen right after opening is not undone.
  // The frame hears of a chosen tab in the click that chooses it (`openTab`), never from an effect
  // after the render: such a late report of one tab came back as an opening after the next tab
  // was chosen, and the view and the frame then kept undoing each other's tab without end.
  const opening = JSON.stringify([host.initialTab, host.initialProjectId, host.initialReviewId, host.searchCounter]);
  const lastOpening = useRef(opening);
  useEffect(() => {
    if (lastOpening.current === opening) return;
    lastOpening.current = opening;
    dispatch({ type: "tab", tab: host.initialTab });
  }, [opening, host.initialTab]);
  const firstTab = useRef(true);
  useEffect(() => {
    if (firstTab.current) {
      firstTab.current = false;
      return;
    }
    loadUnlessBusy();
  }, [state.tab, loadUnlessBusy]);

  useWindowFocus(loadUnlessBusy);

  // 近期 reads the whole workspace when it is shown (a tab change reads above); content that no
  // longer reads it lets it go.
  useEffect(() => {
    if (state.upcoming) load();
  }, [state.upcoming, load]);
  useEffect(() => {
    if (!whole && state.whole) dispatch({ type: "drop" });
  }, [whole, state.whole]);

  // The day content's list: a new list read there is read here too. Its first read answers with
  // the view's own first read (both start as the content opens), so it is no change.
  const dayView = useDayView();
  const dayRevision = dayView?.listed
    ? dayView.rows.map((row) => `${row.taskId}:${row.version}:${row.status}:${row.isFocus ? 1 : 0}`).join("|")
    : null;
  const lastDayRevision = useRef(dayRevision);
  useEffect(() => {
    if (dayRevision === lastDayRevision.current) return;
    const before = lastDayRevision.current;
    lastDayRevision.current = dayRevision;
    if (before !== null && dayRevision !== null) loadUnlessBusy();
  }, [dayRevision, loadUnlessBusy]);

  useLiveRefresh(
    () => {
      sequence.current += 1;
      const mine = sequence.current;
      return readOnce().then((outcome) => (mine === sequence.current ? outcome : null));
    },
    (outcome) => {
      if (outcome) apply(outcome);
    },
    busy,
    editorOnly ? options.editorTaskId : "workspace",
  );

  useEffect(() => {
    const timer = setInterval(() => dispatch({ type: "tick", now: latest.current.deps.now() }), CLOCK_TICK_MS);
    return () => clearInterval(timer);
  }, []);

  const work: ProductivitySnapshot | null = state.whole ? (state.read?.work ?? null) : null;
  const storedZone = state.read?.work.settings?.[0]?.timeZone;
  const workspaceZone = typeof storedZone === "string" && storedZone !== "" ? storedZone : null;
  const zone = workspaceZone ?? state.read?.fallbackZone ?? browserTimeZone();
  const today = dateInZone(state.now, zone);
  const onTimeZone = host.onTimeZone;
  useEffect(() => {
    if (workspaceZone !== null) onTimeZone(workspaceZone);
  }, [workspaceZone, onTimeZone]);

  const findTask = (taskId: string): SnapshotTask | undefined => work?.tasks.find((task) => task.id === taskId);

  /** Sends one action; success reads again and tells the host, a failure shows in `onFailure`'s place. */
  const run = async (action: ProductivityAction, onFailure: (text: string) => void): Promise<boolean> => {
    dispatch({ type: "saving", on: true });
    try {
      await deps.sends.send(action);
    } catch (failure) {
      if (alive.current) {
        dispatch({ type: "saving", on: false });
        onFailure(errorText(failure));
        // A refused action is settled: the view reads what the core keeps; drafts stay.
        if (isDefiniteRefusal(failure)) load();
      }
      return false;
    }
    if (!alive.current) return true;
    dispatch({ type: "saving", on: false });
    host.onChanged();
    load();
    return true;
  };

  const send = async (action: ProductivityAction): Promise<void> => {
    dispatch({ type: "sendError", text: null });
    let text: string | null = null;
    const ok = await run(action, (failed) => {
      text = failed;
      dispatch({ type: "sendError", text: failed });
    });
    if (!ok) throw new Error(text ?? "");
  };

  const openEditor = (request: EditorRequest) => {
    if (request.kind === "new") {
      dispatch({ type: "editor", editor: newTaskEditor(deps.newId(), request.plan) });
      return;
    }
    const task = findTask(request.taskId);
    if (task) dispatch({ type: "editor", editor: taskEditor(task) });
  };

  // Editor-only mode opens its task's editor with the first read that holds it.
  const editorTaskId = options.editorTaskId;
  const opened = useRef(false);
  useEffect(() => {
    if (editorTaskId === undefined || opened.current || work === null) return;
    const task = work.tasks.find((candidate) => candidate.id === editorTaskId);
    if (!task) return;
    opened.current = true;
    dispatch({ type: "editor", editor: taskEditor(task) });
  }, [editorTaskId, work]);
  const taskGone = editorOnly && work !== null && !opened.current && !work.tasks.some((task) => task.id === editorTaskId);

  const closeEditor = () => {
    if (editorOnly) options.onCloseEditorOnly?.();
    else dispatch({ type: "editor", editor: null });
  };

  const editorDispatch = (action: EditorAction) => dispatch({ type: "editorAction", action });

  const saveEditor = async () => {
    const editor = state.editor;
    if (editor === null || state.saving || editor.draft.title.trim() === "") return;
    if (!editor.preview && planWarning(editor.draft, zone) !== null) {
      editorDispatch({ type: "preview", shown: true });
      return;
    }
    let action: ProductivityAction;
    try {
      action = taskActionOf(editor, findTask(editor.taskId), zone);
    } catch (refused) {
      editorDispatch({ type: "error", text: errorText(refused) });
      return;
    }
    editorDispatch({ type: "error", text: null });
    const ok = await run(action, (text) => editorDispatch({ type: "error", text }));
    if (!ok || !alive.current) return;
    if (editor.isNew) dispatch({ type: "editor", editor: null });
    else editorDispatch({ type: "saved" });
  };

  const confirmMove = async () => {
    const editor = state.editor;
    if (editor === null || work === null) return;
    const ok = await run(moveActionOf(editor, work), (text) => {
      editorDispatch({ type: "moveConfirm", shown: false });
      editorDispatch({ type: "error", text });
    });
    if (ok && alive.current) editorDispatch({ type: "moveConfirm", shown: false });
  };

  const confirmStatus = async () => {
    const choice = state.statusChoice;
    const task = choice ? findTask(choice.taskId) : undefined;
    if (!choice || !task || work === null) {
      dispatch({ type: "statusChoice", choice: null });
      return;
    }
    dispatch({ type: "sendError", text: null });
    await run(
      {
        type: "status",
        id: task.id,
        expectedVersion: task.version,
        status: choice.status,
        confirmRelated: true,
        expectedTasks: expectedTasks(work),
      },
      (text) => dispatch({ type: "sendError", text }),
    );
    if (alive.current) dispatch({ type: "statusChoice", choice: null });
  };

  const tabActions = useMemo(
    () => ({
      openTab: (tab: WorkspaceTab) => {
        dispatch({ type: "tab", tab });
        latest.current.onTab?.(tab);
      },
      chooseStatus: (taskId: string, status: string) => dispatch({ type: "statusChoice", choice: { taskId, status } }),
      onBusy: (on: boolean) => dispatch({ type: "tabBusy", on }),
      onUpcoming: (on: boolean) => dispatch({ type: "upcoming", on }),
    }),
    [],
  );

  return {
    host,
    state,
    work,
    workspaceZone,
    zone,
    today,
    busy,
    taskGone,
    findTask,
    actions: {
      ...tabActions,
      send,
      reload: load,
      openEditor,
      closeEditor,
      editor: editorDispatch,
      saveEditor,
      confirmMove,
      confirmStatus,
      cancelStatus: () => dispatch({ type: "statusChoice", choice: null }),
    },
  };
}

export type WorkspaceViewModel = ReturnType<typeof useWorkspaceView>;
