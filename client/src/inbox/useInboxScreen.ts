// The inbox's state: one reducer for the list, the capture field and the task panel, the reads
// that fill it, and the actions of its controls. Its busy state comes from the shared store.
import { useCallback, useEffect, useReducer, useRef } from "preact/hooks";
import type { InboxScreenProps } from "../frame/screens";
import { useWindowFocus } from "../frame/useWindowFocus";
import { errorText } from "../core/errors";
import { dispatchPageEvent, listenPageEvent } from "../core/events";
import { defaultDeps, readInbox, type ClientDeps, type InboxItemView } from "../core/planning";
import { compareText } from "../lib/text";
import { InboxCaptureController } from "./inboxControllers";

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
  /** The planner is open on this text. */
  planner: string | null;
}

export type InboxAction =
  | { type: "read"; items: InboxItemView[] }
  | { type: "readFailed"; text: string }
  | { type: "order" }
  | { type: "captureText"; text: string }
  | { type: "captureError"; text: string | null }
  | { type: "captured" }
  | { type: "select"; item: InboxItemView | null }
  | { type: "planner"; text: string | null };

export const INITIAL_INBOX_STATE: InboxState = {
  items: [],
  loaded: false,
  readError: null,
  oldestFirst: false,
  captureText: "",
  captureError: null,
  selected: null,
  planner: null,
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
      return { ...state, selected: action.item };
    case "planner":
      return { ...state, planner: action.text };
  }
}

export interface InboxScreenModel {
  state: InboxState;
  shown: InboxItemView[];
  input: { current: HTMLInputElement | null };
  actions: {
    read(): void;
    toggleOrder(): void;
    setCaptureText(text: string): void;
    capture(): void;
    select(item: InboxItemView): void;
    closePanel(): void;
    /** The open panel scheduled its task on this day. */
    scheduled(date: string): void;
    /** Opens the planner on the typed text. */
    openPlanner(): void;
    closePlanner(): void;
    /** The planner applied or undid a plan: the list changed. */
    plannerApplied(): void;
    /** A task the planner created is to be opened in the task editor. */
    plannerOpenTask(taskId: string): void;
  };
}

export function useInboxScreen(props: InboxScreenOwnProps): InboxScreenModel {
  const deps = props.deps ?? defaultDeps;
  const controllers = useRef<{ capture: InboxCaptureController } | null>(null);
  if (controllers.current === null) {
    controllers.current = { capture: new InboxCaptureController(deps) };
  }
  const ctl = controllers.current;
  const [state, dispatch] = useReducer(inboxReducer, INITIAL_INBOX_STATE);
  const input = useRef<HTMLInputElement>(null);

  const sequence = useRef(0);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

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

  // The panel has scheduled its task: it leaves the inbox, which shows the day it went to.
  const scheduled = (date: string) => {
    dispatch({ type: "select", item: null });
    read();
    props.onScheduled(date);
  };

  return {
    state,
    shown: sortInbox(state.items, !state.oldestFirst),
    input,
    actions: {
      read,
      toggleOrder: () => dispatch({ type: "order" }),
      setCaptureText: (text) => dispatch({ type: "captureText", text }),
      capture,
      select: (item) => dispatch({ type: "select", item }),
      closePanel: () => dispatch({ type: "select", item: null }),
      scheduled,
      openPlanner: () => dispatch({ type: "planner", text: state.captureText }),
      closePlanner: () => dispatch({ type: "planner", text: null }),
      plannerApplied: read,
      plannerOpenTask: (taskId) => {
        dispatch({ type: "planner", text: null });
        dispatchPageEvent("tavrin-work-task", taskId);
      },
    },
  };
}
