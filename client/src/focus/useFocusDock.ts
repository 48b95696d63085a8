// The focus dock's state: one reducer for the timer, the last finished phase and its
// announcement, the shown clock time, the two popovers and the ambient sound, with the ticking,
// the stored copy, the window title and the page event that hands it a new timer state.
import { useEffect, useReducer, useRef } from "preact/hooks";
import { listenPageEvent } from "../core/events";
import { FocusAudio, type AmbientKind } from "./audio";
import { readStoredTimer, writeTimer } from "./storage";
import {
  clockText,
  end,
  modeLabel,
  pause,
  readTimerState,
  remainingMs,
  selectMode,
  setDuration,
  start,
  tick,
  type FocusMode,
  type FocusTimerState,
} from "./timerState";

export const TICK_MS = 250;

/** The title without a leading "mm:ss · label · " that a running phase put there. */
export function baseTitle(title: string): string {
  return title.replace(/^\d+:\d{2} · [^·]+ · /, "");
}

export function runningTitle(state: FocusTimerState, now: number, base: string): string {
  const { phase } = state;
  if (phase.kind !== "running") return base;
  return `${clockText(remainingMs(state, now))} · ${modeLabel(phase.mode)} · Tavrin`;
}

export interface FocusDockState {
  timer: FocusTimerState;
  finished: FocusMode | null;
  announcement: string;
  /** The instant the clock shows. */
  at: number;
  panelOpen: boolean;
  menuOpen: boolean;
  sound: AmbientKind | null;
}

export type FocusDockAction =
  | { type: "timer"; timer: FocusTimerState }
  | { type: "finished"; timer: FocusTimerState; finished: FocusMode }
  | { type: "at"; at: number }
  /** A control changed the timer: the last finish and its announcement are cleared. */
  | { type: "control"; timer: FocusTimerState; at?: number }
  | { type: "panel" }
  | { type: "menu" }
  | { type: "closePopovers" }
  | { type: "sound"; sound: AmbientKind | null }
  | { type: "soundFailed"; sound: AmbientKind };

export function focusDockReducer(state: FocusDockState, action: FocusDockAction): FocusDockState {
  switch (action.type) {
    case "timer":
      return { ...state, timer: action.timer };
    case "finished":
      return {
        ...state,
        timer: action.timer,
        finished: action.finished,
        announcement:
          action.finished === "focus" ? `专注完成，今天已完成 ${action.timer.completedCount} 个番茄` : "本轮结束",
      };
    case "at":
      return state.at === action.at ? state : { ...state, at: action.at };
    case "control":
      return {
        ...state,
        timer: action.timer,
        finished: null,
        announcement: action.at === undefined ? state.announcement : "",
        at: action.at ?? state.at,
      };
    case "panel":
      return { ...state, panelOpen: !state.panelOpen, menuOpen: false };
    case "menu":
      return { ...state, menuOpen: !state.menuOpen, panelOpen: false };
    case "closePopovers":
      return state.panelOpen || state.menuOpen ? { ...state, panelOpen: false, menuOpen: false } : state;
    case "sound":
      return { ...state, sound: action.sound };
    case "soundFailed":
      return state.sound === action.sound ? { ...state, sound: null } : state;
  }
}

export function useFocusDock(now: () => number, givenAudio?: FocusAudio) {
  const audio = useRef(givenAudio ?? new FocusAudio()).current;
  const [state, dispatch] = useReducer(focusDockReducer, undefined, () => {
    const stored = readStoredTimer(now());
    return {
      timer: stored.state,
      finished: stored.finished,
      announcement: "",
      at: now(),
      panelOpen: false,
      menuOpen: false,
      sound: null,
    } as FocusDockState;
  });
  const base = useRef(baseTitle(document.title));
  const dock = useRef<HTMLElement>(null);
  // The interval and the page event read the newest timer, also before the next render.
  const latest = useRef(state.timer);
  latest.current = state.timer;

  const adopt = (timer: FocusTimerState) => {
    latest.current = timer;
    dispatch({ type: "timer", timer });
  };

  // Every change of the state is stored.
  useEffect(() => writeTimer(state.timer), [state.timer]);

  useEffect(() => {
    const interval = setInterval(() => {
      const time = now();
      const result = tick(latest.current, time);
      if (result.finished !== null) {
        latest.current = result.state;
        dispatch({ type: "finished", timer: result.state, finished: result.finished });
        audio.chime();
      } else if (result.state !== latest.current) {
        adopt(result.state);
      }
      dispatch({ type: "at", at: time });
    }, TICK_MS);
    const unlisten = listenPageEvent("tavrin-pomodoro", (detail) => {
      if (!detail || typeof detail !== "object") return;
      const next = readTimerState(detail, now());
      adopt(next);
      if (!next.enabled) {
        audio.stopAmbient();
        dispatch({ type: "sound", sound: null });
      }
    });
    return () => {
      clearInterval(interval);
      unlisten();
      audio.stopAmbient();
      document.title = base.current;
    };
  }, []);

  // The title follows the running phase; the base title otherwise.
  useEffect(() => {
    document.title = state.timer.enabled ? runningTitle(state.timer, state.at, base.current) : base.current;
  }, [state.timer, state.at]);

  useEffect(() => {
    if (!state.panelOpen && !state.menuOpen) return;
    const onPress = (event: PointerEvent) => {
      if (dock.current && event.target instanceof Node && dock.current.contains(event.target)) return;
      dispatch({ type: "closePopovers" });
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") dispatch({ type: "closePopovers" });
    };
    window.addEventListener("pointerdown", onPress);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("pointerdown", onPress);
      window.removeEventListener("keydown", onKey);
    };
  }, [state.panelOpen, state.menuOpen]);

  const control = (timer: FocusTimerState, at?: number) => {
    latest.current = timer;
    dispatch({ type: "control", timer, at });
  };

  const actions = {
    main() {
      const time = now();
      const { timer } = state;
      control(timer.phase.kind === "running" ? pause(timer, time) : start(timer, time), time);
    },
    end() {
      control(end(state.timer));
    },
    selectMode(mode: FocusMode) {
      control(selectMode(state.timer, mode));
    },
    setDuration(mode: FocusMode, minutes: number) {
      adopt(setDuration(state.timer, mode, minutes));
    },
    togglePanel() {
      dispatch({ type: "panel" });
    },
    toggleMenu() {
      dispatch({ type: "menu" });
    },
    chooseSound(kind: AmbientKind | null) {
      dispatch({ type: "closePopovers" });
      if (kind === null || kind === state.sound) {
        audio.stopAmbient();
        dispatch({ type: "sound", sound: null });
        return;
      }
      dispatch({ type: "sound", sound: kind });
      void audio.startAmbient(kind).then((playing) => {
        if (!playing) dispatch({ type: "soundFailed", sound: kind });
      });
    },
    resumeAudio() {
      audio.resume();
    },
  };

  return { state, dock, actions };
}
