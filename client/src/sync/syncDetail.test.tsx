import { act } from "preact/test-utils";
import { describe, expect, it, vi } from "vitest";
import { holdsUnsavedInput } from "../core/closeGuard";
import { listenPageEvent } from "../core/events";
import type { Entity } from "../core/generated/commandTypes";
import { SyncIndicator } from "../frame/SyncIndicator";
import { advance, byLabel, byText, click, flush, mount } from "../test/render";
import { deferred, installFakeShell, type Answer } from "../test/fakeShell";
import { entityCard, MERGE_INVALID_TEXT, type EntityConflict } from "./conflicts";

// The tests run in Asia/Shanghai: 08:30 UTC is 16:30 there.
const UPDATED = "2026-01-05T08:30:00Z";
const UPDATED_SHOWN = "2026/1/5 16:30:00";

function entity(over: Partial<Entity> = {}): Entity {
  return {
    id: "t1",
    kind: "task",
    version: 3,
    data: { title: "买菜" },
    deleted: false,
    createdAt: "2026-01-05T08:00:00Z",
    updatedAt: UPDATED,
    ...over,
  };
}

function conflict(over: Partial<EntityConflict> = {}): EntityConflict {
  return {
    operationId: "op-1",
    local: [entity()],
    remote: [entity({ version: 4, data: { title: "买水果" } })],
    token: "token-1",
    message: "双端内容同时修改",
    ...over,
  };
}

const STATUS = {
  state: "online",
  entityPending: 2,
  entityConflicts: 1,
  entityCursor: 7,
  lastSuccess: "2026-01-05T08:00:00Z",
};

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

interface Setup {
  status?: Answer[];
  conflicts?: Answer[];
  resolve?: Answer[];
}

/** Mounts the widget over a scripted core and lets its first poll end. */
async function widget({ status = [{ ok: STATUS }], conflicts = [{ ok: [conflict()] }], resolve = [] }: Setup = {}) {
  vi.useFakeTimers();
  const shell = installFakeShell();
  shell.script("lan_sync_status", ...status);
  shell.script("lan_entity_conflicts", ...conflicts);
  if (resolve.length > 0) shell.script("lan_entity_resolve", ...resolve);
  const onRefresh = vi.fn();
  const { container } = mount(<SyncIndicator onRefresh={onRefresh} />);
  await flush();
  return { shell, container, onRefresh };
}

const widgetButton = (root: ParentNode) => root.querySelector<HTMLButtonElement>(".sync-button");
const dialog = () => document.querySelector<HTMLElement>('[role="dialog"][aria-label="工作空间同步"]');
const button = (text: string) => byText(dialog()!, text, "button") as HTMLButtonElement | undefined;
const mergeArea = () => byLabel(dialog()!, "合并后的内容") as HTMLTextAreaElement;

async function openDialog(root: ParentNode) {
  await click(widgetButton(root));
  expect(dialog()).not.toBeNull();
}

async function typeMerge(text: string) {
  const area = mergeArea();
  await act(async () => {
    area.value = text;
    area.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await flush();
}

function stubConfirm(answer: boolean) {
  return vi.spyOn(window, "confirm").mockReturnValue(answer);
}

describe("entity cards", () => {
  it.each([
    { name: "a task by its title", over: {}, heading: "任务 · 买菜", line: `版本 3 · ${UPDATED_SHOWN}` },
    {
      name: "a capture by its raw text",
      over: { kind: "capture", data: { title: null, rawText: "想法" } },
      heading: "收件箱 · 想法",
      line: `版本 3 · ${UPDATED_SHOWN}`,
    },
    { name: "an unknown kind by its id", over: { kind: "zzz", data: {} }, heading: "zzz · t1", line: `版本 3 · ${UPDATED_SHOWN}` },
    { name: "a kind that names an object member", over: { kind: "constructor", data: {} }, heading: "constructor · t1", line: `版本 3 · ${UPDATED_SHOWN}` },
    { name: "a deleted row", over: { kind: "desktop_row", deleted: true }, heading: "关联数据 · 买菜", line: `版本 3 · 已删除 · ${UPDATED_SHOWN}` },
  ])("titles $name", ({ over, heading, line }) => {
    const card = entityCard(entity(over));
    expect(card.heading).toBe(heading);
    expect(card.versionLine).toBe(line);
  });

  it("shows the data as indented JSON, and markup from a peer as text", async () => {
    const hostile = entity({ data: { title: "<img src=x onerror=alert(1)>", notes: "<b>x</b>" } });
    const { container } = await widget({ conflicts: [{ ok: [conflict({ local: [hostile], message: "<i>m</i>" })] }] });
    await openDialog(container);
    const card = dialog()!.querySelector(".sync-entity-card")!;
    expect(card.querySelector("strong")!.textContent).toBe("任务 · <img src=x onerror=alert(1)>");
    expect(card.querySelector("pre")!.textContent).toBe(
      '{\n  "title": "<img src=x onerror=alert(1)>",\n  "notes": "<b>x</b>"\n}',
    );
    expect(dialog()!.querySelector("img, b, i")).toBeNull();
  });
});

describe("sync detail dialog", () => {
  it("shows the status, the last success, the status message and the explanation", async () => {
    const message = "离线或证书验证失败；本机内容已保留";
    const { container } = await widget({ status: [{ ok: { ...STATUS, message } }] });
    await openDialog(container);
    const texts = [...dialog()!.querySelectorAll("h2, p")].map((el) => el.textContent);
    expect(texts.slice(0, 5)).toEqual([
      "工作空间同步",
      "已连接 · 待上传 2 · 冲突 1",
      "任务、项目、安排、记录、习惯等内容自动同步。修改先保存在本机，连接恢复后继续上传。",
      "最近成功：2026/1/5 16:00:00",
      message,
    ]);
    expect(dialog()!.querySelector('[role="alert"]')).toBeNull();
  });

  it("says when nothing was synced yet", async () => {
    const { container } = await widget({ status: [{ ok: { state: "offline", entityConflicts: 1 } }] });
    await openDialog(container);
    expect(byText(dialog()!, "最近成功：尚未同步", "p")).toBeDefined();
    expect(byText(dialog()!, "离线 · 待上传 0 · 冲突 1", "p")).toBeDefined();
  });

  it("focuses its close button, and Escape closes it without reaching the window", async () => {
    const { container } = await widget();
    await openDialog(container);
    expect(document.activeElement?.textContent).toBe("关闭同步详情");
    const reachedWindow = vi.fn();
    window.addEventListener("keydown", reachedWindow);
    await act(async () => {
      mergeArea().dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    });
    await flush();
    window.removeEventListener("keydown", reachedWindow);
    expect(reachedWindow).not.toHaveBeenCalled();
    expect(dialog()).toBeNull();
    expect(document.activeElement).toBe(widgetButton(container));
  });

  it("shows while open and conflicts exist, and keeps its open state while hidden", async () => {
    const none = { ...STATUS, entityConflicts: 0 };
    const { container } = await widget({
      // Polls: counted only; listed only; neither; counted again; (closed) counted.
      status: [{ ok: STATUS }, { ok: none }, { ok: none }, { ok: STATUS }, { ok: STATUS }],
      conflicts: [{ ok: [] }, { ok: [conflict()] }, { ok: [] }, { ok: [] }, { ok: [conflict()] }],
    });
    await openDialog(container);
    await advance(3000);
    expect(dialog()).not.toBeNull();
    await advance(3000);
    expect(dialog()).toBeNull();
    expect(widgetButton(container)).toBeNull();
    await advance(3000);
    expect(dialog()).not.toBeNull();
    await click(button("关闭同步详情"));
    expect(dialog()).toBeNull();
    expect(document.activeElement).toBe(widgetButton(container));
    await advance(3000);
    expect(dialog()).toBeNull();
  });
});

describe("conflict entry", () => {
  const three = conflict({ local: [entity(), entity({ id: "t2" }), entity({ id: "t3" })] });

  it("is summarised, collapsed at first, with both columns and the merge editor", async () => {
    const { container } = await widget({ conflicts: [{ ok: [three] }] });
    await openDialog(container);
    const entry = dialog()!.querySelector<HTMLDetailsElement>("details.sync-conflict")!;
    expect(entry.open).toBe(false);
    expect(entry.querySelector("summary")!.textContent).toBe("3 项关联内容同步冲突");
    expect(byText(entry, "双端内容同时修改", "p")).toBeDefined();
    expect(byLabel(entry, "本机版本")!.querySelectorAll(".sync-entity-card")).toHaveLength(3);
    expect(byLabel(entry, "服务端版本")!.querySelectorAll(".sync-entity-card")).toHaveLength(1);
    const merge = entry.querySelector<HTMLDetailsElement>("details.sync-merge")!;
    expect(merge.open).toBe(false);
    expect(merge.querySelector("summary")!.textContent).toBe("手动合并字段");
    expect(byText(merge, "编辑对象的 data 字段，保留对象标识；保存时会重新校验版本和关联。", "p")).toBeDefined();
    expect(mergeArea().getAttribute("rows")).toBe("14");
    expect(mergeArea().value).toBe(JSON.stringify(three.local, null, 2));
    expect([...merge.querySelectorAll("button")].map((b) => b.textContent)).toEqual([
      "载入最新本机版本重新编辑",
      "保存合并",
    ]);
  });

  const DECISION_BUTTONS = ["保留本机内容", "采用服务端", "载入最新本机版本重新编辑", "保存合并"];
  const disabled = () => DECISION_BUTTONS.map((text) => button(text)!.disabled);

  it("disables its buttons while a resolution runs and while one waits for its retry", async () => {
    const answer = deferred();
    const { container } = await widget({ resolve: [() => answer.promise] });
    stubConfirm(true);
    await openDialog(container);
    expect(disabled()).toEqual([false, false, false, false]);
    await click(button("保留本机内容"));
    expect(disabled()).toEqual([true, true, true, true]);
    expect(button("重试冲突处理")!.disabled).toBe(true);
    await act(async () => answer.reject("database is locked"));
    await flush();
    expect(disabled()).toEqual([true, true, true, true]);
    expect(button("重试冲突处理")!.disabled).toBe(false);
  });
});

describe("decisions", () => {
  const LOCAL_TEXT = "将选择的内容作为这一批关联对象的新版本上传？双方旧版本会保存在同步历史。";

  it("sends nothing when the confirm box is declined", async () => {
    const { shell, container } = await widget();
    const confirm = stubConfirm(false);
    await openDialog(container);
    await click(button("采用服务端"));
    expect(confirm).toHaveBeenCalledWith("采用服务端这一批关联内容？本机版本会保存在同步历史。");
    await click(button("保存合并"));
    expect(confirm).toHaveBeenLastCalledWith(LOCAL_TEXT);
    expect(shell.callsOf("lan_entity_resolve")).toHaveLength(0);
  });

  it("sends an accepted decision with a fresh resolution id and the current token", async () => {
    const { shell, container } = await widget({ resolve: [{ ok: null }, { ok: null }] });
    const confirm = stubConfirm(true);
    await openDialog(container);
    await click(button("保留本机内容"));
    expect(confirm).toHaveBeenCalledWith(LOCAL_TEXT);
    await click(button("采用服务端"));
    const [local, remote] = shell.callsOf("lan_entity_resolve").map((call) => call.args);
    expect(local).toEqual({
      operationId: "op-1",
      resolutionId: expect.stringMatching(UUID_V4),
      decision: "local",
      token: "token-1",
      merged: null,
    });
    expect(remote).toMatchObject({ decision: "remote", token: "token-1", merged: null });
    expect(remote.resolutionId).not.toBe(local.resolutionId);
  });
});

describe("merge editor", () => {
  const v = (n: number) =>
    conflict({ local: [entity({ version: n, data: { title: `本机 ${n}` } })], token: `token-${n}` });

  it("follows the polled list until edited, then keeps the token of the first edit until reloaded", async () => {
    const { shell, container } = await widget({
      conflicts: [{ ok: [v(1)] }, { ok: [v(2)] }, { ok: [v(3)] }],
      resolve: [{ fail: "冲突内容已更新，请刷新后再选择" }, { ok: null }],
    });
    stubConfirm(true);
    await openDialog(container);
    await advance(3000);
    expect(mergeArea().value).toBe(JSON.stringify(v(2).local, null, 2));
    expect(holdsUnsavedInput()).toBe(false);
    await typeMerge('[{"edited":1}]');
    // A typed merge holds input that a window close asks about.
    expect(holdsUnsavedInput()).toBe(true);
    await advance(3000);
    expect(mergeArea().value).toBe('[{"edited":1}]');
    await typeMerge('[{"edited":2}]');
    await click(button("保存合并"));
    expect(shell.callsOf("lan_entity_resolve")[0].args).toMatchObject({
      decision: "merge",
      token: "token-2",
      merged: [{ edited: 2 }],
    });
    await click(button("载入最新本机版本重新编辑"));
    expect(mergeArea().value).toBe(JSON.stringify(v(3).local, null, 2));
    await click(button("保存合并"));
    expect(shell.callsOf("lan_entity_resolve")[1].args).toMatchObject({
      decision: "merge",
      token: "token-3",
      merged: v(3).local,
    });
  });

  it("refuses a text that is no JSON array before asking, and sends any array unchanged", async () => {
    const { shell, container } = await widget({ resolve: [{ ok: null }] });
    const confirm = stubConfirm(true);
    await openDialog(container);
    for (const text of ['{"a":1}', "[1,"]) {
      await typeMerge(text);
      await click(button("保存合并"));
      expect(byText(dialog()!, MERGE_INVALID_TEXT, '[role="alert"]')).toBeDefined();
    }
    expect(confirm).not.toHaveBeenCalled();
    expect(shell.callsOf("lan_entity_resolve")).toHaveLength(0);
    await typeMerge('[1,"x"]');
    await click(button("保存合并"));
    expect(shell.callsOf("lan_entity_resolve")[0].args).toMatchObject({ merged: [1, "x"], token: "token-1" });
    expect(dialog()!.querySelector('[role="alert"]')).toBeNull();
  });
});

describe("answers", () => {
  it.each([
    { name: "success", answer: { ok: null } as Answer, alert: null, kept: false, reread: true, refreshed: true },
    {
      name: "a changed conflict",
      answer: { fail: "冲突内容已更新，请刷新后再选择" },
      alert: "冲突内容已更新，请刷新后再选择",
      kept: false,
      reread: true,
      refreshed: false,
    },
    {
      name: "a conflict settled already",
      answer: { fail: "冲突已处理，请刷新" },
      alert: "冲突已处理，请刷新",
      kept: false,
      reread: true,
      refreshed: false,
    },
    {
      name: "an unconfirmed failure",
      answer: { fail: "error returned from database: (code: 5) database is locked" },
      alert: "error returned from database: (code: 5) database is locked",
      kept: true,
      reread: false,
      refreshed: false,
    },
  ])("after $name", async ({ answer, alert, kept, reread, refreshed }) => {
    const { shell, container, onRefresh } = await widget({ resolve: [answer] });
    stubConfirm(true);
    await openDialog(container);
    const readsBefore = shell.callsOf("lan_entity_conflicts").length;
    onRefresh.mockClear();
    await click(button("保留本机内容"));
    expect(dialog()!.querySelector('[role="alert"]')?.textContent ?? null).toBe(alert);
    expect(button("重试冲突处理") !== undefined).toBe(kept);
    expect(button("保留本机内容")!.disabled).toBe(kept);
    expect(shell.callsOf("lan_entity_conflicts").length - readsBefore).toBe(reread ? 1 : 0);
    expect(onRefresh).toHaveBeenCalledTimes(refreshed ? 1 : 0);
  });

  it("resends the identical request on retry, and shows the list read after the success", async () => {
    const { shell, container, onRefresh } = await widget({
      conflicts: [{ ok: [conflict(), conflict({ operationId: "op-2" })] }, { ok: [conflict({ operationId: "op-2" })] }],
      resolve: [{ fail: "database is locked" }, { ok: null }],
    });
    stubConfirm(true);
    await openDialog(container);
    let events = 0;
    const unlisten = listenPageEvent("tavrin-lan-sync", () => (events += 1));
    onRefresh.mockImplementation(() => window.dispatchEvent(new CustomEvent("tavrin-lan-sync")));
    await click(button("保留本机内容"));
    await click(button("重试冲突处理"));
    const [first, retry] = shell.callsOf("lan_entity_resolve").map((call) => call.args);
    expect(retry).toEqual(first);
    expect(button("重试冲突处理")).toBeUndefined();
    expect(dialog()!.querySelector('[role="alert"]')).toBeNull();
    expect(dialog()!.querySelectorAll("details.sync-conflict")).toHaveLength(1);
    expect(events).toBe(1);
    unlisten();
  });

  it("ignores a decision while a resolution runs, and a re-read that fails", async () => {
    const answer = deferred();
    const { shell, container } = await widget({
      conflicts: [{ ok: [conflict()] }, { fail: "database is locked" }],
      resolve: [() => answer.promise],
    });
    stubConfirm(true);
    await openDialog(container);
    await click(button("保留本机内容"));
    const local = button("保留本机内容")!;
    await act(async () => {
      local.disabled = false;
      local.click();
    });
    await flush();
    expect(shell.callsOf("lan_entity_resolve")).toHaveLength(1);
    await act(async () => answer.resolve(null));
    await flush();
    expect(shell.callsOf("lan_entity_conflicts")).toHaveLength(2);
    expect(dialog()!.querySelectorAll("details.sync-conflict")).toHaveLength(1);
    expect(dialog()!.querySelector('[role="alert"]')).toBeNull();
  });
});

describe("refusals beside two conflicts", () => {
  const two = [conflict(), conflict({ operationId: "op-2", token: "token-2" })];
  const entry = (index: number) => dialog()!.querySelectorAll<HTMLElement>(".sync-conflict-entry")[index];
  const buttonsOf = (index: number) =>
    ["保留本机内容", "采用服务端", "载入最新本机版本重新编辑", "保存合并"].map(
      (text) => (byText(entry(index), text, "button") as HTMLButtonElement).disabled,
    );
  const retryOf = (index: number) => byText(entry(index), "重试冲突处理", "button") as HTMLButtonElement | undefined;

  async function refuseFirst(answer: Answer, decision: string) {
    const setup = await widget({ conflicts: [{ ok: two }, { ok: two }], resolve: [answer] });
    stubConfirm(true);
    await openDialog(setup.container);
    const reads = setup.shell.callsOf("lan_entity_conflicts").length;
    await click(byText(entry(0), decision, "button"));
    return { ...setup, rereads: setup.shell.callsOf("lan_entity_conflicts").length - reads };
  }

  it.each([
    { text: "合并不可增加或丢失批次实体", decision: "保存合并" },
    { text: "invalid args `merged` for command `lan_entity_resolve`: expected an Entity", decision: "保存合并" },
    { text: "等待完整服务端冲突批次到达", decision: "采用服务端" },
    { text: "同步批次存在缺失引用，已保留本机内容", decision: "保存合并" },
    { text: "无效同步实体", decision: "保存合并" },
    { text: "error returned from database: (code: 1555) UNIQUE constraint failed: lan_entity_history.id", decision: "保留本机内容" },
  ])("drop the request after the definite refusal $text", async ({ text, decision }) => {
    const { rereads } = await refuseFirst({ fail: text }, decision);
    expect(byText(entry(0), text, '[role="alert"]')).toBeDefined();
    expect(entry(1).querySelector('[role="alert"]')).toBeNull();
    expect(retryOf(0)).toBeUndefined();
    expect(buttonsOf(0)).toEqual([false, false, false, false]);
    expect(buttonsOf(1)).toEqual([false, false, false, false]);
    expect(rereads).toBe(1);
  });

  it.each([
    { name: "no answer", answer: { fail: undefined }, shown: "暂时无法完成操作，请重试。" },
    {
      name: "the generic retry sentence",
      answer: { fail: "未能确认操作结果，请重试；相同操作不会重复保存。" },
      shown: "未能确认操作结果，请重试；相同操作不会重复保存。",
    },
    {
      name: "a busy database",
      answer: { fail: "error returned from database: (code: 5) database is locked" },
      shown: "error returned from database: (code: 5) database is locked",
    },
    {
      name: "no connection in time",
      answer: { fail: "timed out while waiting for the database connection to become available" },
      shown: "timed out while waiting for the database connection to become available",
    },
  ])("keep the request after $name, locking only its own conflict", async ({ answer, shown }) => {
    const { rereads } = await refuseFirst(answer as Answer, "保留本机内容");
    expect(byText(entry(0), shown, '[role="alert"]')).toBeDefined();
    expect(retryOf(0)!.disabled).toBe(false);
    expect(retryOf(1)).toBeUndefined();
    expect(buttonsOf(0)).toEqual([true, true, true, true]);
    expect(buttonsOf(1)).toEqual([false, false, false, false]);
    expect(rereads).toBe(0);
  });

  it("shows a refusal whose conflict left the list above the others", async () => {
    const { container } = await widget({
      conflicts: [{ ok: two }, { ok: [two[1]] }],
      resolve: [{ fail: "冲突已处理，请刷新" }],
    });
    stubConfirm(true);
    await openDialog(container);
    await click(byText(entry(0), "采用服务端", "button"));
    expect(dialog()!.querySelectorAll(".sync-conflict-entry")).toHaveLength(1);
    expect(byText(dialog()!, "冲突已处理，请刷新", '[role="alert"]')).toBeDefined();
    expect(entry(0).querySelector('[role="alert"]')).toBeNull();
    expect(buttonsOf(0)).toEqual([false, false, false, false]);
  });

  it("drops a kept request once its retry meets a definite refusal", async () => {
    const { shell, container } = await widget({
      conflicts: [{ ok: two }, { ok: two }],
      resolve: [{ fail: "database is locked" }, { fail: "合并不可增加或丢失批次实体" }],
    });
    stubConfirm(true);
    await openDialog(container);
    await click(byText(entry(0), "保存合并", "button"));
    await click(retryOf(0));
    const [first, retry] = shell.callsOf("lan_entity_resolve").map((call) => call.args);
    expect(retry).toEqual(first);
    expect(retryOf(0)).toBeUndefined();
    expect(buttonsOf(0)).toEqual([false, false, false, false]);
  });
});
