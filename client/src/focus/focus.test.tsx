import { describe, expect, it, vi } from "vitest";
import { act } from "preact/test-utils";
import {
  clockText,
  initialTimerState,
  localDate,
  pause,
  readTimerState,
  remainingMs,
  selectMode,
  setDuration,
  start,
  startForTask,
  tick,
  type FocusTimerState,
} from "./timerState";
import { TIMER_STORAGE_KEY, publishTimerState, readStoredTimer, startFocusForTask } from "./storage";
import { FocusDock } from "./FocusDock";
import { FocusAudio } from "./audio";
import { listenPageEvent } from "../core/events";
import { advance, byLabel, byText, click, flush, mount } from "../test/render";

// Local times of the test zone (Asia/Shanghai).
const at = (time: string, date = "2026-01-05") => new Date(`${date}T${time}+08:00`).getTime();
const MIN = 60_000;

describe("timer operations", () => {
  it("runs a focus phase: 25:00 at start, 24:59 a second later", () => {
    const running = start(initialTimerState(at("10:00:00")), at("10:00:00"));
    expect(running.phase).toEqual({ kind: "running", mode: "focus", endsAt: at("10:25:00") });
    expect(clockText(remainingMs(running, at("10:00:00")))).toBe("25:00");
    expect(clockText(remainingMs(running, at("10:00:01")))).toBe("24:59");
  });

  it("completes a focus phase at its end: short break next, count +1", () => {
    const running = start(initialTimerState(at("10:00:00")), at("10:00:00"));
    expect(tick(running, at("10:24:59")).finished).toBeNull();
    const { state, finished } = tick(running, at("10:25:00"));
    expect(finished).toBe("focus");
    expect(state.phase).toEqual({ kind: "idle" });
    expect(state.mode).toBe("short");
    expect(state.completedCount).toBe(1);
  });

  it("ends a short break back in focus mode without counting", () => {
    const idleShort = selectMode(initialTimerState(at("10:00:00")), "short");
    const running = start(idleShort, at("10:00:00"));
    const { state, finished } = tick(running, at("10:06:00"));
    expect(finished).toBe("short");
    expect(state.mode).toBe("focus");
    expect(state.completedCount).toBe(0);
  });

  it("pauses and resumes with the remaining time", () => {
    const running = start(initialTimerState(at("10:00:00")), at("10:00:00"));
    const paused = pause(running, at("10:12:26"));
    expect(paused.phase).toEqual({ kind: "paused", mode: "focus", remainingMs: 12 * MIN + 34_000 });
    const resumed = start(paused, at("11:12:26"));
    expect(resumed.phase).toMatchObject({ kind: "running", endsAt: at("11:12:26") + 12 * MIN + 34_000 });
  });

  it("ignores a mode change while running", () => {
    const running = start(initialTimerState(at("10:00:00")), at("10:00:00"));
    expect(selectMode(running, "long")).toBe(running);
  });

  it.each([
    { from: 1, step: -5, to: 1 },
    { from: 180, step: 5, to: 180 },
    { from: 25, step: 5, to: 30 },
    { from: 25, set: Number.NaN, to: 25 },
    { from: 25, set: 0, to: 1 },
    { from: 25, set: 2.5, to: 3 },
  ])("duration $from with $step / $set gives $to", ({ from, step, set, to }) => {
    const state = setDuration(initialTimerState(at("10:00:00")), "focus", from);
    const minutes = set ?? state.durations.focus + (step ?? 0);
    expect(setDuration(state, "focus", minutes).durations.focus).toBe(to);
  });

  it("starts a new day's count at the first tick, before anything else", () => {
    const yesterday = { ...initialTimerState(at("10:00:00", "2026-01-04")), completedCount: 4 };
    const { state } = tick(yesterday, at("08:00:00"));
    expect(state.completedDate).toBe("2026-01-05");
    expect(state.completedCount).toBe(0);
  });

  it("starting for a task ends a running break and focuses on the task", () => {
    const onBreak = start(selectMode(initialTimerState(at("10:00:00")), "short"), at("10:00:00"));
    const next = startForTask(onBreak, { id: "t1", title: "写周报" }, at("10:02:00"));
    expect(next.task).toEqual({ id: "t1", title: "写周报" });
    expect(next.mode).toBe("focus");
    expect(next.phase).toEqual({ kind: "running", mode: "focus", endsAt: at("10:27:00") });
  });

  it.each([
    [25 * MIN, "25:00"],
    [247_000, "04:07"],
    [180 * MIN, "180:00"],
    [-5, "00:00"],
  ])("clock text of %d ms is %s", (ms, text) => {
    expect(clockText(ms)).toBe(text);
  });

  it("uses the browser's local date", () => {
    expect(localDate(at("00:30:00", "2026-01-06"))).toBe("2026-01-06");
  });
});

describe("reading the stored state", () => {
  const now = at("10:00:00");
  const read = (stored: unknown) => {
    localStorage.setItem(TIMER_STORAGE_KEY, typeof stored === "string" ? stored : JSON.stringify(stored));
    return readStoredTimer(now);
  };

  it("falls back to the initial state for unreadable JSON", () => {
    expect(read("{oops").state).toEqual(initialTimerState(now));
  });

  it.each([
    [-3, 0],
    ["5", 0],
    [2.7, 2],
  ])("reads completedCount %j as %d", (stored, expected) => {
    expect(read({ completedDate: "2026-01-05", completedCount: stored }).state.completedCount).toBe(expected);
  });

  it.each([
    [0, 1],
    [500, 180],
    ["30", 25],
  ])("reads durations.focus %j as %d", (stored, expected) => {
    expect(read({ durations: { focus: stored } }).state.durations.focus).toBe(expected);
  });

  it("reads an unknown mode as focus and a task without a title as none", () => {
    const { state } = read({ mode: "sprint", task: { id: "t1" } });
    expect(state.mode).toBe("focus");
    expect(state.task).toBeNull();
  });

  it("completes a focus phase that ended while the page was closed", () => {
    const stored: FocusTimerState = {
      ...initialTimerState(now),
      completedCount: 2,
      phase: { kind: "running", mode: "focus", endsAt: at("09:50:00") },
    };
    const { state, finished } = read(stored);
    expect(finished).toBe("focus");
    expect(state.completedCount).toBe(3);
    expect(state.phase).toEqual({ kind: "idle" });
  });

  it("reads a paused phase with a negative remainder as zero", () => {
    expect(read({ phase: { kind: "paused", mode: "long", remainingMs: -10 } }).state.phase).toEqual({
      kind: "paused",
      mode: "long",
      remainingMs: 0,
    });
    expect(readTimerState({ phase: { kind: "running", mode: "nope", endsAt: 1 } }, now).phase).toEqual({ kind: "idle" });
  });
});

/** A fake audio output that records the oscillators it was asked for. */
class FakeAudioContext {
  static instances: FakeAudioContext[] = [];
  state: AudioContextState = "running";
  currentTime = 12;
  sampleRate = 8000;
  destination = {};
  oscillators: { type: string; frequency: number; start?: number; stop?: number; ramps: [number, number][] }[] = [];
  constructor() {
    FakeAudioContext.instances.push(this);
  }
  param(record?: { ramps: [number, number][] }) {
    return {
      value: 0,
      setValueAtTime: (v: number, t: number) => record?.ramps.push([v, t]),
      exponentialRampToValueAtTime: (v: number, t: number) => record?.ramps.push([v, t]),
    };
  }
  node() {
    return { connect: () => {}, disconnect: () => {} };
  }
  createOscillator() {
    const record = { type: "", frequency: 0, ramps: [] as [number, number][] } as FakeAudioContext["oscillators"][number];
    this.oscillators.push(record);
    const ctx = this;
    return {
      ...this.node(),
      set type(v: string) {
        record.type = v;
      },
      frequency: { ...ctx.param(), setValueAtTime: (v: number) => (record.frequency = v) },
      start: (t: number) => (record.start = t),
      stop: (t: number) => (record.stop = t),
      gainRecord: record,
    };
  }
  gains: [number, number][][] = [];
  createGain() {
    const ramps: [number, number][] = [];
    this.gains.push(ramps);
    return { ...this.node(), gain: this.param({ ramps }) };
  }
  createBiquadFilter() {
    return { ...this.node(), type: "", frequency: this.param() };
  }
  createBuffer(_channels: number, length: number) {
    const data = new Float32Array(length);
    return { getChannelData: () => data };
  }
  createBufferSource() {
    return { ...this.node(), buffer: null, loop: false, start: () => {}, stop: () => {} };
  }
  resume() {
    this.state = "running";
    return Promise.resolve();
  }
}

describe("chime", () => {
  it("plays three sine tones at +0, +0.16 and +0.32 s", () => {
    FakeAudioContext.instances = [];
    vi.stubGlobal("AudioContext", FakeAudioContext);
    new FocusAudio().chime();
    const ctx = FakeAudioContext.instances[0];
    expect(ctx.oscillators.map((o) => [o.type, o.frequency, o.start, o.stop])).toEqual([
      ["sine", 523.25, 12, 12.46],
      ["sine", 659.25, 12.16, 12.16 + 0.46],
      ["sine", 783.99, 12.32, 12.32 + 0.46],
    ]);
    expect(ctx.gains[0]).toEqual([
      [0.0001, 12],
      [0.045, 12.02],
      [0.0001, 12.42],
    ]);
    vi.unstubAllGlobals();
  });

  it("is skipped silently without an audio output", () => {
    vi.stubGlobal("AudioContext", undefined);
    expect(() => new FocusAudio().chime()).not.toThrow();
    vi.unstubAllGlobals();
  });
});

describe("dock", () => {
  function fakeAudio() {
    return { chime: vi.fn(), resume: vi.fn(), stopAmbient: vi.fn(), startAmbient: vi.fn(async () => true) } as unknown as FocusAudio & {
      chime: ReturnType<typeof vi.fn>;
      stopAmbient: ReturnType<typeof vi.fn>;
    };
  }

  function dock() {
    vi.useFakeTimers({ toFake: ["Date", "setInterval", "clearInterval", "setTimeout", "clearTimeout"] });
    vi.setSystemTime(at("10:00:00"));
    document.title = "Tavrin · 今日";
    const audio = fakeAudio();
    const view = mount(<FocusDock audio={audio} />);
    return { ...view, audio };
  }

  const assistive = (root: ParentNode) => root.querySelector(".focus-dock [role=status]")!.textContent;

  it("shows the running phase in the title and announces its end with the chime", async () => {
    const { container, audio } = dock();
    await click(byText(container, "番茄专注", "button"));
    await advance(1000);
    expect(document.title).toBe("24:59 · 专注 · Tavrin");
    expect(byText(container, "暂停", "button")).toBeDefined();
    await advance(24 * MIN + 59_000);
    expect(audio.chime).toHaveBeenCalledTimes(1);
    expect(document.title).toBe("Tavrin · 今日");
    expect(assistive(container)).toBe("专注完成，今日完成 1 个番茄。专注完成，今天已完成 1 个番茄");
    expect(byText(container, "开始小憩", "button")).toBeDefined();
    const stored = JSON.parse(localStorage.getItem(TIMER_STORAGE_KEY)!);
    expect(stored.completedCount).toBe(1);
  });

  it("restores the base title when it goes away", async () => {
    const { container, unmount } = dock();
    await click(byText(container, "番茄专注", "button"));
    await advance(1000);
    unmount();
    expect(document.title).toBe("Tavrin · 今日");
  });

  it("completes a phase that ended while closed: no chime, no announcement", async () => {
    localStorage.setItem(
      TIMER_STORAGE_KEY,
      JSON.stringify({ ...initialTimerState(at("09:00:00")), phase: { kind: "running", mode: "focus", endsAt: at("09:30:00") } }),
    );
    const { container, audio } = dock();
    await advance(500);
    expect(audio.chime).not.toHaveBeenCalled();
    expect(container.querySelector(".focus-status")!.textContent).toBe("专注完成");
    expect(assistive(container)).toBe("专注完成，今日完成 1 个番茄。");
  });

  it("is not shown while the stored state is disabled", () => {
    localStorage.setItem(TIMER_STORAGE_KEY, JSON.stringify({ enabled: false }));
    const { container } = dock();
    expect(container.querySelector(".focus-dock")).toBeNull();
  });

  it("adopts a published state; a disabled one stops the ambient sound", async () => {
    const { container, audio } = dock();
    act(() => {
      startFocusForTask({ id: "t1", title: "写周报" }, at("10:00:00"));
    });
    await flush();
    expect(container.querySelector(".focus-task")!.getAttribute("title")).toBe("写周报");
    expect(container.querySelector(".focus-status")!.textContent).toBe("专注中");
    act(() => publishTimerState({ ...initialTimerState(at("10:00:00")), enabled: false }));
    await flush();
    expect(audio.stopAmbient).toHaveBeenCalled();
    expect(container.querySelector(".focus-dock")).toBeNull();
  });

  it("publishes through the event with the whole state", () => {
    const seen: unknown[] = [];
    const stop = listenPageEvent("tavrin-pomodoro", (detail) => seen.push(detail));
    const state = initialTimerState(at("10:00:00"));
    publishTimerState(state);
    stop();
    expect(seen).toEqual([state]);
    expect(JSON.parse(localStorage.getItem(TIMER_STORAGE_KEY)!)).toEqual(state);
  });

  it("offers the mode group and durations in its panel while idle", async () => {
    const { container } = dock();
    await click(byLabel(container, "番茄钟设置"));
    const group = byLabel(container, "番茄钟模式")!;
    expect([...group.querySelectorAll("button")].map((b) => [b.textContent, b.getAttribute("aria-pressed")])).toEqual([
      ["专注", "true"],
      ["小憩", "false"],
      ["长休", "false"],
      ["自定义", "false"],
    ]);
    await click(byLabel(container, "专注增加五分钟"));
    expect(container.querySelector(".focus-clock")!.textContent).toBe("30:00");
    expect(byLabel(container, "专注减少五分钟")!.textContent).toBe("−");
    await click(byText(group, "长休", "button"));
    expect(byText(container, "开始长休", "button")).toBeDefined();
    await click(byText(container, "开始长休", "button"));
    expect(container.querySelector(".focus-durations")).toBeNull();
    expect((byText(group, "专注", "button") as HTMLButtonElement).disabled).toBe(true);
    act(() => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    });
    await flush();
    expect(byLabel(container, "番茄钟模式")).toBeUndefined();
  });

  it("plays and stops an ambient sound from the menu", async () => {
    const { container, audio } = dock();
    const soundButton = () => container.querySelector(".focus-sound > button") as HTMLButtonElement;
    await click(soundButton());
    const items = [...container.querySelectorAll(".focus-sound-menu button")].map((b) => b.textContent);
    expect(items).toEqual(["雨声", "篝火", "海浪", "白噪音", "关闭"]);
    await click(byText(container.querySelector(".focus-sound-menu")!, "海浪", "button"));
    expect(audio.startAmbient).toHaveBeenCalledWith("waves");
    expect(soundButton().textContent).toBe("海浪");
    expect(soundButton().getAttribute("aria-pressed")).toBe("true");
    await click(soundButton());
    await click(byText(container.querySelector(".focus-sound-menu")!, "海浪", "button"));
    expect(audio.stopAmbient).toHaveBeenCalledTimes(1);
    expect(soundButton().textContent).toBe("白噪音");
  });
});
