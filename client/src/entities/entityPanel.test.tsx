import { describe, expect, it, vi } from "vitest";
import { act } from "preact/test-utils";
import { busyState, holds } from "../core/busy";
import { holdsUnsavedInput } from "../core/closeGuard";
import { dispatchPageEvent } from "../core/events";
import { deferred, installFakeShell, type Deferred, type FakeShell } from "../test/fakeShell";
import { advance, byLabel, byText, click, flush, mount } from "../test/render";
import { typeInto } from "../test/workspace";
import { EntityPanel } from "./EntityPanel";
import type { Entity } from "./entityClient";

const NOW = Date.parse("2026-01-05T08:30:00.123Z");
const V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const STRATEGY_BODY = "问题：\n\n指导方针：\n\n一致行动：\n\n明确不做：\n\n调整或停止条件：";
const DECISION_BODY = "事实：\n\n解释：\n\n替代解释：\n\n预期：\n\n检查日期：\n\n实际结果：\n\n更新：";
const LOCKED = "error returned from database: (code: 5) database is locked";
const CHECK_FAILED = "error returned from database: (code: 275) CHECK constraint failed: trim(title) <> '' OR trim(body) <> ''";

function entity(id: string, kind: string, data: unknown, extra: Partial<Entity> = {}): Entity {
  return {
    id,
    kind,
    version: 3,
    data,
    deleted: false,
    createdAt: "2025-12-01T00:00:00.000Z",
    updatedAt: "2025-12-02T00:00:00.000Z",
    ...extra,
  };
}

const PLAN = entity("E1", "strategy", {
  title: "周计划",
  body: "旧正文",
  desktop: { table: "records", row: { id: "R1" } },
  links: ["L1"],
});

function setup(snapshot: unknown[] = [PLAN], ...edits: Parameters<FakeShell["script"]>[1][]) {
  const shell = installFakeShell();
  shell.always("lan_entity_snapshot", { ok: snapshot });
  if (edits.length > 0) shell.script("lan_entity_edit", ...edits);
  else shell.always("lan_entity_edit", { ok: null });
  const mounted = mount(<EntityPanel deps={{ now: () => NOW, newId: () => crypto.randomUUID() }} />);
  return { shell, ...mounted };
}

const panel = (root: ParentNode) => byLabel(root, "策略决策与专注")!;
const button = (root: ParentNode, text: string) => byText(root, text, "button") as HTMLButtonElement | undefined;
const alertText = (root: ParentNode) => panel(root).querySelector("[role=alert]")!.textContent;
const titleField = (root: ParentNode) => root.querySelector<HTMLInputElement>("input[aria-label=标题]")!;
const bodyField = (root: ParentNode) => root.querySelector<HTMLTextAreaElement>("textarea[aria-label=正文]")!;
const group = (root: ParentNode) => root.querySelector("fieldset")!;
const edits = (shell: FakeShell) => shell.callsOf("lan_entity_edit").map((call) => call.args);
const cards = (root: ParentNode) =>
  [...root.querySelectorAll("article")].map((card) =>
    [...card.children].map((child) => (child.tagName === "BUTTON" ? `[${child.textContent}]` : child.textContent)),
  );

async function saveForm(root: ParentNode) {
  await click(button(root, "保存内容"));
}

describe("the strategy and focus page", () => {
  it("shows its headings, the error of a failed first read, and the two new-record buttons", async () => {
    const shell = installFakeShell();
    shell.always("lan_entity_snapshot", { fail: "数据库无法打开" });
    const { container } = mount(<EntityPanel />);
    await flush();
    expect(container.querySelector("h2")!.textContent).toBe("策略与专注");
    expect(panel(container).querySelector("h3")!.textContent).toBe("策略、决策与专注");
    expect(panel(container).querySelector("p")!.textContent).toBe("与手机共享的策略、决策正文和专注记录。");
    expect(alertText(container)).toBe("数据库无法打开");
    expect([...panel(container).querySelectorAll("button")].map((el) => el.textContent)).toEqual(["新建策略", "新建决策"]);
  });

  it("lists live strategies, decisions and focus records in the snapshot's order, as text", async () => {
    const { container } = setup([
      entity("A", "strategy", { title: "已删", body: "x" }, { deleted: true }),
      entity("B", "task", { title: "任务" }),
      entity("C", "strategy", { body: "无题" }),
      entity("D", "decision", { title: "<b>x</b>", body: "事实：有", notes: "不显示" }),
      entity("E", "focus", { title: null, notes: "a\nb", durationSeconds: 1530 }),
      entity("F", "focus", { title: "专注一下" }),
    ]);
    await flush();
    expect(cards(container)).toEqual([
      ["策略", "策略", "无题", "[编辑 策略]"],
      ["<b>x</b>", "决策", "事实：有", "[编辑 <b>x</b>]"],
      ["专注记录", "专注记录 · 26 分钟", "a\nb", "[编辑 专注记录]"],
      ["专注一下", "专注记录 · 0 分钟", "", "[编辑 专注一下]"],
    ]);
    expect(container.querySelector("b")).toBeNull();
  });

  it("starts a new strategy or decision from its template, with no expected record", async () => {
    const { container, shell } = setup([]);
    await flush();
    await click(button(container, "新建决策"));
    expect(bodyField(container).value).toBe(DECISION_BODY);
    await click(button(container, "取消"));
    expect(edits(shell)).toEqual([]);

    await click(button(container, "新建策略"));
    expect(titleField(container).value).toBe("");
    expect(bodyField(container).value).toBe(STRATEGY_BODY);
    // The template alone holds no input a window close would ask about; a typed title does.
    expect(holdsUnsavedInput()).toBe(false);
    await typeInto(titleField(container), "周计划");
    expect(holdsUnsavedInput()).toBe(true);
    await saveForm(container);
    const [sent] = edits(shell);
    const created = sent.entity as Entity;
    expect(created.id).toMatch(V4);
    expect(created).toEqual({
      id: created.id,
      kind: "strategy",
      version: 1,
      data: { title: "周计划", body: STRATEGY_BODY },
      deleted: false,
      createdAt: "2026-01-05T08:30:00.123Z",
      updatedAt: "2026-01-05T08:30:00.123Z",
    });
    expect(sent.expected).toBeNull();
    expect(sent.operationId).toMatch(V4);
    expect(sent.operationId).not.toBe(created.id);
  });

  it("edits a listed record in place and sends everything else back unchanged", async () => {
    const focus = entity("F", "focus", { notes: "专注笔记", durationSeconds: 60 });
    const { container, shell } = setup([PLAN, focus]);
    await flush();
    await click(button(container, "编辑 周计划"));
    expect(titleField(container).required).toBe(true);
    expect(bodyField(container).getAttribute("rows")).toBe("14");
    expect([...container.querySelectorAll("fieldset button")].map((el) => el.textContent)).toEqual(["保存内容"]);
    expect([titleField(container).value, bodyField(container).value]).toEqual(["周计划", "旧正文"]);
    await typeInto(bodyField(container), "只做一件事");
    await saveForm(container);
    expect(edits(shell)[0].entity).toEqual({ ...PLAN, data: { ...(PLAN.data as object), body: "只做一件事" } });
    expect(edits(shell)[0].expected).toEqual(PLAN);

    await click(button(container, "编辑 专注记录"));
    expect([titleField(container).value, bodyField(container).value]).toEqual(["", "专注笔记"]);
    await typeInto(titleField(container), "读书");
    await typeInto(bodyField(container), "读了一章");
    await saveForm(container);
    expect(edits(shell)[1].entity).toEqual({
      ...focus,
      data: { title: "读书", body: "读了一章", notes: "专注笔记", durationSeconds: 60 },
    });
  });

  it("closes the form and reads the list again after a successful save", async () => {
    const { container, shell } = setup([PLAN], { ok: null });
    await flush();
    await click(button(container, "编辑 周计划"));
    shell.always("lan_entity_snapshot", { ok: [entity("E1", "strategy", { title: "周计划", body: "新" })] });
    await saveForm(container);
    expect(container.querySelector("form")).toBeNull();
    expect(shell.callsOf("lan_entity_snapshot")).toHaveLength(2);
    expect(cards(container)[0][2]).toBe("新");
    expect(alertText(container)).toBe("");
  });

  // Every answer of the core is a definite refusal: the command answers no sentence for an
  // unknown outcome. Only a failure without an answer keeps the request.
  it.each([
    ["内容已变化，请刷新后修改", false],
    ["STATE_CONFLICT: 版本不符", false],
    ["invalid args `entity` for command `lan_entity_edit`: missing field `kind`", false],
    [CHECK_FAILED, false],
    [LOCKED, false],
    [undefined, true],
  ])("after the failure %s the pending request is kept: %s", async (text, kept) => {
    const { container, shell } = setup([PLAN], { fail: text }, { ok: null });
    await flush();
    await click(button(container, "编辑 周计划"));
    await typeInto(titleField(container), "月计划");
    await saveForm(container);
    expect(alertText(container)).toBe(text ?? "暂时无法完成操作，请重试。");
    expect(group(container).disabled).toBe(kept);
    expect(shell.callsOf("lan_entity_snapshot")).toHaveLength(1);
    const retry = button(container, "重试保存内容");
    if (kept) {
      expect(retry!.disabled).toBe(false);
      await click(retry);
    } else {
      expect(retry).toBeUndefined();
      await saveForm(container);
    }
    const [first, second] = edits(shell);
    if (kept) expect(second).toEqual(first);
    else {
      expect(second.operationId).not.toBe(first.operationId);
      expect(second.entity).toEqual(first.entity);
    }
    expect(container.querySelector("form")).toBeNull();
  });

  it("sends one save at a time and holds the retry while it runs", async () => {
    const running: Deferred[] = [deferred(), deferred()];
    const { container, shell } = setup([PLAN], () => running[0].promise, () => running[1].promise);
    await flush();
    await click(button(container, "编辑 周计划"));
    await saveForm(container);
    await act(async () => void container.querySelector("form")!.requestSubmit());
    expect(edits(shell)).toHaveLength(1);
    await act(async () => running[0].reject(undefined));
    await flush();
    await click(button(container, "重试保存内容"));
    expect(button(container, "重试保存内容")!.disabled).toBe(true);
    await click(button(container, "重试保存内容"));
    expect(edits(shell)).toHaveLength(2);
    await act(async () => running[1].resolve(null));
    await flush();
    expect(container.querySelector("form")).toBeNull();
  });
});

describe("the form's own checks and its way out", () => {
  it("refuses a strategy whose title and body are blank before sending; a blank title with a body is sent", async () => {
    const { container, shell } = setup([]);
    await flush();
    await click(button(container, "新建策略"));
    await typeInto(titleField(container), "   ");
    await typeInto(bodyField(container), " \n ");
    await saveForm(container);
    expect(alertText(container)).toBe("请填写标题或正文");
    expect(edits(shell)).toHaveLength(0);
    expect(group(container).disabled).toBe(false);
    await typeInto(bodyField(container), "问题：搬家");
    await saveForm(container);
    expect(edits(shell)).toHaveLength(1);
  });

  it("keeps 取消 usable while a save runs and while a request waits for its retry; it drops the request", async () => {
    const running = deferred();
    const { container, shell } = setup([PLAN], () => running.promise, { fail: undefined }, { ok: null });
    await flush();
    await click(button(container, "编辑 周计划"));
    await saveForm(container);
    expect(button(container, "取消")!.disabled).toBe(false);
    await click(button(container, "取消"));
    expect(container.querySelector("form")).toBeNull();
    await act(async () => running.resolve(null));
    await flush();

    await click(button(container, "编辑 周计划"));
    await typeInto(titleField(container), "月计划");
    await saveForm(container);
    expect(group(container).disabled).toBe(true);
    const reads = shell.callsOf("lan_entity_snapshot").length;
    await click(button(container, "取消"));
    expect(container.querySelector("form")).toBeNull();
    expect(shell.callsOf("lan_entity_snapshot")).toHaveLength(reads + 1);

    await click(button(container, "编辑 周计划"));
    await saveForm(container);
    const [, unknown, next] = edits(shell);
    expect(next.operationId).not.toBe(unknown.operationId);
    expect(container.querySelector("form")).toBeNull();
  });
});

describe("refreshing the list", () => {
  const sync = async () => {
    act(() => dispatchPageEvent("tavrin-lan-sync"));
    await flush();
  };
  const reads = (shell: FakeShell) => shell.callsOf("lan_entity_snapshot").length;

  it("reads at once when idle, waits while a form is open, and retries a failed read a second later", async () => {
    vi.useFakeTimers();
    const { container, shell } = setup();
    await flush();
    await sync();
    expect(reads(shell)).toBe(2);

    await click(button(container, "编辑 周计划"));
    expect(holds(busyState(), "screenBusy")).toBe(true);
    await sync();
    await advance(3000);
    expect(reads(shell)).toBe(2);
    shell.script("lan_entity_snapshot", { fail: LOCKED });
    await click(button(container, "取消"));
    expect(holds(busyState(), "screenBusy")).toBe(false);
    await advance(1000);
    expect(reads(shell)).toBe(3);
    await advance(1000);
    expect(reads(shell)).toBe(4);
    await advance(3000);
    expect(reads(shell)).toBe(4);
    expect(alertText(container)).toBe("");
  });

  it("drops an answer overtaken by a newer read or arriving while the panel is busy", async () => {
    vi.useFakeTimers();
    const answers: Deferred[] = [deferred(), deferred(), deferred()];
    const shell = installFakeShell();
    shell.script("lan_entity_snapshot", ...answers.map((answer) => () => answer.promise));
    shell.always("lan_entity_edit", { ok: null });
    const { container, unmount } = mount(<EntityPanel />);
    await sync();
    await act(async () => answers[1].resolve([entity("N", "decision", { title: "新" })]));
    await act(async () => answers[0].resolve([entity("O", "decision", { title: "旧" })]));
    await flush();
    expect(cards(container).map((card) => card[0])).toEqual(["新"]);

    await sync();
    await click(button(container, "新建策略"));
    await act(async () => answers[2].resolve([]));
    await flush();
    await click(button(container, "取消"));
    expect(cards(container).map((card) => card[0])).toEqual(["新"]);

    await click(button(container, "新建策略"));
    expect(holds(busyState(), "screenBusy")).toBe(true);
    unmount();
    expect(holds(busyState(), "screenBusy")).toBe(false);
  });
});
