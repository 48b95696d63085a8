// The trash panel's state: the snapshot last read, the days input, the chosen item with its
// deletion mode and whole-project confirmation, the busy flag and the last error and status.
// Every save runs through one kept-envelope registry under one key, so a retry of the same
// action repeats its operation id.
import { useCallback, useEffect, useReducer, useRef } from "preact/hooks";
import { useScreenFlags } from "../core/busy";
import { errorText } from "../core/errors";
import { asFailure } from "../core/failure";
import { newOperationStamp, PendingCommands } from "../core/pendingCommands";
import { useLiveRefresh } from "../core/useLiveRefresh";
import {
  DEFAULT_RECOVERY_DAYS,
  readTrash,
  sendTrash,
  type TargetType,
  type TrashAction,
  type TrashCommand,
  type TrashView,
} from "./trashClient";

const WRITE_KEY = "trash";
export const READ_FAILURE_TEXT = "无法读取数据，请重试。";
export const SAVED_TEXT =
  "操作已保存。恢复会重新检查归属和父子关系；已提升或转为独立的任务保留当前位置。下一步需重新选择。";

export interface TrashState {
  daysInput: string;
  view: TrashView | null;
  targetType: TargetType;
  selection: string;
  mode: string;
  confirmed: boolean;
  busy: boolean;
  error: string;
  status: string;
}

type TrashEvent =
  | { type: "view"; view: TrashView }
  | { type: "days"; text: string }
  | { type: "target"; targetType: TargetType }
  | { type: "select"; id: string }
  | { type: "mode"; mode: string }
  | { type: "confirm"; on: boolean }
  | { type: "start" }
  | { type: "saved" }
  | { type: "error"; text: string }
  | { type: "idle" };

export function trashReducer(state: TrashState, event: TrashEvent): TrashState {
  switch (event.type) {
    case "view":
      return { ...state, view: event.view, daysInput: String(event.view.snapshot.settings.recoveryDays) };
    case "days":
      return { ...state, daysInput: event.text };
    case "target":
      return {
        ...state,
        targetType: event.targetType,
        selection: "",
        mode: event.targetType === "task" ? "promote" : "detach",
        confirmed: false,
      };
    case "select":
      return { ...state, selection: event.id, confirmed: false };
    case "mode":
      return { ...state, mode: event.mode, confirmed: false };
    case "confirm":
      return { ...state, confirmed: event.on };
    case "start":
      return { ...state, busy: true, error: "", status: "" };
    case "saved":
      return { ...state, selection: "", confirmed: false, status: SAVED_TEXT };
    case "error":
      return { ...state, error: event.text };
    case "idle":
      return { ...state, busy: false };
  }
}

const INITIAL: TrashState = {
  daysInput: String(DEFAULT_RECOVERY_DAYS),
  view: null,
  targetType: "task",
  selection: "",
  mode: "promote",
  confirmed: false,
  busy: false,
  error: "",
  status: "",
};

/** The recovery days the input is compared with: the snapshot's, 30 while nothing is read. */
export function savedDays(state: TrashState): number {
  return state.view?.snapshot.settings.recoveryDays ?? DEFAULT_RECOVERY_DAYS;
}

export interface TrashPanelProps {
  /** Told after every successful save, so the host can read its day data again. */
  onChanged?(): void;
}

export function useTrashPanel(props: TrashPanelProps) {
  const [state, dispatch] = useReducer(trashReducer, INITIAL);
  const latest = useRef({ state, props });
  latest.current = { state, props };
  const alive = useRef(true);
  useEffect(() => () => void (alive.current = false), []);
  const pending = useRef(new PendingCommands<TrashCommand>());

  const apply = useCallback((view: TrashView) => {
    if (alive.current) dispatch({ type: "view", view });
  }, []);

  /** Reads and applies the snapshot; a failure shows its text unless `quiet`. */
  const reload = useCallback(
    async (quiet = false) => {
      try {
        apply(await readTrash());
      } catch (failure) {
        if (!quiet && alive.current) dispatch({ type: "error", text: asFailure(failure).text ?? READ_FAILURE_TEXT });
      }
    },
    [apply],
  );

  useEffect(() => {
    void reload();
  }, [reload]);

  const blocked = state.busy || state.confirmed || state.daysInput !== String(savedDays(state));
  useLiveRefresh(readTrash, apply, blocked, null);
  useScreenFlags({ screenBusy: state.busy });

  const save = async (action: TrashAction) => {
    const sameText = JSON.stringify(action);
    dispatch({ type: "start" });
    try {
      await pending.current.execute(
        WRITE_KEY,
        (kept) => JSON.stringify(kept.action) === sameText,
        () => ({ ...newOperationStamp(), action }),
        sendTrash,
      );
    } catch (failure) {
      if (!alive.current) return;
      dispatch({ type: "error", text: errorText(failure) });
      // A refusal of a second save leaves the first one's busy state alone.
      if (pending.current.isSaving(WRITE_KEY)) return;
      await reload(true);
      if (alive.current) dispatch({ type: "idle" });
      return;
    }
    await reload();
    latest.current.props.onChanged?.();
    if (!alive.current) return;
    dispatch({ type: "saved" });
    dispatch({ type: "idle" });
  };

  const saveDays = (days: number) => {
    const view = latest.current.state.view;
    if (view === null) return;
    void save({ type: "settings", recoveryDays: days, expectedVersion: view.snapshot.settings.version });
  };

  const deleteChosen = () => {
    const { view, targetType, selection, mode, confirmed } = latest.current.state;
    if (view === null || selection === "") return;
    const items = targetType === "task" ? view.snapshot.tasks : view.snapshot.projects;
    const item = items.find((entry) => entry.id === selection);
    if (item === undefined) return;
    void save({
      type: "delete",
      targetType,
      id: selection,
      expectedVersion: item.version,
      mode,
      confirmAll: confirmed,
      expectedTasks: view.snapshot.tasks.map((task): [string, number] => [task.id, task.version]),
    });
  };

  return {
    state,
    saveDays,
    deleteChosen,
    restore: (batchId: string) => void save({ type: "restore", batchId }),
    refresh: () => void reload(),
    changeDays: (text: string) => dispatch({ type: "days", text }),
    chooseTarget: (targetType: TargetType) => dispatch({ type: "target", targetType }),
    choose: (id: string) => dispatch({ type: "select", id }),
    chooseMode: (mode: string) => dispatch({ type: "mode", mode }),
    confirmAll: (on: boolean) => dispatch({ type: "confirm", on }),
  };
}

export type TrashModel = ReturnType<typeof useTrashPanel>;
