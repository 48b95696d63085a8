// The personal task list's state: one reducer for the read workspace, the
// alert and the two short offers (undo a status change, restore a deletion), the reads that fill
// it and the actions of its rows. Every change goes through the personal-task client.
import { useCallback, useEffect, useMemo, useReducer, useRef } from "preact/hooks";
import { isDefiniteRefusal, personalListErrorText } from "../core/errors";
import { listenPageEvent } from "../core/events";
import { useScreenFlags } from "../core/busy";
import { useLiveRefresh } from "../core/useLiveRefresh";
import type { SnapshotTask } from "../core/commands";
import { useWindowFocus } from "../frame/useWindowFocus";
import { startFocusForTask } from "../focus/storage";
import { personalTasks, type PersonalChange, type PersonalRead, type PersonalTaskClient } from "./personalClient";

export const OFFER_MS = 10_000;

export interface TodosOwnProps {
  revision: number;
  focusCounter: number;
  /** The project whose tasks are listed; null lists the tasks without a project. */
  projectId?: string | null;
  onChanged(): void;
  client?: PersonalTaskClient;
}

export interface TodosState {
  read: PersonalRead | null;
  alert: string | null;
  saving: number;
  undo: { taskId: string; operationId: string } | null;
  restore: { taskId: string; batchId: string } | null;
  openTask: SnapshotTask | null;
  menu: { task: SnapshotTask; x: number; y: number } | null;
}

type TodosAction =
  | { type: "read"; read: PersonalRead }
  | { type: "alert"; text: string | null }
  | { type: "saving"; delta: number }
  | { type: "undo"; offer: TodosState["undo"] }
  | { type: "restore"; offer: TodosState["restore"] }
  | { type: "open"; task: SnapshotTask | null }
  | { type: "menu"; menu: TodosState["menu"] };

export function todosReducer(state: TodosState, action: TodosAction): TodosState {
  switch (action.type) {
    case "read":
      return { ...state, read: action.read };
    case "alert":
      return { ...state, alert: action.text };
    case "saving":
      return { ...state, saving: state.saving + action.delta };
    case "undo":
      return { ...state, undo: action.offer };
    case "restore":
      return { ...state, restore: action.offer };
    case "open":
      return { ...state, openTask: action.task };
    case "menu":
      return { ...state, menu: action.menu };
  }
}

const INITIAL: TodosState = {
  read: null,
  alert: null,
  saving: 0,
  undo: null,
  restore: null,
  openTask: null,
  menu: null,
};

/** The listed tasks: top-level ones in snapshot order, each followed by its subtasks. */
export function listedTasks(tasks: readonly SnapshotTask[], projectId: string | null): SnapshotTask[] {
  const own = tasks.filter((t) => (t.projectId ?? null) === projectId);
  const ids = new Set(own.map((t) => t.id));
  const children = new Map<string, SnapshotTask[]>();
  for (const task of own) {
    if (task.parentId === null || !ids.has(task.parentId)) continue;
    const siblings = children.get(task.parentId);
    if (siblings) siblings.push(task);
    else children.set(task.parentId, [task]);
  }
  const rows: SnapshotTask[] = [];
  for (const top of own) {
    if (top.parentId !== null && ids.has(top.parentId)) continue;
    rows.push(top, ...(children.get(top.id) ?? []));
  }
  return rows;
}

/** Completed and cancelled tasks: the list shows them after the others. */
export function isFinished(task: SnapshotTask): boolean {
  return task.status === "completed" || task.status === "cancelled";
}

/** The unfinished rows, then the finished ones, each in the order given. */
export function unfinishedFirst(rows: readonly SnapshotTask[]): SnapshotTask[] {
  return [...rows.filter((task) => !isFinished(task)), ...rows.filter(isFinished)];
}

export function useTodosScreen(props: TodosOwnProps) {
  const client = props.client ?? personalTasks;
  const projectId = props.projectId ?? null;
  const [state, dispatch] = useReducer(todosReducer, INITIAL);
  const latest = useRef(state);
  latest.current = state;
  const alive = useRef(true);
  useEffect(() => () => void (alive.current = false), []);
  const sequence = useRef(0);
  const timers = useRef<{ undo?: ReturnType<typeof setTimeout>; restore?: ReturnType<typeof setTimeout> }>({});
  useEffect(
    () => () => {
      clearTimeout(timers.current.undo);
      clearTimeout(timers.current.restore);
    },
    [],
  );

  const apply = useCallback((read: PersonalRead) => {
    if (alive.current) dispatch({ type: "read", read });
  }, []);

  const load = useCallback((): Promise<PersonalRead | null> => {
    const mine = ++sequence.current;
    return client.read().then(
      (read) => {
        if (alive.current && mine === sequence.current) dispatch({ type: "read", read });
        return read;
      },
      (failure) => {
        if (alive.current && mine === sequence.current) dispatch({ type: "alert", text: personalListErrorText(failure) });
        return null;
      },
    );
  }, [client]);

  useEffect(() => {
    void load();
  }, [load, props.revision]);
  useWindowFocus(() => void load());
  useEffect(() => listenPageEvent("tavrin-task-editor-closed", () => void load()), [load]);
  const busy = state.saving > 0 || state.openTask !== null;
  useLiveRefresh(() => client.read(), apply, busy, projectId);
  useScreenFlags({ screenBusy: state.saving > 0 });

  const offer = (kind: "undo" | "restore", value: TodosState["undo"] | TodosState["restore"]) => {
    clearTimeout(timers.current[kind]);
    if (kind === "undo") dispatch({ type: "undo", offer: value as TodosState["undo"] });
    else dispatch({ type: "restore", offer: value as TodosState["restore"] });
    timers.current[kind] = setTimeout(() => {
      if (!alive.current) return;
      if (kind === "undo") dispatch({ type: "undo", offer: null });
      else dispatch({ type: "restore", offer: null });
    }, OFFER_MS);
  };

  /** Sends one change; on success bumps the revision and reads again. */
  const run = async (send: (read: PersonalRead) => Promise<string>): Promise<{ id: string; read: PersonalRead | null } | null> => {
    // A capture typed before the first read finished waits for it instead of being dropped.
    const read = latest.current.read ?? (await load());
    if (read === null || !alive.current) return null;
    dispatch({ type: "alert", text: null });
    dispatch({ type: "saving", delta: 1 });
    try {
      const id = await send(read);
      if (!alive.current) return null;
      props.onChanged();
      return { id, read: await load() };
    } catch (failure) {
      if (!alive.current) return null;
      dispatch({ type: "alert", text: personalListErrorText(failure) });
      // A refused change is settled: the list shows the task as the core keeps it.
      if (isDefiniteRefusal(failure)) void load();
      return null;
    } finally {
      if (alive.current) dispatch({ type: "saving", delta: -1 });
    }
  };

  const change = (taskId: string, personal: PersonalChange) => run((read) => client.change(read, taskId, personal));

  /** Creates a task titled `title`; true once it is created, so the field may clear. */
  const capture = async (title: string): Promise<boolean> => {
    const done = await run((read) => client.create(read, { taskId: crypto.randomUUID(), title, projectId }));
    return done !== null;
  };

  const setStatus = async (task: SnapshotTask, status: string) => {
    const done = await change(task.id, { kind: "status", status });
    if (done) offer("undo", { taskId: task.id, operationId: done.id });
  };

  const undoStatus = async () => {
    const undo = latest.current.undo;
    if (undo === null) return;
    const done = await change(undo.taskId, { kind: "undoStatus", operationId: undo.operationId });
    if (done) offer("undo", null);
  };

  const remove = async (task: SnapshotTask) => {
    dispatch({ type: "menu", menu: null });
    const done = await change(task.id, { kind: "delete" });
    const entry = done?.read?.trash.find((e) => e.id === task.id && e.version === task.version + 1);
    if (entry) offer("restore", { taskId: task.id, batchId: entry.batchId });
  };

  const restore = async () => {
    const kept = latest.current.restore;
    if (kept === null) return;
    const done = await change(kept.taskId, { kind: "restore", batchId: kept.batchId });
    if (done) offer("restore", null);
  };

  const focusTimer = (task: SnapshotTask) => {
    dispatch({ type: "menu", menu: null });
    startFocusForTask({ id: task.id, title: task.title });
  };

  const tasks = state.read?.work.tasks;
  const rows = useMemo(() => (tasks ? unfinishedFirst(listedTasks(tasks, projectId)) : []), [tasks, projectId]);
  return {
    state,
    rows,
    actions: {
      capture,
      setStatus,
      undoStatus,
      remove,
      restore,
      focusTimer,
      openMenu: (task: SnapshotTask, x: number, y: number) => dispatch({ type: "menu", menu: { task, x, y } }),
      closeMenu: () => dispatch({ type: "menu", menu: null }),
      open: (task: SnapshotTask | null) => dispatch({ type: "open", task }),
      reload: () => void load(),
    },
  };
}
