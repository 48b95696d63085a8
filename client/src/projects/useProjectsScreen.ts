// The projects view's state: one reducer for the three reads, the overview's filter, the
// project's tabs, the project form, the board's status changes and the open task panel; the
// loads that fill it and the actions of its controls. Its busy flag goes to the shared store.
import { useCallback, useEffect, useReducer, useRef } from "preact/hooks";
import type { ProductivitySnapshot } from "../core/commands";
import { clearScreenFlags, holds, setScreenFlags, useBusy } from "../core/busy";
import { runCloseFlushes, useUnsavedInput } from "../core/closeGuard";
import { errorText, isDefiniteRefusal } from "../core/errors";
import { defaultDeps, type ClientDeps } from "../core/planning";
import { browserTimeZone } from "../core/prepareDay";
import { useLiveRefresh } from "../core/useLiveRefresh";
import { dispatchPageEvent } from "../core/events";
import type { ProjectsScreenProps } from "../frame/screens";
import { useWindowFocus } from "../frame/useWindowFocus";
import { dateInZone } from "../lib/dayClock";
import { listProjects, projectTasks, readWorkspaceSnapshot, type ProjectRow, type ProjectTaskRow } from "./projectClient";
import { ProjectSaveClient } from "./projectSaveClient";
import { WorkspaceClient, workspaceClient, type StatusAction } from "./workspaceClient";

export const PROJECT_CHANGED_TEXT = "项目资料已变化，请重新读取后编辑";
export const STATUS_FAILED_PREFIX = "未能更新任务状态。";
export const STATUS_SAVED_REFRESH_FAILED_TEXT = "状态已保存，未能刷新看板。";
export const FADE_DELAY_MS = 540;
export const FADE_MS = 240;

export interface ProjectsData {
  projects: ProjectRow[];
  tasks: ProjectTaskRow[];
  snapshot: ProductivitySnapshot;
}

/** The three reads at once; a project's tasks only when one is selected. */
export function readProjectsData(selected: string | null): Promise<ProjectsData> {
  return Promise.all([
    listProjects(),
    selected === null ? Promise.resolve<ProjectTaskRow[]>([]) : projectTasks(selected),
    readWorkspaceSnapshot(),
  ]).then(([projects, tasks, snapshot]) => ({ projects, tasks, snapshot }));
}

export type FormPhase = "open" | "saving" | "unconfirmed" | "refused" | "openFailed";

export interface FormState {
  /** The project edited, or null for a new one. */
  project: ProjectRow | null;
  name: string;
  outcome: string;
  phase: FormPhase;
  error: string | null;
}

export type ReasonStatus = "blocked" | "cancelled";

export interface ReasonState {
  task: ProjectTaskRow;
  status: ReasonStatus;
  reason: string;
}

export interface StatusError {
  text: string;
  /** The status was saved and only the reload failed: a retry only reloads. */
  saved: boolean;
  /** The change's outcome is unknown and its command is kept: a retry resends it. */
  kept: boolean;
}

/** What the board's "重试" can do: reload after a saved change, or resend a kept one. */
export function statusRetryable(error: StatusError): boolean {
  return error.saved || error.kept;
}

export type ProjectTab = "list" | "board";
export type FadeStage = "waiting" | "fading" | "faded";

export interface ProjectsState {
  data: ProjectsData | null;
  /** The selection the data was read for. */
  dataFor: string | null;
  loading: boolean;
  loadError: string | null;
  tab: ProjectTab;
  showArchived: boolean;
  showCancelled: boolean;
  form: FormState | null;
  notice: string | null;
  reason: ReasonState | null;
  statusSaving: boolean;
  statusError: StatusError | null;
  fades: Readonly<Record<string, FadeStage>>;
  openTaskId: string | null;
}

export type ProjectsAction =
  | { type: "loadStart" }
  | { type: "loaded"; data: ProjectsData; selected: string | null }
  | { type: "loadFailed"; text: string }
  | { type: "selection" }
  | { type: "tab"; tab: ProjectTab }
  | { type: "showArchived"; on: boolean }
  | { type: "showCancelled"; on: boolean }
  | { type: "openForm"; project: ProjectRow | null }
  | { type: "formField"; name?: string; outcome?: string }
  | { type: "formPhase"; phase: FormPhase; error: string | null }
  | { type: "closeForm" }
  | { type: "notice"; text: string | null }
  | { type: "reason"; reason: ReasonState | null }
  | { type: "reasonText"; text: string }
  | { type: "statusSaving"; on: boolean }
  | { type: "statusError"; error: StatusError | null }
  | { type: "fade"; ids: string[]; stage: FadeStage }
  | { type: "openTask"; taskId: string | null };

export const INITIAL_PROJECTS_STATE: ProjectsState = {
  data: null,
  dataFor: null,
  loading: false,
  loadError: null,
  tab: "board",
  showArchived: false,
  showCancelled: false,
  form: null,
  notice: null,
  reason: null,
  statusSaving: false,
  statusError: null,
  fades: {},
  openTaskId: null,
};

export function projectsReducer(state: ProjectsState, action: ProjectsAction): ProjectsState {
  switch (action.type) {
    case "loadStart":
      return { ...state, loading: true, loadError: null };
    case "loaded":
      return { ...state, data: action.data, dataFor: action.selected, loading: false, loadError: null };
    case "loadFailed":
      return { ...state, loading: false, loadError: action.text };
    case "selection":
      // Another project: the board's own state belongs to the one left.
      return { ...state, reason: null, statusError: null, fades: {}, openTaskId: null, notice: null };
    case "tab":
      return { ...state, tab: action.tab };
    case "showArchived":
      return { ...state, showArchived: action.on };
    case "showCancelled":
      return { ...state, showCancelled: action.on };
    case "openForm":
      return {
        ...state,
        notice: null,
        form: {
          project: action.project,
          name: action.project?.name ?? "",
          outcome: action.project?.outcome ?? "",
          phase: "open",
          error: null,
        },
      };
    case "formField":
      if (state.form === null) return state;
      return {
        ...state,
        form: { ...state.form, name: action.name ?? state.form.name, outcome: action.outcome ?? state.form.outcome },
      };
    case "formPhase":
      if (state.form === null) return state;
      return { ...state, form: { ...state.form, phase: action.phase, error: action.error } };
    case "closeForm":
      return { ...state, form: null };
    case "notice":
      return { ...state, notice: action.text };
    case "reason":
      return { ...state, reason: action.reason, statusError: null };
    case "reasonText":
      return state.reason === null ? state : { ...state, reason: { ...state.reason, reason: action.text } };
    case "statusSaving":
      return { ...state, statusSaving: action.on };
    case "statusError":
      return { ...state, statusError: action.error };
    case "fade": {
      const fades = { ...state.fades };
      for (const id of action.ids) fades[id] = action.stage;
      return { ...state, fades };
    }
    case "openTask":
      return { ...state, openTaskId: action.taskId };
  }
}

/** The form may be closed: not while saving, not while an unconfirmed save waits for its retry. */
export function formCancellable(form: FormState): boolean {
  return form.phase !== "saving" && form.phase !== "unconfirmed";
}

export function formLocked(form: FormState): boolean {
  return form.phase === "saving" || form.phase === "unconfirmed" || form.phase === "openFailed";
}

function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

export interface ProjectsScreenOwnProps extends ProjectsScreenProps {
  deps?: ClientDeps;
}

export interface ProjectsScreenModel {
  state: ProjectsState;
  selected: ProjectRow | null;
  busy: boolean;
  actions: {
    reload(): void;
    setTab(tab: ProjectTab): void;
    setShowArchived(on: boolean): void;
    setShowCancelled(on: boolean): void;
    newProject(): void;
    editProject(projectId: string): void;
    setFormName(name: string): void;
    setFormOutcome(outcome: string): void;
    submitForm(): void;
    cancelForm(): void;
    toggleDone(task: ProjectTaskRow): void;
    moveTask(taskId: string, target: string): void;
    setReason(text: string): void;
    submitReason(): void;
    cancelReason(): void;
    retryStatus(): void;
    rereadAfterStatus(): void;
    chooseTask(taskId: string): void;
    closeTask(): void;
    taskSaved(): void;
  };
}

const BUSY_OWNER = "projects-screen";

export function useProjectsScreen(props: ProjectsScreenOwnProps): ProjectsScreenModel {
  const deps = props.deps ?? defaultDeps;
  const [state, dispatch] = useReducer(projectsReducer, INITIAL_PROJECTS_STATE);
  const workspace = useRef<WorkspaceClient | null>(null);
  if (workspace.current === null) {
    workspace.current = props.deps === undefined ? workspaceClient : new WorkspaceClient(deps);
  }
  const saveClient = useRef<ProjectSaveClient | null>(null);
  const latest = useRef({ state, props });
  latest.current = { state, props };
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  // The panel's unsaved edits hold the view as a form does.
  const panelHeld = useBusy((busy) => holds(busy, "taskPanelEdited") || holds(busy, "taskPanelBusy"));
  const busy = state.form !== null || state.reason !== null || state.statusSaving;
  useEffect(() => {
    setScreenFlags(BUSY_OWNER, { projectsBusy: busy });
  }, [busy]);
  useEffect(() => () => clearScreenFlags(BUSY_OWNER), []);

  // Every load, the background ones included, takes a number; only the newest is applied.
  const sequence = useRef(0);
  const load = useCallback((selected: string | null, quiet: boolean): Promise<void> => {
    sequence.current += 1;
    const mine = sequence.current;
    if (!quiet) dispatch({ type: "loadStart" });
    return readProjectsData(selected).then(
      (data) => {
        if (alive.current && mine === sequence.current) dispatch({ type: "loaded", data, selected });
      },
      (failure: unknown) => {
        if (!quiet && alive.current && mine === sequence.current) {
          dispatch({ type: "loadFailed", text: errorText(failure) });
        }
        throw failure;
      },
    );
  }, []);
  const screenLoad = useCallback(
    (selected: string | null) => {
      load(selected, false).catch(() => {});
    },
    [load],
  );

  useEffect(() => {
    dispatch({ type: "selection" });
    screenLoad(props.selectedProjectId);
  }, [props.selectedProjectId, props.navCounter, screenLoad]);

  // A focus of the window is a moment to catch up: every reader of the sync event reads again.
  useWindowFocus(() => dispatchPageEvent("tavrin-lan-sync"));
  useLiveRefresh(
    () => {
      sequence.current += 1;
      const mine = sequence.current;
      const selected = latest.current.props.selectedProjectId;
      return readProjectsData(selected).then((data) => ({ data, mine, selected }));
    },
    ({ data, mine, selected }) => {
      if (mine === sequence.current) dispatch({ type: "loaded", data, selected });
    },
    busy || panelHeld,
    props.selectedProjectId,
  );

  // The frame's "new project" opens a form; each opening has its own save client.
  const openForm = useCallback((project: ProjectRow | null) => {
    saveClient.current = new ProjectSaveClient(project, deps);
    dispatch({ type: "openForm", project });
  }, []);
  useEffect(() => {
    if (props.projectForm === "new" && latest.current.state.form === null) openForm(null);
  }, [props.projectForm, openForm]);

  // While the form is open, a close request or leaving the page asks first.
  useUnsavedInput(state.form !== null);

  const closeForm = () => {
    const wasNew = latest.current.state.form?.project === null;
    saveClient.current = null;
    dispatch({ type: "closeForm" });
    if (wasNew && latest.current.props.projectForm === "new") latest.current.props.onProjectForm(null);
  };

  const submitForm = async () => {
    const form = latest.current.state.form;
    const client = saveClient.current;
    if (form === null || client === null || form.phase === "saving" || client.isSaving()) return;
    dispatch({ type: "formPhase", phase: "saving", error: null });
    let projectId: string;
    try {
      projectId = await client.save({ name: form.name, outcome: form.outcome });
    } catch (failure) {
      if (!alive.current || saveClient.current !== client) return;
      dispatch({ type: "formPhase", phase: client.isUnconfirmed() ? "unconfirmed" : "refused", error: errorText(failure) });
      return;
    }
    try {
      await load(projectId, true);
    } catch (failure) {
      if (alive.current && saveClient.current === client) {
        dispatch({ type: "formPhase", phase: "openFailed", error: errorText(failure) });
      }
      return;
    }
    if (!alive.current || saveClient.current !== client) return;
    closeForm();
    // The frame's guards read the store at once: the closed form no longer holds navigation.
    setScreenFlags(BUSY_OWNER, { projectsBusy: false });
    latest.current.props.onSelect(projectId);
    latest.current.props.onChanged();
  };

  // ---- the board's status changes ----
  const fadeTimers = useRef<number[]>([]);
  useEffect(() => () => fadeTimers.current.forEach((timer) => clearTimeout(timer)), []);
  const fade = (taskId: string) => {
    if (prefersReducedMotion()) {
      dispatch({ type: "fade", ids: [taskId], stage: "faded" });
      return;
    }
    dispatch({ type: "fade", ids: [taskId], stage: "waiting" });
    fadeTimers.current.push(
      window.setTimeout(() => {
        if (alive.current) dispatch({ type: "fade", ids: [taskId], stage: "fading" });
      }, FADE_DELAY_MS),
      window.setTimeout(() => {
        if (alive.current) dispatch({ type: "fade", ids: [taskId], stage: "faded" });
      }, FADE_DELAY_MS + FADE_MS),
    );
  };

  const lastAction = useRef<StatusAction | null>(null);
  const sendStatus = async (action: StatusAction) => {
    const client = workspace.current as WorkspaceClient;
    if (latest.current.state.statusSaving || client.isSaving()) return;
    lastAction.current = action;
    const selected = latest.current.props.selectedProjectId;
    dispatch({ type: "statusSaving", on: true });
    dispatch({ type: "statusError", error: null });
    try {
      await client.run(action);
    } catch (failure) {
      if (!alive.current) return;
      dispatch({ type: "statusSaving", on: false });
      const kept = client.pending() !== undefined;
      // A refused change is settled: its reason form closes and the board is read again.
      if (isDefiniteRefusal(failure)) {
        dispatch({ type: "reason", reason: null });
        load(selected, true).catch(() => {});
      }
      dispatch({ type: "statusError", error: { text: STATUS_FAILED_PREFIX + errorText(failure), saved: false, kept } });
      return;
    }
    if (!alive.current) return;
    dispatch({ type: "reason", reason: null });
    if (action.status === "completed") fade(action.taskId);
    try {
      await load(selected, true);
    } catch {
      if (alive.current) {
        dispatch({ type: "statusError", error: { text: STATUS_SAVED_REFRESH_FAILED_TEXT, saved: true, kept: false } });
      }
    } finally {
      if (alive.current) dispatch({ type: "statusSaving", on: false });
    }
  };

  const statusAction = (task: ProjectTaskRow, status: string, reason: string): StatusAction => {
    const zone = browserTimeZone();
    return {
      kind: "status",
      taskId: task.taskId,
      expectedVersion: task.version,
      status,
      reason,
      date: dateInZone(deps.now(), zone),
      timeZone: zone,
    };
  };

  const boardBusy = () => latest.current.state.statusSaving || (workspace.current?.isSaving() ?? false);

  const toggleDone = (task: ProjectTaskRow) => {
    if (boardBusy() || task.status === "cancelled") return;
    void sendStatus(statusAction(task, task.status === "completed" ? "todo" : "completed", ""));
  };

  const moveTask = (taskId: string, target: string) => {
    const { state: now } = latest.current;
    if (boardBusy() || now.reason !== null || now.form !== null) return;
    const task = now.data?.tasks.find((row) => row.taskId === taskId && row.parentTaskId === null);
    if (!task || task.status === "cancelled" || task.status === target) return;
    if (task.status === "completed" && target === "cancelled") return;
    if (target === "blocked" || target === "cancelled") {
      dispatch({ type: "reason", reason: { task, status: target, reason: "" } });
      return;
    }
    void sendStatus(statusAction(task, target, ""));
  };

  const submitReason = () => {
    const reason = latest.current.state.reason;
    if (reason === null || reason.reason.trim() === "" || boardBusy()) return;
    const kept = lastAction.current;
    // A retry after a failure resends the action that failed, with its first date.
    if (
      kept !== null &&
      latest.current.state.statusError?.kept === true &&
      kept.taskId === reason.task.taskId &&
      kept.status === reason.status &&
      kept.reason === reason.reason.trim()
    ) {
      void sendStatus(kept);
      return;
    }
    void sendStatus(statusAction(reason.task, reason.status, reason.reason.trim()));
  };

  const retryStatus = () => {
    const error = latest.current.state.statusError;
    if (error === null || boardBusy()) return;
    if (error.saved) {
      load(latest.current.props.selectedProjectId, true).then(
        () => {
          if (alive.current) dispatch({ type: "statusError", error: null });
        },
        () => {},
      );
      return;
    }
    if (error.kept && lastAction.current !== null) void sendStatus(lastAction.current);
  };

  // ---- the task panel ----
  // An open panel registers the flush of its unsaved edits with the close guard; the panel
  // changes only once they are saved.
  const changePanel = async (taskId: string | null) => {
    if (!(await runCloseFlushes())) return;
    if (alive.current) dispatch({ type: "openTask", taskId });
  };

  const selectedId = props.selectedProjectId;
  const selected =
    state.dataFor === selectedId && selectedId !== null
      ? (state.data?.projects.find((project) => project.id === selectedId) ?? null)
      : null;

  return {
    state,
    selected,
    busy,
    actions: {
      reload: () => screenLoad(latest.current.props.selectedProjectId),
      setTab: (tab) => dispatch({ type: "tab", tab }),
      setShowArchived: (on) => dispatch({ type: "showArchived", on }),
      setShowCancelled: (on) => dispatch({ type: "showCancelled", on }),
      newProject: () => latest.current.props.onProjectForm("new"),
      editProject: (projectId) => {
        const row = latest.current.state.data?.projects.find((project) => project.id === projectId);
        if (row === undefined) {
          dispatch({ type: "notice", text: PROJECT_CHANGED_TEXT });
          return;
        }
        openForm(row);
      },
      setFormName: (name) => dispatch({ type: "formField", name }),
      setFormOutcome: (outcome) => dispatch({ type: "formField", outcome }),
      submitForm: () => void submitForm(),
      cancelForm: () => {
        const form = latest.current.state.form;
        if (form !== null && formCancellable(form)) closeForm();
      },
      toggleDone,
      moveTask,
      setReason: (text) => dispatch({ type: "reasonText", text }),
      submitReason,
      cancelReason: () => {
        if (!latest.current.state.statusSaving) dispatch({ type: "reason", reason: null });
      },
      retryStatus,
      rereadAfterStatus: () => {
        dispatch({ type: "statusError", error: null });
        screenLoad(latest.current.props.selectedProjectId);
      },
      chooseTask: (taskId) => void changePanel(latest.current.state.openTaskId === taskId ? null : taskId),
      closeTask: () => dispatch({ type: "openTask", taskId: null }),
      taskSaved: () => {
        load(latest.current.props.selectedProjectId, true).catch(() => {});
      },
    },
  };
}
