// The strategy and focus panel's state: the snapshot last applied, the record open in the form
// with its expected previous content, the running save, the pending request and the last error.
// The pending request is the exact argument object of the last save that has not succeeded; a
// retry sends that object again, so the core answers a save it already applied as a replay.
import { useCallback, useEffect, useReducer, useRef } from "preact/hooks";
import { useScreenFlags } from "../core/busy";
import { draftChanged, useUnsavedInput } from "../core/closeGuard";
import { errorText, isUnknownOutcome } from "../core/errors";
import { defaultDeps, type ClientDeps } from "../core/planning";
import { useLiveRefresh } from "../core/useLiveRefresh";
import {
  checkRecord,
  newEntity,
  readEntities,
  sendEdit,
  withText,
  type CreatableKind,
  type EditRequest,
  type Entity,
  type FormTexts,
} from "./entityClient";

export interface PanelState {
  entities: Entity[];
  /** The record in the form; null while the list is shown. */
  editing: Entity | null;
  /** What the record looked like when the form opened; null for a new record. */
  expected: Entity | null;
  saving: boolean;
  pending: EditRequest | null;
  error: string;
}

type PanelEvent =
  | { type: "list"; entities: Entity[] }
  | { type: "open"; entity: Entity; expected: Entity | null }
  | { type: "text"; member: keyof FormTexts; text: string }
  | { type: "cancel" }
  | { type: "start"; request: EditRequest }
  | { type: "saved" }
  | { type: "failed"; text: string; kept: boolean }
  | { type: "error"; text: string };

/** The panel holds its list while a record is open or being saved. */
export function isPanelBusy(state: PanelState): boolean {
  return state.editing !== null || state.saving;
}

/**
 * The form takes no input while a save runs or a sent request of unknown outcome waits for its
 * retry; "取消" stays usable and drops that request.
 */
export function isFormLocked(state: PanelState): boolean {
  return state.saving || state.pending !== null;
}

export function panelReducer(state: PanelState, event: PanelEvent): PanelState {
  switch (event.type) {
    case "list":
      // A read that answers after the panel became busy is dropped.
      return isPanelBusy(state) ? state : { ...state, entities: event.entities };
    case "open":
      return isPanelBusy(state) ? state : { ...state, editing: event.entity, expected: event.expected };
    case "text":
      if (state.editing === null || isFormLocked(state)) return state;
      return { ...state, editing: withText(state.editing, event.member, event.text) };
    case "cancel":
      return { ...state, editing: null, expected: null, pending: null };
    case "start":
      return { ...state, saving: true, error: "", pending: event.request };
    case "saved":
      return { ...state, saving: false, pending: null, editing: null, expected: null };
    case "failed":
      return {
        ...state,
        saving: false,
        error: event.text,
        pending: event.kept ? state.pending : null,
      };
    case "error":
      return { ...state, error: event.text };
  }
}

const INITIAL: PanelState = { entities: [], editing: null, expected: null, saving: false, pending: null, error: "" };

interface NumberedRead {
  sequence: number;
  entities: Entity[];
}

export function useEntityPanel(deps: ClientDeps = defaultDeps) {
  const [state, dispatch] = useReducer(panelReducer, INITIAL);
  const latest = useRef({ state, deps });
  latest.current = { state, deps };
  const alive = useRef(true);
  useEffect(() => () => void (alive.current = false), []);
  const busy = isPanelBusy(state);
  useScreenFlags({ screenBusy: busy });
  // The record as the form opened it, to tell typed input from an untouched form.
  const opened = useRef<Entity | null>(null);
  if (state.editing === null) opened.current = null;
  else if (opened.current === null) opened.current = state.editing;
  useUnsavedInput(state.pending !== null || (state.editing !== null && draftChanged(opened.current, state.editing)));

  // Every read of the list, live or the panel's own, is numbered; only the newest is applied.
  const newest = useRef(0);
  const read = useCallback(async (): Promise<NumberedRead> => {
    const sequence = ++newest.current;
    return { sequence, entities: await readEntities() };
  }, []);
  const apply = useCallback(({ sequence, entities }: NumberedRead) => {
    if (alive.current && sequence === newest.current) dispatch({ type: "list", entities });
  }, []);
  /** Reads the list for the panel itself: on opening and after a save. A failure shows its text. */
  const reload = useCallback(() => {
    read().then(apply, (failure) => {
      if (alive.current) dispatch({ type: "error", text: errorText(failure) });
    });
  }, [read, apply]);

  useEffect(reload, [reload]);
  useLiveRefresh(read, apply, busy, null);

  const sending = useRef(false);
  const save = async () => {
    const { editing, expected, pending } = latest.current.state;
    if (sending.current || editing === null) return;
    const refused = pending === null ? checkRecord(editing) : null;
    if (refused !== null) {
      dispatch({ type: "error", text: refused });
      return;
    }
    sending.current = true;
    const request = pending ?? { operationId: latest.current.deps.newId(), entity: editing, expected };
    dispatch({ type: "start", request });
    try {
      await sendEdit(request);
    } catch (failure) {
      // Only a failure of unknown outcome keeps the request: a refusal is settled, and the form
      // opens for editing again.
      if (alive.current) dispatch({ type: "failed", text: errorText(failure), kept: isUnknownOutcome(failure) });
      return;
    } finally {
      sending.current = false;
    }
    if (!alive.current) return;
    dispatch({ type: "saved" });
    reload();
  };

  const create = (kind: CreatableKind) => {
    const { now, newId } = latest.current.deps;
    dispatch({ type: "open", entity: newEntity(kind, newId(), now()), expected: null });
  };

  return {
    state,
    locked: isFormLocked(state),
    create,
    edit: (entity: Entity) => dispatch({ type: "open", entity, expected: entity }),
    type: (member: keyof FormTexts, text: string) => dispatch({ type: "text", member, text }),
    cancel: () => {
      // A dropped request may have been applied: the list shows what the core keeps.
      const dropped = latest.current.state.pending !== null;
      dispatch({ type: "cancel" });
      if (dropped) reload();
    },
    save: () => void save(),
  };
}

export type EntityPanelModel = ReturnType<typeof useEntityPanel>;
