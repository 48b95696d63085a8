// The review screen's state: the snapshot last read, the alert, the saving flag with its
// one-send guard, the stale-days input, the review open in the editor with its dirty flag, and
// the initial review id already handled. Envelopes are kept per action text, in one registry
// for every showing of the screen, so retrying an unchanged action repeats its operation id.
import { useCallback, useEffect, useReducer, useRef } from "preact/hooks";
import { useUnsavedInput } from "../core/closeGuard";
import { errorText } from "../core/errors";
import { dispatchPageEvent } from "../core/events";
import { newOperationStamp, PendingCommands } from "../core/pendingCommands";
import { useLiveRefresh } from "../core/useLiveRefresh";
import {
  DEFAULT_STALE_DAYS,
  newReview,
  readReviews,
  saveAction,
  sendReview,
  staleDaysValue,
  type ReviewAction,
  type ReviewCommand,
  type ReviewView,
  type WeeklyReview,
} from "./reviewClient";

export const MISSING_REVIEW_TEXT = "这份回顾不存在或已移入回收站";
export const DISCARD_EDIT_TEXT = "放弃未保存的回顾修改？";
export const DISCARD_OPEN_TEXT = "当前回顾尚未保存，放弃这些修改？";

const pending = new PendingCommands<ReviewCommand>();

export interface ReviewState {
  view: ReviewView | null;
  alert: string;
  saving: boolean;
  staleInput: string;
  editor: WeeklyReview | null;
  dirty: boolean;
  handledId: string | null;
}

type ReviewEvent =
  | { type: "view"; view: ReviewView }
  | { type: "alert"; text: string }
  | { type: "saving"; on: boolean }
  | { type: "stale"; text: string }
  | { type: "open"; review: WeeklyReview }
  | { type: "edit"; change: Partial<WeeklyReview> }
  | { type: "close" }
  | { type: "handled"; id: string };

export function reviewReducer(state: ReviewState, event: ReviewEvent): ReviewState {
  switch (event.type) {
    case "view":
      // An open editor keeps what it was opened with.
      return { ...state, view: event.view, staleInput: String(event.view.snapshot.settings.staleDays) };
    case "alert":
      return { ...state, alert: event.text };
    case "saving":
      return { ...state, saving: event.on };
    case "stale":
      return { ...state, staleInput: event.text };
    case "open":
      return { ...state, editor: event.review, dirty: false, alert: "" };
    case "edit":
      return state.editor === null ? state : { ...state, editor: { ...state.editor, ...event.change }, dirty: true };
    case "close":
      return { ...state, editor: null, dirty: false };
    case "handled":
      return { ...state, handledId: event.id };
  }
}

const INITIAL: ReviewState = {
  view: null,
  alert: "",
  saving: false,
  staleInput: String(DEFAULT_STALE_DAYS),
  editor: null,
  dirty: false,
  handledId: null,
};

export interface ReviewScreenProps {
  /** A review to open once the snapshot is there, as handed over by the frame. */
  initialReviewId?: string | null;
  /** Told whether the screen is busy (saving or with unsaved edits), and false when it leaves. */
  onBusy?(busy: boolean): void;
}

export function useReviewScreen(props: ReviewScreenProps) {
  const [state, dispatch] = useReducer(reviewReducer, INITIAL);
  const latest = useRef({ state, props });
  latest.current = { state, props };
  const alive = useRef(true);
  useEffect(() => () => void (alive.current = false), []);
  const sending = useRef(false);

  const apply = useCallback((view: ReviewView) => {
    if (alive.current) dispatch({ type: "view", view });
  }, []);

  const reload = useCallback(async () => {
    try {
      apply(await readReviews());
    } catch (failure) {
      if (alive.current) dispatch({ type: "alert", text: errorText(failure) });
    }
  }, [apply]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const storedDays = state.view?.snapshot.settings.staleDays ?? DEFAULT_STALE_DAYS;
  const blocked = state.saving || state.dirty || state.editor !== null || state.staleInput !== String(storedDays);
  useLiveRefresh(readReviews, apply, blocked, null);

  const busy = state.saving || state.dirty;
  useEffect(() => latest.current.props.onBusy?.(busy), [busy]);
  useEffect(() => () => latest.current.props.onBusy?.(false), []);

  useUnsavedInput(state.dirty);

  /** Puts a review into the editor, after asking when the open one has unsaved edits. */
  const open = useCallback((review: WeeklyReview) => {
    if (latest.current.state.dirty && !window.confirm(DISCARD_OPEN_TEXT)) return;
    dispatch({ type: "open", review: structuredClone(review) });
  }, []);

  const initialId = props.initialReviewId ?? null;
  useEffect(() => {
    const { view, handledId } = latest.current.state;
    if (initialId === null || view === null || initialId === handledId) return;
    dispatch({ type: "handled", id: initialId });
    const review = view.reviews.find((r) => r.id === initialId);
    if (review === undefined) dispatch({ type: "alert", text: MISSING_REVIEW_TEXT });
    else open(review);
  }, [initialId, state.view, open]);

  const send = async (action: ReviewAction) => {
    if (sending.current) return;
    sending.current = true;
    dispatch({ type: "saving", on: true });
    dispatch({ type: "alert", text: "" });
    const key = JSON.stringify(action);
    try {
      await pending.execute(key, () => true, () => ({ ...newOperationStamp(), action }), sendReview);
      if (action.type === "save" && alive.current) dispatch({ type: "close" });
      await reload();
    } catch (failure) {
      if (alive.current) dispatch({ type: "alert", text: errorText(failure) });
    } finally {
      sending.current = false;
      if (alive.current) dispatch({ type: "saving", on: false });
    }
  };

  const saveStaleDays = () => {
    const { view, staleInput } = latest.current.state;
    const days = staleDaysValue(staleInput);
    if (view === null || days === null) return;
    void send({ type: "settings", staleDays: days, expectedVersion: view.snapshot.settings.version });
  };

  const saveEditor = () => {
    const editor = latest.current.state.editor;
    if (editor !== null) void send(saveAction(editor));
  };

  const cancel = () => {
    if (latest.current.state.dirty && !window.confirm(DISCARD_EDIT_TEXT)) return;
    dispatch({ type: "close" });
  };

  /** Ticking appends the id at the end; unticking removes it. */
  const toggleProject = (id: string, on: boolean) => {
    const editor = latest.current.state.editor;
    if (editor === null) return;
    const rest = editor.projectIds.filter((linked) => linked !== id);
    dispatch({ type: "edit", change: { projectIds: on ? [...rest, id] : rest } });
  };

  return {
    state,
    refresh: () => void reload(),
    changeStaleDays: (text: string) => dispatch({ type: "stale", text }),
    saveStaleDays,
    createReview: () => {
      const view = latest.current.state.view;
      if (view !== null) open(newReview(view.snapshot.today));
    },
    open,
    edit: (change: Partial<WeeklyReview>) => dispatch({ type: "edit", change }),
    toggleProject,
    saveEditor,
    cancel,
    openProject: (id: string) => dispatchPageEvent("tavrin-work-project", id),
  };
}

export type ReviewModel = ReturnType<typeof useReviewScreen>;
