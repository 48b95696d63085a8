// The inbox's state: one reducer for the list, the capture field and the task panel, the reads
// that fill it, and the actions of its controls. Its busy state comes from the shared store.
import { useCallback, useEffect, useReducer, useRef } from "preact/hooks";
import type { InboxScreenProps } from "../frame/screens";
import { useWindowFocus } from "../frame/useWindowFocus";
import { isInFlight, useBusy } from "../core/busy";
import { errorText } from "../core/errors";
import { listenPageEvent } from "../core/events";
import { defaultDeps, readInbox, type ClientDeps, type InboxItemView } from "../core/planning";
import { compareText } from "../lib/text";
import { InboxCaptureController, ScheduleController } from "./inboxControllers";

export const EMPTY_INBOX_TEXT = "暂无未安排的独立任务。";

export interface InboxScreenOwnProps extends InboxScreenProps {
  deps?: ClientDeps;
}

/** Oldest first by creation time, then by task id; reversed for newest first. */
export function sortInbox(items: readonly InboxItemView[], newestFirst: boolean): InboxItemView[] {
  const sorted = [...items].sort((a, b) => compareText(a.createdAt, b.createdAt) || compareText(a.taskId, b.taskId));
  return newestFirst ? sorted.reverse() : sorted;
}

export interface InboxState {
  items: InboxItemView[];
  loaded: boolean;
  readError: string | null;
  oldestFirst: boolean;
  captureText: string;
  captureError: string | null;
  /** The task whose panel is open. */
  selected: InboxItemView | null;
  /** The panel's day field and its failure. */
  panelDate: string;
  panelError: string | null;
}

export type InboxAction =
  | { type: "read"; items: InboxItemView[] }
  | { type: "readFailed"; text: string }
  | { type: "order" }
  | { type: "captureText"; text: string }
  | { type: "captureError"; text: string | null }
  | { type: "captured" }
  | { type: "select"; item: InboxItemView | null }
  | { type: "panelDate"; date: string }
  | { type: "panelError"; text: string | null };

export const INITIAL_INBOX_STATE: InboxState = {
  items: [],
  loaded: false,
  readError: null,
  oldestFirst: false,
  captureText: "",
  captureError: null,
  selected: null,
  panelDate: "",
  panelError: null,
};

export function inboxReducer(state: InboxState, action: InboxAction): InboxState {
  switch (action.type) {
    case "read":
      return { ...state, items: action.items, readError: null, loaded: true };
    case "readFailed":
      return { ...state, readError: action.text, loaded: true };
    case "order":
      return { ...state, oldestFirst: !state.oldestFirst };
    case "captureText":
      return { ...state, captureText: action.text };
    case "captureError":
      return { ...state, captureError: action.text };
    case "captured":
      return { ...state, captureText: "" };
    case "select":
      // Opening another task starts the panel afresh; the same task keeps what was typed.
      if (action.item !== null && state.selected?.taskId === action.item.taskId) return { ...state, selected: action.item };
      return { ...state, selected: action.item, panelDate: "", panelError: null };
    case "panelDate":
      return { ...state, panelDate: action.date };
    case "panelError":
      return { ...state, panelError: action.text };
  }
}

export interface InboxScreenModel {
  state: InboxState;
  shown: InboxItemView[];
  panelSaving: boolean;
  input: { current: HTMLInputElement | null };
  actions: {
    read(): void;
    toggleOrder(): void;
    setCaptureText(text: string): void;
    capture(): void;
    select(item: InboxItemView): void;
    closePanel(): void;
    setPanelDate(date: string): void;
    schedule(): void;
  };
}

export function useInboxScreen(props: InboxScreenOwnProps): InboxScreenModel {
  const deps = props.deps ?? defaultDeps;
  const controllers = useRef<{ capture: InboxCaptureController; schedule: ScheduleController } | null>(null);
  if (controllers.current === null) {
    controllers.current = { capture: new InboxCaptureController(deps), schedule: new ScheduleController(deps) };
  }
  const ctl = controllers.current;
  const [state, dispatch] = useReducer(inboxReducer, INITIAL_INBOX_STATE);
  const input = useRef<HTMLInputElement>(null);
  const panelSaving = useBusy((busy) => isInFlight(busy, "schedule_task"));

  const sequence = useRef(0);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  // The panel a scheduling answer belongs to: an answer for a closed panel changes nothing.
  const openPanel = useRef<InboxItemView | null>(null);
  openPanel.current = state.selected;

  const read = useCallback(() => {
    sequence.current += 1;
    const mine = sequence.current;
    readInbox().then(
      (items) => {
        if (alive.current && mine === sequence.current) dispatch({ type: "read", items });
      },
      (failure) => {
        if (alive.current && mine === sequence.current) dispatch({ type: "readFailed", text: errorText(failure) });
      },
    );
  }, []);

  useEffect(read, [read]);
  useWindowFocus(read);
  useEffect(() => listenPageEvent("tavrin-task-editor-closed", read), [read]);

  const firstFocus = useRef(true);
  useEffect(() => {
    if (firstFocus.current) {
      firstFocus.current = false;
      return;
    }
    input.current?.focus();
  }, [props.focusCounter]);

  const capture = () => {
    dispatch({ type: "captureError", text: null });
    ctl.capture.capture(state.captureText).then(
      () => {
        if (!alive.current) return;
        dispatch({ type: "captured" });
        read();
      },
      (failure) => {
        if (alive.current) dispatch({ type: "captureError", text: errorText(failure) });
      },
    );
  };

  const schedule = () => {
    const item = state.selected;
    if (item === null) return;
    const date = state.panelDate;
    dispatch({ type: "panelError", text: null });
    ctl.schedule.schedule(item, date).then(
      () => {
        if (!alive.current || openPanel.current !== item) return;
        openPanel.current = null;
        dispatch({ type: "select", item: null });
        read();
        props.onScheduled(date);
      },
      (failure) => {
        if (alive.current && openPanel.current === item) dispatch({ type: "panelError", text: errorText(failure) });
      },
    );
  };

  return {
    state,
    shown: sortInbox(state.items, !state.oldestFirst),
    panelSaving,
    input,
    actions: {
      read,
      toggleOrder: () => dispatch({ type: "order" }),
      setCaptureText: (text) => dispatch({ type: "captureText", text }),
      capture,
      select: (item) => dispatch({ type: "select", item }),
      closePanel: () => {
        openPanel.current = null;
        dispatch({ type: "select", item: null });
      },
      setPanelDate: (date) => dispatch({ type: "panelDate", date }),
      schedule,
    },
  };
}
