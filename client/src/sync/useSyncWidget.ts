// The sync widget's state: the last polled status and conflict list, and the detail dialog's
// open state, running resolution, pending request, last error and merge drafts. The pending
// request is the exact argument object of the last resolution that has not been confirmed; a
// retry sends that object again, so the core answers one that already landed as a replay.
import { useEffect, useReducer, useRef } from "preact/hooks";
import { useUnsavedInput } from "../core/closeGuard";
import { errorText } from "../core/errors";
import { startSyncPoll, type SyncSnapshot } from "../core/sync";
import {
  CONFIRM_TEXTS,
  conflictsOf,
  MERGE_INVALID_TEXT,
  dropsPending,
  parseMerged,
  prettyJson,
  rereadConflicts,
  sendResolution,
  type Decision,
  type EntityConflict,
  type ResolveRequest,
} from "./conflicts";

/** What the merge editor of one conflict holds once the user has edited or reloaded it. */
export interface MergeDraft {
  text: string;
  /** The conflict token the text was based on. */
  token: string;
}

export interface SyncWidgetState {
  snapshot: SyncSnapshot;
  open: boolean;
  busy: boolean;
  pending: ResolveRequest | null;
  error: string;
  /** By `operationId`; kept for the life of the widget. */
  drafts: ReadonlyMap<string, MergeDraft>;
}

type WidgetEvent =
  | { type: "polled"; snapshot: SyncSnapshot }
  | { type: "conflicts"; list: unknown[] }
  | { type: "toggle" }
  | { type: "close" }
  | { type: "edit"; operationId: string; text: string; token: string }
  | { type: "reload"; operationId: string; text: string; token: string }
  | { type: "refused"; text: string }
  | { type: "start"; request: ResolveRequest }
  | { type: "resolved" }
  | { type: "failed"; text: string };

/** No new decision while a resolution runs or an unconfirmed one waits for its retry. */
export function decisionsLocked(state: SyncWidgetState): boolean {
  return state.busy || state.pending !== null;
}

function withDraft(state: SyncWidgetState, operationId: string, draft: MergeDraft): SyncWidgetState {
  const drafts = new Map(state.drafts);
  drafts.set(operationId, draft);
  return { ...state, drafts };
}

export function widgetReducer(state: SyncWidgetState, event: WidgetEvent): SyncWidgetState {
  switch (event.type) {
    case "polled":
      return { ...state, snapshot: event.snapshot };
    case "conflicts":
      return { ...state, snapshot: { ...state.snapshot, conflicts: event.list } };
    case "toggle":
      return { ...state, open: !state.open };
    case "close":
      return { ...state, open: false };
    case "edit": {
      // The first edit fixes the token the draft answers to; later edits change the text only.
      const token = state.drafts.get(event.operationId)?.token ?? event.token;
      return withDraft(state, event.operationId, { text: event.text, token });
    }
    case "reload":
      return withDraft(state, event.operationId, { text: event.text, token: event.token });
    case "refused":
      return { ...state, error: event.text };
    case "start":
      return { ...state, busy: true, error: "", pending: event.request };
    case "resolved":
      return { ...state, busy: false, pending: null };
    case "failed":
      return {
        ...state,
        busy: false,
        error: event.text,
        pending: dropsPending(event.text) ? null : state.pending,
      };
  }
}

const INITIAL: SyncWidgetState = {
  snapshot: { status: {}, conflicts: [] },
  open: false,
  busy: false,
  pending: null,
  error: "",
  drafts: new Map(),
};

/** The text the merge editor of `conflict` shows: its draft, else its current local list. */
export function mergeText(state: SyncWidgetState, conflict: EntityConflict): string {
  return state.drafts.get(conflict.operationId)?.text ?? prettyJson(conflict.local);
}

/** A merge text typed for a conflict still listed, or a resolution waiting for its retry. */
export function holdsMergeInput(state: SyncWidgetState): boolean {
  if (state.pending !== null) return true;
  return conflictsOf(state.snapshot.conflicts).some((conflict) => {
    const draft = state.drafts.get(conflict.operationId);
    return draft !== undefined && draft.text !== prettyJson(conflict.local);
  });
}

/** Polls the sync state while mounted; `onRefresh` announces new sync progress to the page. */
export function useSyncWidget(onRefresh: () => void) {
  const [state, dispatch] = useReducer(widgetReducer, INITIAL);
  const latest = useRef(state);
  latest.current = state;
  const refresh = useRef(onRefresh);
  refresh.current = onRefresh;
  const alive = useRef(true);
  useUnsavedInput(holdsMergeInput(state));

  useEffect(() => {
    alive.current = true;
    const stop = startSyncPoll({
      onUpdate: (snapshot) => dispatch({ type: "polled", snapshot }),
      onRefresh: () => refresh.current(),
    });
    return () => {
      alive.current = false;
      stop();
    };
  }, []);

  // A failed re-read is silent: the next poll shows the current list.
  const reread = async () => {
    const list = await rereadConflicts();
    if (alive.current && list !== null) dispatch({ type: "conflicts", list });
  };

  const sending = useRef(false);
  const send = async (request: ResolveRequest) => {
    if (sending.current) return;
    sending.current = true;
    dispatch({ type: "start", request });
    try {
      await sendResolution(request);
    } catch (failure) {
      const text = errorText(failure);
      if (!alive.current) return;
      dispatch({ type: "failed", text });
      if (dropsPending(text)) void reread();
      return;
    } finally {
      sending.current = false;
    }
    if (!alive.current) return;
    dispatch({ type: "resolved" });
    void reread();
    refresh.current();
  };

  const decide = (conflict: EntityConflict, decision: Decision) => {
    const current = latest.current;
    if (sending.current || decisionsLocked(current)) return;
    let merged: unknown[] | null = null;
    let token = conflict.token;
    if (decision === "merge") {
      merged = parseMerged(mergeText(current, conflict));
      if (merged === null) {
        dispatch({ type: "refused", text: MERGE_INVALID_TEXT });
        return;
      }
      token = current.drafts.get(conflict.operationId)?.token ?? conflict.token;
    }
    if (!window.confirm(CONFIRM_TEXTS[decision])) return;
    // The core checks the merged elements; the page sends the list as it was typed.
    void send({
      operationId: conflict.operationId,
      resolutionId: crypto.randomUUID(),
      decision,
      token,
      merged: merged as ResolveRequest["merged"],
    });
  };

  return {
    state,
    toggle: () => dispatch({ type: "toggle" }),
    close: () => dispatch({ type: "close" }),
    decide,
    retry: () => {
      const { pending, busy } = latest.current;
      if (pending !== null && !busy) void send(pending);
    },
    editMerge: (conflict: EntityConflict, text: string) =>
      dispatch({ type: "edit", operationId: conflict.operationId, text, token: conflict.token }),
    reloadMerge: (conflict: EntityConflict) =>
      dispatch({
        type: "reload",
        operationId: conflict.operationId,
        text: prettyJson(conflict.local),
        token: conflict.token,
      }),
  };
}

export type SyncWidgetModel = ReturnType<typeof useSyncWidget>;
