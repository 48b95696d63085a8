import { describe, expect, it, vi } from "vitest";
import {
  SYNC_UNAVAILABLE_TEXT,
  startSyncPoll,
  syncIndicatorView,
  type SyncSnapshot,
} from "./sync";
import { SyncIndicator } from "../frame/SyncIndicator";
import { listenPageEvent, dispatchPageEvent } from "./events";
import { advance, flush, mount } from "../test/render";
import { deferred, installFakeShell, type Answer } from "../test/fakeShell";

const ONLINE = { state: "online", entityCursor: 5, lastSuccess: "2026-01-05T08:00:00Z" };

/** Polls with scripted status answers; each poll also answers `lan_entity_conflicts` with []. */
function poll(statusAnswers: Answer[], conflictAnswers: Answer[] = [{ ok: [] }]) {
  const shell = installFakeShell();
  shell.script("lan_sync_status", ...statusAnswers);
  shell.script("lan_entity_conflicts", ...conflictAnswers);
  const snapshots: SyncSnapshot[] = [];
  let refreshes = 0;
  const stop = startSyncPoll({
    onUpdate: (s) => snapshots.push(s),
    onRefresh: () => {
      refreshes += 1;
      dispatchPageEvent("tavrin-lan-sync");
    },
  });
  return { shell, snapshots, stop, refreshes: () => refreshes };
}

describe("sync poll", () => {
  it.each([
    { name: "the same pass twice", answers: [{ ok: ONLINE }, { ok: ONLINE }], expected: [1, 1] },
    {
      name: "no last success, then one",
      answers: [{ ok: { state: "online" } }, { ok: { state: "online", lastSuccess: "2026-01-05T08:00:00Z" } }],
      expected: [0, 1],
    },
    {
      name: "a new cursor without a last success",
      answers: [{ ok: ONLINE }, { ok: { ...ONLINE, entityCursor: 6, lastSuccess: null } }],
      expected: [1, 1],
    },
    {
      name: "a new cursor with the same last success",
      answers: [{ ok: ONLINE }, { ok: { ...ONLINE, entityCursor: 6 } }],
      expected: [1, 2],
    },
  ])("refreshes once per new sync pass: $name", async ({ answers, expected }) => {
    vi.useFakeTimers();
    let events = 0;
    const unlisten = listenPageEvent("tavrin-lan-sync", () => (events += 1));
    const { refreshes, stop } = poll(answers);
    await flush();
    expect(refreshes()).toBe(expected[0]);
    await advance(3000);
    expect(refreshes()).toBe(expected[1]);
    expect(events).toBe(expected[1]);
    stop();
    unlisten();
  });

  it("shows a failed poll as offline and keeps polling 3 s after each poll ends", async () => {
    vi.useFakeTimers();
    const gate = deferred();
    const { shell, snapshots, stop } = poll([{ fail: "该功能尚未提供。" }, () => gate.promise]);
    await flush();
    expect(snapshots.at(-1)?.status).toEqual({ state: "offline", message: SYNC_UNAVAILABLE_TEXT });
    expect(shell.callsOf("lan_entity_conflicts")).toHaveLength(0);
    await advance(2999);
    expect(shell.callsOf("lan_sync_status")).toHaveLength(1);
    await advance(1);
    expect(shell.callsOf("lan_sync_status")).toHaveLength(2);
    // The second poll hangs: no further poll starts meanwhile.
    await advance(9000);
    expect(shell.callsOf("lan_sync_status")).toHaveLength(2);
    gate.resolve({ state: "starting" });
    await flush();
    expect(shell.callsOf("lan_entity_conflicts")).toHaveLength(1);
    await advance(3000);
    expect(shell.callsOf("lan_sync_status")).toHaveLength(3);
    stop();
    await advance(6000);
    expect(shell.callsOf("lan_sync_status")).toHaveLength(3);
  });

  it("keeps the last conflict list when a later poll fails", async () => {
    vi.useFakeTimers();
    const { snapshots, stop } = poll(
      [{ ok: { state: "online" } }, { fail: "down" }],
      [{ ok: [{ operationId: "o1" }] }],
    );
    await flush();
    await advance(3000);
    expect(snapshots.at(-1)).toEqual({
      status: { state: "offline", message: SYNC_UNAVAILABLE_TEXT },
      conflicts: [{ operationId: "o1" }],
    });
    stop();
  });
});

describe("sync indicator view", () => {
  it.each([
    {
      status: { state: "online", entityPending: 2, entityConflicts: 0 },
      conflicts: [],
      label: "同步：已连接；待上传 2；冲突 0",
      visual: "online",
    },
    { status: { state: "starting" }, conflicts: [], label: "同步：正在连接；待上传 0；冲突 0", visual: "starting" },
    { status: { state: "unpaired" }, conflicts: [], label: "同步：尚未配对；待上传 0；冲突 0", visual: "unpaired" },
    { status: { state: "weird" }, conflicts: [], label: "同步：离线；待上传 0；冲突 0", visual: "weird" },
    { status: {}, conflicts: [], label: "同步：离线；待上传 0；冲突 0", visual: "offline" },
    {
      status: { state: "online", entityConflicts: 1 },
      conflicts: [],
      label: "同步：已连接；待上传 0；冲突 1",
      visual: "conflict",
    },
    {
      status: { state: "online", entityConflicts: 0 },
      conflicts: [{ operationId: "o1" }],
      label: "同步：已连接；待上传 0；冲突 0",
      visual: "conflict",
    },
  ])("$label ($visual)", ({ status, conflicts, label, visual }) => {
    const view = syncIndicatorView({ status, conflicts });
    expect(view.label).toBe(label);
    expect(view.visualState).toBe(visual);
    expect(view.title).toBe(visual === "conflict" ? `${label}，点击处理冲突` : label);
  });

  it("renders a plain image without conflicts and a button that opens the panel with them", async () => {
    vi.useFakeTimers();
    const shell = installFakeShell();
    shell.script("lan_sync_status", { ok: { state: "starting" } }, { ok: { state: "online", entityConflicts: 1 } });
    shell.always("lan_entity_conflicts", { ok: [] });
    const { container } = mount(<SyncIndicator onRefresh={() => {}} />);
    await flush();
    const indicator = container.querySelector(".sync-indicator")!;
    expect(indicator.getAttribute("data-state")).toBe("starting");
    expect(container.querySelector("button")).toBeNull();
    expect(container.querySelector('[role="img"]')?.getAttribute("aria-label")).toBe(
      "同步：正在连接；待上传 0；冲突 0",
    );
    await advance(3000);
    const button = container.querySelector("button")!;
    expect(button.title).toBe("同步：已连接；待上传 0；冲突 1，点击处理冲突");
    expect(indicator.getAttribute("data-state")).toBe("conflict");
    button.click();
    await flush();
    expect(container.querySelector('[aria-label="工作空间同步"]')).not.toBeNull();
  });
});
