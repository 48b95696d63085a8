// The shared busy store: the commands in flight, which the command client registers itself, and
// the flags the screens set for their own state (unsaved edits, an open form or dialog, a list
// being read). The frame's navigation guards and the screens read their busy state from here.
// This is not the retry memory of `PendingCommands`: it forgets a command when its call ends.
import { useEffect, useReducer, useRef } from "preact/hooks";

/** The flags a screen or overlay sets for itself. */
export interface ScreenFlags {
  /** The projects screen is busy. */
  projectsBusy: boolean;
  /** The day task panel or the task editor overlay is busy. */
  taskPanelBusy: boolean;
  /** The task panel has unsaved edits. */
  taskPanelEdited: boolean;
  /** A screen or overlay is busy (an open AI planner counts). */
  screenBusy: boolean;
  /** The day screen's own state holds it: its list is being read, or a failed plan save waits for retry. */
  dayBusy: boolean;
  /** A sign-in, registration or sign-out is running. */
  accountAction: boolean;
  /** The workspace is being reopened after an account change. */
  restarting: boolean;
  /** A password change is being saved. */
  passwordSaving: boolean;
}

export type ScreenFlag = keyof ScreenFlags;

/** The conditions the frame's guards are made of. */
export interface BusyConditions extends ScreenFlags {
  /** A plan save of the day is in flight. */
  planSave: boolean;
}

export interface BusyState {
  /** Each call in flight by its ticket, with its command name. */
  readonly inFlight: ReadonlyMap<number, string>;
  /** The flags each owner (a mounted screen or overlay) has set. */
  readonly flags: ReadonlyMap<string, Partial<ScreenFlags>>;
}

/** Which commands in flight hold which condition, besides the flags that screens set. */
const COMMANDS_HOLDING: Partial<Record<keyof BusyConditions, readonly string[]>> = {
  planSave: ["update_plan"],
  screenBusy: ["accept_suggestion", "capture_inbox"],
  dayBusy: ["capture_task", "capture_task_on_date", "change_completion", "update_plan", "accept_suggestion"],
};

let state: BusyState = { inFlight: new Map(), flags: new Map() };
let nextTicket = 1;
const listeners = new Set<() => void>();

export function busyState(): BusyState {
  return state;
}

export function subscribeBusy(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function publish(next: BusyState): void {
  state = next;
  for (const listener of [...listeners]) listener();
}

/** True while a call of `command` is in flight. */
export function isInFlight(current: BusyState, command: string): boolean {
  for (const name of current.inFlight.values()) if (name === command) return true;
  return false;
}

/**
 * Counts `call` as a command in flight until it settles. The returned promise settles after
 * the store has forgotten the call, so a caller's continuation already sees it ended.
 */
export function trackCommand<T>(command: string, call: Promise<T>): Promise<T> {
  const ticket = nextTicket++;
  const inFlight = new Map(state.inFlight);
  inFlight.set(ticket, command);
  publish({ ...state, inFlight });
  const end = () => {
    if (!state.inFlight.has(ticket)) return;
    const rest = new Map(state.inFlight);
    rest.delete(ticket);
    publish({ ...state, inFlight: rest });
  };
  return call.then(
    (value) => {
      end();
      return value;
    },
    (failure: unknown) => {
      end();
      throw failure;
    },
  );
}

/** Sets the flags of one owner; flags it does not name keep their value. */
export function setScreenFlags(owner: string, flags: Partial<ScreenFlags>): void {
  const previous = state.flags.get(owner) ?? {};
  const next = { ...previous, ...flags };
  const keys = Object.keys(next) as ScreenFlag[];
  if (state.flags.has(owner) && keys.every((key) => next[key] === previous[key])) return;
  const all = new Map(state.flags);
  all.set(owner, next);
  publish({ ...state, flags: all });
}

/** Drops every flag of one owner, as when it leaves the page. */
export function clearScreenFlags(owner: string): void {
  if (!state.flags.has(owner)) return;
  const all = new Map(state.flags);
  all.delete(owner);
  publish({ ...state, flags: all });
}

function flagSet(current: BusyState, flag: ScreenFlag): boolean {
  for (const flags of current.flags.values()) if (flags[flag]) return true;
  return false;
}

/** One condition: a flag some owner set, or a command in flight that holds it. */
export function holds(current: BusyState, condition: keyof BusyConditions): boolean {
  if (condition !== "planSave" && flagSet(current, condition)) return true;
  return (COMMANDS_HOLDING[condition] ?? []).some((command) => isInFlight(current, command));
}

export interface FrameGuards {
  /** New project and settings. */
  settingsBlocked: boolean;
  /** "今日" and showing a day. */
  todayBlocked: boolean;
  /** The personal list, the inbox, opening a project, the account button, quick add. */
  listBlocked: boolean;
}

/** The frame's navigation guards; the day screen's own busy state counts only while it is shown. */
export function frameGuards(current: BusyState, onDayScreen: boolean): FrameGuards {
  const coreBusy =
    holds(current, "projectsBusy") ||
    holds(current, "taskPanelBusy") ||
    holds(current, "planSave") ||
    holds(current, "screenBusy");
  const todayBlocked = coreBusy || holds(current, "taskPanelEdited");
  return {
    settingsBlocked: coreBusy,
    todayBlocked,
    listBlocked: todayBlocked || (onDayScreen && holds(current, "dayBusy")),
  };
}

/** Reads one value of the store and renders again only when that value changes. */
export function useBusy<T extends string | number | boolean>(select: (current: BusyState) => T): T {
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const value = select(state);
  const latest = useRef({ select, value });
  latest.current = { select, value };
  useEffect(() => {
    const check = () => {
      if (!Object.is(latest.current.select(state), latest.current.value)) rerender(0);
    };
    const unsubscribe = subscribeBusy(check);
    check();
    return unsubscribe;
  }, []);
  return value;
}

let nextOwner = 1;

/** Sets the calling component's flags while it is mounted, and drops them when it leaves. */
export function useScreenFlags(flags: Partial<ScreenFlags>): void {
  const owner = useRef<string | null>(null);
  if (owner.current === null) owner.current = `owner-${nextOwner++}`;
  const id = owner.current;
  const key = JSON.stringify(flags);
  useEffect(() => {
    setScreenFlags(id, JSON.parse(key) as Partial<ScreenFlags>);
  }, [id, key]);
  useEffect(() => () => clearScreenFlags(id), [id]);
}

/** Tests start from an empty store; calls of an earlier test that end later change nothing. */
export function resetBusyForTests(): void {
  state = { inFlight: new Map(), flags: new Map() };
}
