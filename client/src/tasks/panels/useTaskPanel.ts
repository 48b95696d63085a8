// The state of one task panel: one reducer over the record, the edited values, the pending values
// of an unconfirmed save and the save's progress, with the autosave discipline around it. Text
// saves 500 ms after the last change, a choice at once; nothing saves before the record is loaded,
// while a save runs, while an error is shown or while an input method composes. A failed save
// keeps its values and the next save sends them again before any newer edits.
import { useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef } from "preact/hooks";
import type { PlanItemView } from "../../core/commands";
import { clearScreenFlags, setScreenFlags } from "../../core/busy";
import { registerCloseFlush } from "../../core/closeGuard";
import { errorText } from "../../core/errors";
import { asFailure } from "../../core/failure";
import type { TaskDetailsRow } from "../../core/generated/commandTypes";
import { readTaskDetails } from "../detailsClient";
import { sameValues, panelValuesOf, type PanelKind, type PanelValues } from "./panelValues";
import { STALE_RECORD_TEXT, type SaveCommit, type Saver } from "./savers";

export const AUTOSAVE_DELAY_MS = 500;
export const READING_TEXT = "正在读取任务详情…";
export const SAVING_FOOTER = "正在保存…";
export const FAILED_FOOTER = "保存未完成，修改已保留";
export const WAITING_FOOTER = "等待自动保存…";

const EMPTY_VALUES: PanelValues = {
  title: "",
  subtitle: "",
  blocks: [],
  criteria: "",
  important: false,
  deadline: "",
  estimate: "",
  date: "",
};

export interface PanelState {
  loading: boolean;
  record: TaskDetailsRow | null;
  item: PlanItemView | null;
  readError: string | null;
  values: PanelValues;
  /** The values the stored task holds, as far as this panel knows. */
  saved: PanelValues;
  /** The values of a save that was sent and not confirmed; the next save sends them again. */
  pending: PanelValues | null;
  saving: boolean;
  scheduling: boolean;
  scheduleFailed: boolean;
  error: string | null;
  /** "refused": the page refused before sending, and the next edit clears it. */
  errorKind: "refused" | "failed" | null;
  composing: boolean;
  /** Bumped when the values are set from a record, so the description editor fills anew. */
  resetKey: number;
}

export type PanelAction =
  | { type: "reading" }
  | { type: "read"; record: TaskDetailsRow; item: PlanItemView | null; values: PanelValues }
  | { type: "readFailed"; text: string; record?: TaskDetailsRow; item?: PlanItemView | null }
  | { type: "edit"; patch: Partial<PanelValues> }
  | { type: "composing"; on: boolean }
  | { type: "saveStarted"; values: PanelValues }
  | { type: "commit"; update: SaveCommit }
  | { type: "saved"; values: PanelValues }
  | { type: "saveFailed"; text: string; kind: "refused" | "failed"; values: PanelValues }
  | { type: "clearError" };

export function initialPanelState(item: PlanItemView | null): PanelState {
  return {
    loading: true,
    record: null,
    item,
    readError: null,
    values: EMPTY_VALUES,
    saved: EMPTY_VALUES,
    pending: null,
    saving: false,
    scheduling: false,
    scheduleFailed: false,
    error: null,
    errorKind: null,
    composing: false,
    resetKey: 0,
  };
}

export function panelReducer(state: PanelState, action: PanelAction): PanelState {
  switch (action.type) {
    case "reading":
      return { ...state, loading: true, readError: null, error: null, errorKind: null };
    case "read":
      return {
        ...state,
        loading: false,
        record: action.record,
        item: action.item,
        readError: null,
        values: action.values,
        saved: action.values,
        pending: null,
        saving: false,
        scheduling: false,
        scheduleFailed: false,
        error: null,
        errorKind: null,
        composing: false,
        resetKey: state.resetKey + 1,
      };
    case "readFailed":
      return {
        ...state,
        loading: false,
        readError: action.text,
        record: action.record ?? null,
        item: action.item === undefined ? state.item : action.item,
      };
    case "edit": {
      const values = { ...state.values, ...action.patch };
      const cleared = state.errorKind === "refused" ? { error: null, errorKind: null } : {};
      return { ...state, values, ...cleared };
    }
    case "composing":
      return { ...state, composing: action.on };
    case "saveStarted":
      return { ...state, saving: true, error: null, errorKind: null };
    case "commit": {
      const { record, item, scheduling, scheduleFailed } = action.update;
      return {
        ...state,
        record: record ?? state.record,
        item: item ?? state.item,
        scheduling: scheduling ?? state.scheduling,
        scheduleFailed: scheduleFailed ?? state.scheduleFailed,
      };
    }
    case "saved":
      return { ...state, saving: false, saved: action.values, pending: null };
    case "saveFailed":
      return {
        ...state,
        saving: false,
        error: action.text,
        errorKind: action.kind,
        // A refusal sent nothing: there is no operation to repeat.
        pending: action.kind === "failed" ? action.values : state.pending,
      };
    case "clearError":
      return { ...state, error: null, errorKind: null };
  }
}

/** Unsaved: values of an unconfirmed save are kept, or the values differ from the stored ones. */
export function hasUnsaved(state: PanelState): boolean {
  return state.pending !== null || !sameValues(state.values, state.saved);
}

/** The footer line, or null when there is nothing to say. */
export function footerText(state: PanelState): string | null {
  if (state.saving) return SAVING_FOOTER;
  if (state.errorKind === "failed") return FAILED_FOOTER;
  if (state.record !== null && hasUnsaved(state)) return WAITING_FOOTER;
  return null;
}

export interface PanelOptions {
  kind: PanelKind;
  taskId: string;
  /** The day task editor's plan item. */
  item?: PlanItemView | null;
  saver: Saver;
  /** Reads the plan item again for a reload (the day task editor); null when it is gone. */
  reloadItem?(item: PlanItemView): Promise<PlanItemView | null>;
  /** Forgets the kept commands of the task, as a reload drops the edits. */
  discardPending(taskId: string): void;
  /** The row's version as its list shows it (the project task panel reads again when it moves). */
  rowVersion?: number;
  onClose(): void;
}

export interface PanelModel {
  state: PanelState;
  unsaved: boolean;
  footer: string | null;
  /**
   * Fields are locked: no record yet, or a scheduling under way or failed and pending. A save in
   * flight does not lock them: what is typed meanwhile goes with the next save.
   */
  locked: boolean;
  actions: {
    type(patch: Partial<PanelValues>): void;
    choose(patch: Partial<PanelValues>): void;
    composing(on: boolean): void;
    saveNow(): void;
    retry(): void;
    reload(): void;
    flush(): Promise<boolean>;
    close(): void;
    showError(text: string): void;
  };
}

let nextOwner = 1;

export function useTaskPanel(options: PanelOptions): PanelModel {
  const [state, dispatch] = useReducer(panelReducer, options.item ?? null, initialPanelState);
  // The newest state for the asynchronous steps, kept in step with every dispatch.
  const current = useRef(state);
  const act = useCallback((action: PanelAction) => {
    current.current = panelReducer(current.current, action);
    dispatch(action);
  }, []);
  const latest = useRef(options);
  latest.current = options;
  const alive = useRef(true);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const running = useRef<Promise<boolean> | null>(null);
  const readSequence = useRef(0);
  const owner = useMemo(() => `task-panel-${nextOwner++}`, []);

  const reportFlags = useCallback(() => {
    const now = current.current;
    setScreenFlags(owner, { taskPanelBusy: now.saving || now.scheduling, taskPanelEdited: hasUnsaved(now) });
  }, [owner]);

  const stopTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  const read = useCallback(async () => {
    readSequence.current += 1;
    const mine = readSequence.current;
    stopTimer();
    act({ type: "reading" });
    const opts = latest.current;
    try {
      let item = current.current.item;
      const again = readSequence.current > 1;
      if (item !== null && opts.reloadItem && again) {
        item = await opts.reloadItem(item);
        if (item === null) throw new Error(STALE_RECORD_TEXT);
      }
      const record = await readTaskDetails(opts.taskId);
      if (!alive.current || mine !== readSequence.current) return;
      if (item !== null && record.version !== item.version) {
        act({ type: "readFailed", text: STALE_RECORD_TEXT, item });
        return;
      }
      act({ type: "read", record, item, values: panelValuesOf(record, item?.executionDate ?? "") });
    } catch (failure) {
      if (alive.current && mine === readSequence.current) act({ type: "readFailed", text: errorText(failure) });
    }
  }, [act]);

  const save = useCallback((): Promise<boolean> => {
    if (running.current) return running.current;
    const now = current.current;
    if (now.record === null || now.loading || now.readError !== null) return Promise.resolve(false);
    if (!hasUnsaved(now)) return Promise.resolve(true);
    stopTimer();
    const values = now.pending ?? now.values;
    act({ type: "saveStarted", values });
    reportFlags();
    const run = (async () => {
      let after: (() => void) | undefined;
      try {
        const result = await latest.current.saver(values, {
          record: now.record!,
          item: now.item,
          editedSince: () => !sameValues(current.current.values, values),
          commit: (update) => act({ type: "commit", update }),
        });
        act({ type: "saved", values: result.saved });
        after = result.after;
        return true;
      } catch (failure) {
        const kind = asFailure(failure).origin === "page" ? "refused" : "failed";
        act({ type: "saveFailed", text: errorText(failure), kind, values });
        return false;
      } finally {
        running.current = null;
        reportFlags();
        if (alive.current) after?.();
      }
    })();
    running.current = run;
    return run;
  }, [act, reportFlags]);

  const canAutosave = () => {
    const now = current.current;
    return now.record !== null && !now.loading && now.readError === null && !now.saving && now.error === null && !now.composing && running.current === null;
  };

  const requestSave = useCallback(
    (delay: number) => {
      stopTimer();
      if (!canAutosave()) return;
      if (delay === 0) {
        void save().then((ok) => ok && followUp());
        return;
      }
      timer.current = setTimeout(() => {
        timer.current = null;
        if (canAutosave()) void save().then((ok) => ok && followUp());
      }, delay);
    },
    [save],
  );

  // Edits made while a save ran wait for it, then save on the usual delay.
  const followUp = () => {
    if (alive.current && hasUnsaved(current.current)) requestSave(AUTOSAVE_DELAY_MS);
  };

  const flush = useCallback(async (): Promise<boolean> => {
    stopTimer();
    for (let round = 0; round < 10; round += 1) {
      if (running.current) {
        if (!(await running.current)) return false;
        continue;
      }
      const now = current.current;
      if (now.record === null || !hasUnsaved(now)) return true;
      if (now.error !== null) act({ type: "clearError" });
      if (!(await save())) return false;
    }
    return !hasUnsaved(current.current);
  }, [act, save]);

  useEffect(() => {
    alive.current = true;
    void read();
    const unregister = registerCloseFlush(() => flush());
    return () => {
      alive.current = false;
      stopTimer();
      unregister();
      clearScreenFlags(owner);
    };
  }, [read, flush, owner]);

  useLayoutEffect(reportFlags, [state, reportFlags]);

  // The project task panel reads again when its row moved on elsewhere and nothing is unsaved.
  const rowVersion = options.rowVersion;
  useEffect(() => {
    const now = current.current;
    if (rowVersion === undefined || now.record === null || now.loading) return;
    if (rowVersion !== now.record.version && !hasUnsaved(now) && !now.saving) void read();
  }, [rowVersion, read]);

  const unsaved = hasUnsaved(state);
  const locked = state.record === null || state.loading || state.readError !== null || state.scheduling || state.scheduleFailed;

  return {
    state,
    unsaved,
    footer: footerText(state),
    locked,
    actions: {
      type: (patch) => {
        act({ type: "edit", patch });
        requestSave(AUTOSAVE_DELAY_MS);
      },
      choose: (patch) => {
        act({ type: "edit", patch });
        requestSave(0);
      },
      composing: (on) => {
        act({ type: "composing", on });
        if (on) stopTimer();
        else requestSave(AUTOSAVE_DELAY_MS);
      },
      saveNow: () => requestSave(0),
      retry: () => {
        act({ type: "clearError" });
        requestSave(0);
      },
      reload: () => {
        latest.current.discardPending(latest.current.taskId);
        void read();
      },
      flush,
      close: () => {
        void flush().then((ok) => {
          if (ok && alive.current) latest.current.onClose();
        });
      },
      showError: (text) => act({ type: "saveFailed", text, kind: "refused", values: current.current.values }),
    },
  };
}
