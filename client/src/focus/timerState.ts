// The focus timer's state and its operations. Pure: each operation takes the current time in
// milliseconds and answers a new state.

export type FocusMode = "focus" | "short" | "long" | "custom";

export const FOCUS_MODES: readonly { key: FocusMode; label: string; minutes: number }[] = [
  { key: "focus", label: "专注", minutes: 25 },
  { key: "short", label: "小憩", minutes: 5 },
  { key: "long", label: "长休", minutes: 15 },
  { key: "custom", label: "自定义", minutes: 45 },
];

export type FocusPhase =
  | { kind: "idle" }
  | { kind: "running"; mode: FocusMode; endsAt: number }
  | { kind: "paused"; mode: FocusMode; remainingMs: number };

export interface FocusTask {
  id: string;
  title: string;
}

export interface FocusTimerState {
  mode: FocusMode;
  durations: Record<FocusMode, number>;
  phase: FocusPhase;
  completedDate: string;
  completedCount: number;
  enabled: boolean;
  task: FocusTask | null;
}

export const MIN_MINUTES = 1;
export const MAX_MINUTES = 180;
const FALLBACK_MINUTES = 25;

export function modeLabel(mode: FocusMode): string {
  return FOCUS_MODES.find((entry) => entry.key === mode)!.label;
}

export function isFocusMode(value: unknown): value is FocusMode {
  return FOCUS_MODES.some((entry) => entry.key === value);
}

/** Whole minutes from 1 to 180; anything that is not a finite number becomes 25. */
export function normalizeMinutes(value: number): number {
  if (!Number.isFinite(value)) return FALLBACK_MINUTES;
  return Math.min(MAX_MINUTES, Math.max(MIN_MINUTES, Math.round(value)));
}

/** The local calendar date of an instant, in the browser's own time zone. */
export function localDate(now: number): string {
  const date = new Date(now);
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

function defaultDurations(): Record<FocusMode, number> {
  return { focus: 25, short: 5, long: 15, custom: 45 };
}

export function initialTimerState(now: number): FocusTimerState {
  return {
    mode: "focus",
    durations: defaultDurations(),
    phase: { kind: "idle" },
    completedDate: localDate(now),
    completedCount: 0,
    enabled: true,
    task: null,
  };
}

export function durationMs(state: FocusTimerState, mode: FocusMode): number {
  return state.durations[mode] * 60_000;
}

/** A new local day starts the count again. */
export function dayCheck(state: FocusTimerState, now: number): FocusTimerState {
  const today = localDate(now);
  return state.completedDate === today ? state : { ...state, completedDate: today, completedCount: 0 };
}

export function remainingMs(state: FocusTimerState, now: number): number {
  const { phase } = state;
  if (phase.kind === "running") return Math.max(0, phase.endsAt - now);
  if (phase.kind === "paused") return phase.remainingMs;
  return durationMs(state, state.mode);
}

/** Minutes and seconds, each at least two digits: 25:00, 04:07, 180:00. */
export function clockText(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${pad(Math.floor(seconds / 60))}:${pad(seconds % 60)}`;
}

export function selectMode(state: FocusTimerState, mode: FocusMode): FocusTimerState {
  return state.phase.kind === "idle" ? { ...state, mode } : state;
}

export function setDuration(state: FocusTimerState, mode: FocusMode, minutes: number): FocusTimerState {
  return { ...state, durations: { ...state.durations, [mode]: normalizeMinutes(minutes) } };
}

export function start(state: FocusTimerState, now: number): FocusTimerState {
  const checked = dayCheck(state, now);
  const { phase } = checked;
  if (phase.kind === "running") return checked;
  if (phase.kind === "paused") {
    return {
      ...checked,
      mode: phase.mode,
      phase: { kind: "running", mode: phase.mode, endsAt: now + phase.remainingMs },
    };
  }
  return {
    ...checked,
    phase: { kind: "running", mode: checked.mode, endsAt: now + durationMs(checked, checked.mode) },
  };
}

export function pause(state: FocusTimerState, now: number): FocusTimerState {
  const { phase } = state;
  if (phase.kind !== "running") return state;
  return {
    ...state,
    phase: { kind: "paused", mode: phase.mode, remainingMs: Math.max(0, phase.endsAt - now) },
  };
}

/** Ends the current phase without counting it; the task stays. */
export function end(state: FocusTimerState): FocusTimerState {
  const { phase } = state;
  if (phase.kind === "idle") return state;
  return { ...state, mode: phase.mode, phase: { kind: "idle" } };
}

export function startForTask(state: FocusTimerState, task: FocusTask, now: number): FocusTimerState {
  const ended = end(state);
  const focused: FocusTimerState = { ...ended, task: { id: task.id, title: task.title }, mode: "focus" };
  return start(dayCheck(focused, now), now);
}

export interface TickResult {
  state: FocusTimerState;
  /** The mode of a phase that ended at this tick. */
  finished: FocusMode | null;
}

export function tick(state: FocusTimerState, now: number): TickResult {
  const checked = dayCheck(state, now);
  const { phase } = checked;
  if (phase.kind !== "running" || phase.endsAt > now) return { state: checked, finished: null };
  const wasFocus = phase.mode === "focus";
  return {
    state: {
      ...checked,
      phase: { kind: "idle" },
      mode: wasFocus ? "short" : "focus",
      completedCount: checked.completedCount + (wasFocus ? 1 : 0),
    },
    finished: phase.mode,
  };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function readPhase(value: unknown): FocusPhase {
  if (!isRecord(value) || !isFocusMode(value.mode)) return { kind: "idle" };
  if (value.kind === "running" && typeof value.endsAt === "number") {
    return { kind: "running", mode: value.mode, endsAt: value.endsAt };
  }
  if (value.kind === "paused" && typeof value.remainingMs === "number") {
    return { kind: "paused", mode: value.mode, remainingMs: Math.max(0, value.remainingMs) };
  }
  return { kind: "idle" };
}

/** Reads a stored or received state, member by member; anything unusable takes its initial value. */
export function readTimerState(value: unknown, now: number): FocusTimerState {
  const initial = initialTimerState(now);
  if (!isRecord(value)) return initial;
  const durations = defaultDurations();
  if (isRecord(value.durations)) {
    for (const { key } of FOCUS_MODES) {
      const minutes = value.durations[key];
      if (typeof minutes === "number") durations[key] = normalizeMinutes(minutes);
    }
  }
  const count = value.completedCount;
  const task = value.task;
  return {
    mode: isFocusMode(value.mode) ? value.mode : initial.mode,
    durations,
    phase: readPhase(value.phase),
    completedDate: typeof value.completedDate === "string" ? value.completedDate : initial.completedDate,
    completedCount: typeof count === "number" && count > 0 ? Math.floor(count) : 0,
    enabled: value.enabled !== false,
    task:
      isRecord(task) && typeof task.id === "string" && typeof task.title === "string"
        ? { id: task.id, title: task.title }
        : null,
  };
}
