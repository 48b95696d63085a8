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
import { defaultCompletionDeps, InboxCompletion, type CompletionDeps, type SubtaskConsent } from "./inboxCompletion";

export const EMPTY_INBOX_TEXT = "暂无未安排的独立任务。";

export interface InboxScreenOwnProps extends InboxScreenProps {
  deps?: ClientDeps;
  /** The workspace client and sends that complete and reopen tasks. */
  completionDeps?: CompletionDeps;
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
  captureError: string | null;
  /** The task whose panel is open. */
  selected: InboxItemView | null;
  /** The planner is open on this text. */
  planner: string | null;
  /**
   * Tasks completed here, each with its version after the completion: they stay listed, marked
   * completed, until the list is read again.
   */
  completed: Record<string, number>;
  /** The task whose completion or reopening is under way. */
  changing: string | null;
  statusError: string | null;
  /** The completion waiting for consent to complete the unfinished subtasks too. */
  consent: { item: InboxItemView; consent: SubtaskConsent } | null;
}

export type InboxAction =
  | { type: "read"; items: InboxItemView[] }
  | { type: "readFailed"; text: string }
  | { type: "order" }
  | { type: "captureError"; text: string | null }
  | { type: "select"; item: InboxItemView | null }
  | { type: "planner"; text: string | null }
  | { type: "changing"; taskId: string | null }
  | { type: "statusError"; text: string | null }
  | { type: "consent"; consent: InboxState["consent"] }
  | { type: "completed"; taskId: string; version: number }
  | { type: "reopened"; taskId: string };

export const INITIAL_INBOX_STATE: InboxState = {
  items: [],
  loaded: false,
  readError: null,
  oldestFirst: false,
  captureError: null,
  selected: null,
  planner: null,
  completed: {},
  changing: null,
  statusError: null,
  consent: null,
};

export function inboxReducer(state: InboxState, action: InboxAction): InboxState {
  switch (action.type) {
    case "read":
      return { ...state, items: action.items, readError: null, loaded: true, completed: {} };
    case "readFailed":
      return { ...state, readError: action.text, loaded: true };
    case "order":
      return { ...state, oldestFirst: !state.oldestFirst };
    case "captureError":
      return { ...state, captureError: action.text };
    case "select":
      return { ...state, selected: action.item };
    case "planner":
      return { ...state, planner: action.text };
    case "changing":
      return { ...state, changing: action.taskId };
    case "statusError":
      return { ...state, statusError: action.text };
    case "consent":
      return { ...state, consent: action.consent };
    case "completed":
      return { ...state, completed: { ...state.completed, [action.taskId]: action.version } };
    case "reopened": {
      const { [action.taskId]: _reopened, ...completed } = state.completed;
      return { ...state, completed };
    }
  }
}

export interface InboxScreenModel {
  state: InboxState;
  shown: InboxItemView[];
  input: { current: HTMLInputElement | null };
  actions: {
    read(): void;
    toggleOrder(): void;
    /** Captures `text`; true once it is in the inbox, so the field may clear. */
    capture(text: string): Promise<boolean>;
    select(item: InboxItemView): void;
    closePanel(): void;
    /** The open panel scheduled its task on this day. */
    scheduled(date: string): void;
    /** Opens the planner on the typed text. */
    openPlanner(text: string): void;
    closePlanner(): void;
    /** The planner applied or undid a plan: the list changed. */
    plannerApplied(): void;
    /** A task the planner created is to be opened in the task editor. */
    plannerOpenTask(taskId: string): void;
    /** Completes the row's task, or asks first when unfinished subtasks would go along. */
    complete(item: InboxItemView): void;
    confirmSubtasks(): void;
    cancelSubtasks(): void;
    /** Reopens a task completed here. */
    reopen(item: InboxItemView): void;
  };
}

export function useInboxScreen(props: InboxScreenOwnProps): InboxScreenModel {
  const deps = props.deps ?? defaultDeps;
  const controllers = useRef<{ capture: InboxCaptureController; completion: InboxCompletion } | null>(null);
  if (controllers.current === null) {
    controllers.current = {
      capture: new InboxCaptureController(deps),
      completion: new InboxCompletion(props.completionDeps ?? defaultCompletionDeps),
    };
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

  const capture = (text: string): Promise<boolean> => {
    dispatch({ type: "captureError", text: null });
    return ctl.capture.capture(text).then(
      () => {
        if (!alive.current) return false;
        read();
        return true;
      },
      (failure) => {
        if (alive.current) dispatch({ type: "captureError", text: errorText(failure) });
        return false;
      },
    );
  };

  // The panel has scheduled its task: it leaves the inbox, which shows the day it went to.
  const scheduled = (date: string) => {
    dispatch({ type: "select", item: null });
    read();
    props.onScheduled(date);
  };

  /** Runs one status step of a row; a failure shows in the error line and the row stays as it was. */
  const change = (taskId: string, step: () => Promise<boolean>) => {
    if (state.changing !== null) return;
    dispatch({ type: "statusError", text: null });
    dispatch({ type: "changing", taskId });
    step().then(
      (wrote) => {
        if (!alive.current) return;
        dispatch({ type: "changing", taskId: null });
        if (wrote) dispatchPageEvent("tavrin-lan-sync");
      },
      (failure) => {
        if (!alive.current) return;
        dispatch({ type: "changing", taskId: null });
        dispatch({ type: "statusError", text: errorText(failure) });
      },
    );
  };

  const complete = (item: InboxItemView) =>
    change(item.taskId, async () => {
      const outcome = await ctl.completion.complete(item);
      if ("consent" in outcome) {
        if (alive.current) dispatch({ type: "consent", consent: { item, consent: outcome.consent } });
        return false;
      }
      if (alive.current) dispatch({ type: "completed", taskId: item.taskId, version: outcome.version });
      return true;
    });

  const confirmSubtasks = () => {
    const pending = state.consent;
    if (pending === null) return;
    change(pending.item.taskId, async () => {
      const version = await ctl.completion.completeWithSubtasks(pending.item, pending.consent);
      if (alive.current) {
        dispatch({ type: "consent", consent: null });
        dispatch({ type: "completed", taskId: pending.item.taskId, version });
      }
      return true;
    });
  };

  const reopen = (item: InboxItemView) => {
    const version = state.completed[item.taskId];
    if (version === undefined) return;
    change(item.taskId, async () => {
      await ctl.completion.reopen({ taskId: item.taskId, version });
      if (alive.current) {
        dispatch({ type: "reopened", taskId: item.taskId });
        read();
      }
      return true;
    });
  };

  return {
    state,
    shown: sortInbox(state.items, !state.oldestFirst),
    input,
    actions: {
      read,
      toggleOrder: () => dispatch({ type: "order" }),
      capture,
      select: (item) => dispatch({ type: "select", item }),
      closePanel: () => dispatch({ type: "select", item: null }),
      scheduled,
      openPlanner: (text) => dispatch({ type: "planner", text }),
      closePlanner: () => dispatch({ type: "planner", text: null }),
      plannerApplied: read,
      plannerOpenTask: (taskId) => {
        dispatch({ type: "planner", text: null });
        dispatchPageEvent("tavrin-work-task", taskId);
      },
      complete,
      confirmSubtasks,
      cancelSubtasks: () => dispatch({ type: "consent", consent: null }),
      reopen,
    },
  };
}
