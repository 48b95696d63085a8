// The sync widget's state: the last polled status and conflict list, and the detail dialog's
// open state, running resolution, pending requests, failure texts and merge drafts. A pending
// request is the exact argument object of a conflict's resolution whose outcome is unknown; a
// retry sends that object again, so the core answers one that already landed as a replay. A
// definite refusal drops it: no resend could change the answer.
import { useEffect, useReducer, useRef } from "preact/hooks";
import { useUnsavedInput } from "../core/closeGuard";
import { errorText } from "../core/errors";
import { startSyncPoll, type SyncSnapshot } from "../core/sync";
import {
  CONFIRM_TEXTS,
  conflictsOf,
  MERGE_INVALID_TEXT,
  parseMerged,
  prettyJson,
  rereadConflicts,
  sendResolution,
  type Decision,
  type EntityConflict,
  type ResolveRequest,
} from "./conflicts";
import { isUnknownResolutionOutcome } from "./resolutionOutcome";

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
  /** By `operationId`: the request of each conflict whose outcome is unknown. */
  pending: ReadonlyMap<string, ResolveRequest>;
  /** By `operationId`: the text of the conflict's last failed or refused request. */
  errors: ReadonlyMap<string, string>;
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
  | { type: "refused"; operationId: string; text: string }
  | { type: "start"; request: ResolveRequest }
  | { type: "resolved"; operationId: string }
  | { type: "failed"; operationId: string; text: string; unknown: boolean };

/**
 * No new decision on a conflict while a resolution runs or while the conflict's own request of
 * unknown outcome waits for its retry; the other conflicts stay open to decisions.
 */
export function decisionsLocked(state: SyncWidgetState, operationId: string): boolean {
  return state.busy || state.pending.has(operationId);
}

function withEntry<T>(map: ReadonlyMap<string, T>, key: string, value: T | undefined): ReadonlyMap<string, T> {
  const next = new Map(map);
  if (value === undefined) {
    next.delete(key);
  } else {
    next.set(key, value);
  }
  return next;
}

function withDraft(state: SyncWidgetState, operationId: string, draft: MergeDraft): SyncWidgetState {
  return { ...state, drafts: withEntry(state.drafts, operationId, draft) };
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
      return { ...state, errors: withEntry(state.errors, event.operationId, event.text) };
    case "start": {
      const { operationId } = event.request;
      return {
        ...state,
        busy: true,
        errors: withEntry(state.errors, operationId, undefined),
        pending: withEntry(state.pending, operationId, event.request),
      };
    }
    case "resolved":
      return { ...state, busy: false, pending: withEntry(state.pending, event.operationId, undefined) };
    case "failed":
      return {
        ...state,
        busy: false,
        errors: withEntry(state.errors, event.operationId, event.text),
        pending: event.unknown ? state.pending : withEntry(state.pending, event.operationId, undefined),
      };
  }
}

const INITIAL: SyncWidgetState = {
  snapshot: { status: {}, conflicts: [] },
  open: false,
  busy: false,
  pending: new Map(),
  errors: new Map(),
  drafts: new Map(),
};

/** The text the merge editor of `conflict` shows: its draft, else its current local list. */
export function mergeText(state: SyncWidgetState, conflict: EntityConflict): string {
  return state.drafts.get(conflict.operationId)?.text ?? prettyJson(conflict.local);
}

/** A merge text typed for a conflict still listed, or a resolution waiting for its retry. */
export function holdsMergeInput(state: SyncWidgetState): boolean {
  if (state.pending.size > 0) return true;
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
    const { operationId } = request;
    dispatch({ type: "start", request });
    try {
      await sendResolution(request);
    } catch (failure) {
      if (!alive.current) return;
      const unknown = isUnknownResolutionOutcome(failure);
      dispatch({ type: "failed", operationId, text: errorText(failure), unknown });
      if (!unknown) void reread();
      return;
    } finally {
      sending.current = false;
    }
    if (!alive.current) return;
    dispatch({ type: "resolved", operationId });
    void reread();
    refresh.current();
  };

  const decide = (conflict: EntityConflict, decision: Decision) => {
    const current = latest.current;
    if (sending.current || decisionsLocked(current, conflict.operationId)) return;
    let merged: unknown[] | null = null;
    let token = conflict.token;
    if (decision === "merge") {
      merged = parseMerged(mergeText(current, conflict));
      if (merged === null) {
        dispatch({ type: "refused", operationId: conflict.operationId, text: MERGE_INVALID_TEXT });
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
    retry: (operationId: string) => {
      const { pending, busy } = latest.current;
      const request = pending.get(operationId);
      if (request !== undefined && !busy) void send(request);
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
