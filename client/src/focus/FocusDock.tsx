// The focus timer dock along the bottom of the workspace: clock, task, controls, the mode and
// duration panel, the ambient sound menu, and the window title while a phase runs.
import { useEffect, useRef, useState } from "preact/hooks";
import { listenPageEvent } from "../core/events";
import { AMBIENT_SOUNDS, FocusAudio, type AmbientKind } from "./audio";
import { readStoredTimer, writeTimer } from "./storage";
import {
  FOCUS_MODES,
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

const RUNNING_STATUS: Record<FocusMode, string> = {
  focus: "专注中",
  short: "小憩中",
  long: "长休中",
  custom: "计时中",
};

const START_LABEL: Record<FocusMode, string> = {
  focus: "番茄专注",
  short: "开始小憩",
  long: "开始长休",
  custom: "开始计时",
};

export function statusText(state: FocusTimerState, finished: FocusMode | null): string {
  const { phase } = state;
  if (phase.kind === "running") return RUNNING_STATUS[phase.mode];
  if (phase.kind === "paused") return "已暂停";
  if (finished === "focus") return "专注完成";
  if (finished !== null) return "本轮结束";
  return "待开始";
}

export function mainButtonLabel(state: FocusTimerState): string {
  if (state.phase.kind === "running") return "暂停";
  if (state.phase.kind === "paused") return "继续";
  return START_LABEL[state.mode];
}

/** The title without a leading "mm:ss · label · " that a running phase put there. */
export function baseTitle(title: string): string {
  return title.replace(/^\d+:\d{2} · [^·]+ · /, "");
}

export function runningTitle(state: FocusTimerState, now: number, base: string): string {
  const { phase } = state;
  if (phase.kind !== "running") return base;
  return `${clockText(remainingMs(state, now))} · ${modeLabel(phase.mode)} · Tavrin`;
}

export interface FocusDockProps {
  /** The clock and the audio output; tests pass their own. */
  now?: () => number;
  audio?: FocusAudio;
}

export function FocusDock({ now = Date.now, audio: givenAudio }: FocusDockProps) {
  const audio = useRef(givenAudio ?? new FocusAudio()).current;
  const initial = useRef<ReturnType<typeof readStoredTimer> | null>(null);
  if (initial.current === null) initial.current = readStoredTimer(now());
  const [timer, setTimer] = useState<FocusTimerState>(initial.current.state);
  const [finished, setFinished] = useState<FocusMode | null>(initial.current.finished);
  const [announcement, setAnnouncement] = useState("");
  const [at, setAt] = useState(now());
  const [panelOpen, setPanelOpen] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [sound, setSound] = useState<AmbientKind | null>(null);
  const base = useRef(baseTitle(document.title));
  const dock = useRef<HTMLElement>(null);
  const latest = useRef(timer);
  latest.current = timer;

  const adopt = (next: FocusTimerState) => {
    latest.current = next;
    setTimer(next);
  };

  // Every change of the state is stored.
  useEffect(() => writeTimer(timer), [timer]);

  useEffect(() => {
    const interval = setInterval(() => {
      const time = now();
      const result = tick(latest.current, time);
      if (result.finished !== null) {
        adopt(result.state);
        setFinished(result.finished);
        setAnnouncement(
          result.finished === "focus"
            ? `专注完成，今天已完成 ${result.state.completedCount} 个番茄`
            : "本轮结束",
        );
        audio.chime();
      } else if (result.state !== latest.current) {
        adopt(result.state);
      }
      setAt(time);
    }, TICK_MS);
    const unlisten = listenPageEvent("tavrin-pomodoro", (detail) => {
      if (!detail || typeof detail !== "object") return;
      const next = readTimerState(detail, now());
      adopt(next);
      if (!next.enabled) {
        audio.stopAmbient();
        setSound(null);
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
    document.title = timer.enabled ? runningTitle(timer, at, base.current) : base.current;
  }, [timer, at]);

  useEffect(() => {
    if (!panelOpen && !menuOpen) return;
    const onPress = (event: PointerEvent) => {
      if (dock.current && event.target instanceof Node && dock.current.contains(event.target)) return;
      setPanelOpen(false);
      setMenuOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      setPanelOpen(false);
      setMenuOpen(false);
    };
    window.addEventListener("pointerdown", onPress);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("pointerdown", onPress);
      window.removeEventListener("keydown", onKey);
    };
  }, [panelOpen, menuOpen]);

  if (!timer.enabled) return null;

  const { phase } = timer;
  const idle = phase.kind === "idle";
  const pressedMode = phase.kind === "idle" ? timer.mode : phase.mode;
  const status = statusText(timer, finished);
  const playingLabel = AMBIENT_SOUNDS.find((entry) => entry.key === sound)?.label;

  const onMain = () => {
    setFinished(null);
    setAnnouncement("");
    const time = now();
    adopt(phase.kind === "running" ? pause(timer, time) : start(timer, time));
    setAt(time);
  };

  const chooseSound = (kind: AmbientKind | null) => {
    setMenuOpen(false);
    if (kind === null || kind === sound) {
      audio.stopAmbient();
      setSound(null);
      return;
    }
    setSound(kind);
    void audio.startAmbient(kind).then((playing) => {
      if (!playing) setSound((currentSound) => (currentSound === kind ? null : currentSound));
    });
  };

  return (
    <section class="focus-dock" aria-label="番茄钟" ref={dock} onPointerDown={() => audio.resume()}>
      <button
        type="button"
        class="focus-gear"
        aria-label="番茄钟设置"
        title="番茄钟设置"
        aria-expanded={panelOpen}
        onClick={() => {
          setPanelOpen((open) => !open);
          setMenuOpen(false);
        }}
      >
        <svg class="icon" viewBox="0 0 24 24" aria-hidden="true">
          <circle cx="12" cy="12" r="3" />
          <path d="M12 3v3M12 18v3M3 12h3M18 12h3M5.6 5.6l2.1 2.1M16.3 16.3l2.1 2.1M5.6 18.4l2.1-2.1M16.3 7.7l2.1-2.1" />
        </svg>
      </button>
      {panelOpen ? (
        <div class="focus-panel">
          <div class="focus-modes" role="group" aria-label="番茄钟模式">
            {FOCUS_MODES.map(({ key, label }) => (
              <button
                key={key}
                type="button"
                aria-pressed={pressedMode === key}
                disabled={!idle}
                onClick={() => {
                  setFinished(null);
                  adopt(selectMode(timer, key));
                }}
              >
                {label}
              </button>
            ))}
          </div>
          {idle ? (
            <div class="focus-durations">
              {FOCUS_MODES.map(({ key, label }) => (
                <div class="focus-duration" key={key}>
                  <span>{label}</span>
                  <button
                    type="button"
                    aria-label={`${label}减少五分钟`}
                    onClick={() => adopt(setDuration(timer, key, timer.durations[key] - 5))}
                  >
                    −
                  </button>
                  <span>{timer.durations[key]} 分钟</span>
                  <button
                    type="button"
                    aria-label={`${label}增加五分钟`}
                    onClick={() => adopt(setDuration(timer, key, timer.durations[key] + 5))}
                  >
                    +
                  </button>
                </div>
              ))}
            </div>
          ) : null}
        </div>
      ) : null}
      <div class="focus-middle">
        <span class="focus-clock" role="timer">
          {clockText(remainingMs(timer, at))}
        </span>
        <span class="focus-status">{status}</span>
        {timer.task ? (
          <span class="focus-task" title={timer.task.title}>
            {timer.task.title}
          </span>
        ) : null}
        <div class="focus-sound">
          <button
            type="button"
            aria-pressed={sound !== null}
            aria-expanded={menuOpen}
            onClick={() => {
              setMenuOpen((open) => !open);
              setPanelOpen(false);
            }}
          >
            {playingLabel ?? "白噪音"}
          </button>
          {menuOpen ? (
            <div class="focus-sound-menu" role="menu" aria-label="白噪音">
              {AMBIENT_SOUNDS.map(({ key, label }) => (
                <button key={key} type="button" role="menuitemradio" aria-checked={sound === key} onClick={() => chooseSound(key)}>
                  {label}
                </button>
              ))}
              <button type="button" role="menuitem" onClick={() => chooseSound(null)}>
                关闭
              </button>
            </div>
          ) : null}
        </div>
      </div>
      <div class="focus-controls">
        {!idle ? (
          <button
            type="button"
            onClick={() => {
              setFinished(null);
              adopt(end(timer));
            }}
          >
            结束
          </button>
        ) : null}
        <button type="button" class="focus-main" onClick={onMain}>
          <svg class="icon" viewBox="0 0 24 24" aria-hidden="true">
            {phase.kind === "running" ? <path d="M8 5v14M16 5v14" /> : <path d="M7 5l12 7-12 7z" />}
          </svg>
          {mainButtonLabel(timer)}
        </button>
      </div>
      <p class="visually-hidden" role="status">
        {`${status}，今日完成 ${timer.completedCount} 个番茄。${announcement}`}
      </p>
    </section>
  );
}
