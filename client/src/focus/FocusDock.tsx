// The focus timer dock along the bottom of the workspace: clock, task, controls, the mode and
// duration panel, the ambient sound menu, and the window title while a phase runs. Its state
// comes from `useFocusDock`; this component only draws.
import { AMBIENT_SOUNDS, type FocusAudio } from "./audio";
import { FOCUS_MODES, clockText, remainingMs, type FocusMode, type FocusTimerState } from "./timerState";
import { useFocusDock } from "./useFocusDock";

export { TICK_MS, baseTitle, runningTitle } from "./useFocusDock";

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

export interface FocusDockProps {
  /** The clock and the audio output; tests pass their own. */
  now?: () => number;
  audio?: FocusAudio;
}

export function FocusDock({ now = Date.now, audio: givenAudio }: FocusDockProps) {
  const { state, dock, actions } = useFocusDock(now, givenAudio);
  const { timer, finished, announcement, at, panelOpen, menuOpen, sound } = state;

  if (!timer.enabled) return null;

  const { phase } = timer;
  const idle = phase.kind === "idle";
  const pressedMode = phase.kind === "idle" ? timer.mode : phase.mode;
  const status = statusText(timer, finished);
  const playingLabel = AMBIENT_SOUNDS.find((entry) => entry.key === sound)?.label;

  return (
    <section class="focus-dock" aria-label="番茄钟" ref={dock} onPointerDown={actions.resumeAudio}>
      <button
        type="button"
        class="focus-gear"
        aria-label="番茄钟设置"
        title="番茄钟设置"
        aria-expanded={panelOpen}
        onClick={actions.togglePanel}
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
                onClick={() => actions.selectMode(key)}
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
                    onClick={() => actions.setDuration(key, timer.durations[key] - 5)}
                  >
                    −
                  </button>
                  <span>{timer.durations[key]} 分钟</span>
                  <button
                    type="button"
                    aria-label={`${label}增加五分钟`}
                    onClick={() => actions.setDuration(key, timer.durations[key] + 5)}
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
            onClick={actions.toggleMenu}
          >
            {playingLabel ?? "白噪音"}
          </button>
          {menuOpen ? (
            <div class="focus-sound-menu" role="menu" aria-label="白噪音">
              {AMBIENT_SOUNDS.map(({ key, label }) => (
                <button key={key} type="button" role="menuitemradio" aria-checked={sound === key} onClick={() => actions.chooseSound(key)}>
                  {label}
                </button>
              ))}
              <button type="button" role="menuitem" onClick={() => actions.chooseSound(null)}>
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
            onClick={actions.end}
          >
            结束
          </button>
        ) : null}
        <button type="button" class="focus-main" onClick={actions.main}>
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
