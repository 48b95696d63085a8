import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "preact/test-utils";
import { byLabel, byText, click, flush, mount } from "../test/render";
import { deferred, installFakeShell, type FakeShell } from "../test/fakeShell";
import { holdsUnsavedInput } from "../core/closeGuard";
import { dispatchPageEvent } from "../core/events";
import { RecurrencePanel } from "./RecurrencePanel";
import { ZoneChangePreview } from "./ZoneChangePreview";

const CONFLICT = "内容已更新，请刷新后重试；未保存的输入仍保留。";

function rule(effectiveDate: string, extra: Record<string, unknown> = {}) {
  return { effectiveDate, title: "晨跑", intervalDays: 1, active: true, weekdays: "[]", timeZone: "Asia/Shanghai", anchorDate: effectiveDate, ...extra };
}

function futureTask(id: string, occurrenceKey: string, version = 0) {
  return { id, version, occurrenceKey, title: "晨跑", exception: false, status: "todo" };
}

function entry(id: string, extra: { template?: Record<string, unknown>; [key: string]: unknown } = {}) {
  const { template, ...rest } = extra;
  return {
    template: {
      id,
      title: "晨跑",
      projectId: null,
      startDate: "2025-03-10",
      timeZone: "Asia/Shanghai",
      intervalDays: 1,
      weekdays: "[]",
      enabled: true,
      expandedThrough: null,
      version: 0,
      ...template,
    },
    rules: [rule("2025-03-10")],
    futureTasks: [],
    through: "2025-04-09",
    remaining: 31,
    ...rest,
  };
}

const PROJECTS = [
  { id: "P1", name: "进行", status: "active", archivedAt: null },
  { id: "P2", name: "完成", status: "completed", archivedAt: null },
  { id: "P3", name: "取消", status: "cancelled", archivedAt: null },
  { id: "P4", name: "归档", status: "archived", archivedAt: null },
  { id: "P5", name: "有归档时间", status: "active", archivedAt: "2025-03-01T00:00:00Z" },
  { id: "P6", name: "<b>规划</b>", status: "planning", archivedAt: null },
];

function shellWith(templates: unknown[], settings: unknown[] = [{ timeZone: "Asia/Shanghai", version: 0 }]): FakeShell {
  const shell = installFakeShell();
  shell.always("recurrence_snapshot", () => ({ templates: structuredClone(templates) }));
  shell.always("productivity_snapshot", { ok: { settings, projects: PROJECTS, tasks: [], days: [] } });
  shell.always("recurrence_command", { ok: null });
  return shell;
}

async function typeInto(el: Element | undefined | null, value: string) {
  if (!el) throw new Error("field is missing");
  await act(async () => {
    (el as HTMLInputElement).value = value;
    el.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await flush();
}

const sentActions = (shell: FakeShell) =>
  shell.callsOf("recurrence_command").map((call) => (call.args.command as { action: Record<string, unknown> }).action);
const operationIds = (shell: FakeShell) =>
  shell.callsOf("recurrence_command").map((call) => (call.args.command as { operationId: string }).operationId);
const readNames = (shell: FakeShell) =>
  shell.calls.map((call) => call.cmd).filter((cmd) => cmd.endsWith("_snapshot"));
const button = (root: ParentNode, text: string) => byText(root, text, "button") as HTMLButtonElement | undefined;
const alertText = (root: ParentNode) => root.querySelector(".recurrence-panel > [role=alert]")?.textContent ?? null;
const input = (root: ParentNode, label: string) => byLabel(root, label) as HTMLInputElement;

async function open(shell: FakeShell) {
  void shell;
  const mounted = mount(<RecurrencePanel />);
  await flush(20);
  return mounted.container;
}

describe("recurrence panel", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["Date", "setInterval", "clearInterval"] });
    // 01:00 on 2025-03-10 in Shanghai, still 2025-03-09 in UTC.
    vi.setSystemTime(new Date("2025-03-09T17:00:00Z"));
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    ["the first settings row's zone", [{ timeZone: "Asia/Shanghai", version: 2 }], "2025-03-10"],
    ["UTC without a settings row", [], "2025-03-09"],
  ])("reads the templates, then the workspace, and starts the form on today in %s", async (_name, settings, today) => {
    const shell = shellWith([], settings);
    const root = await open(shell);
    expect(readNames(shell)).toEqual(["recurrence_snapshot", "productivity_snapshot"]);
    expect(input(root, "开始日期").value).toBe(today);
    expect(byText(root, "重复任务", "h2")).toBeDefined();
  });

  it("offers the independent choice and only the open projects, names as text", async () => {
    const root = await open(shellWith([]));
    const options = [...root.querySelectorAll<HTMLOptionElement>("select[aria-label='归属'] option")];
    expect(options.map((o) => [o.value, o.textContent])).toEqual([
      ["", "独立任务"],
      ["P1", "进行"],
      ["P6", "<b>规划</b>"],
    ]);
    expect(root.querySelector("b")).toBeNull();
  });

  it("creates with the untrimmed title and the weekdays in ticking order, then renews the title and id only", async () => {
    const shell = shellWith([]);
    const root = await open(shell);
    const save = button(root, "保存规则")!;
    await typeInto(input(root, "标题"), "  ");
    expect(save.disabled).toBe(true);
    await typeInto(input(root, "标题"), "  晨跑 ");
    expect(holdsUnsavedInput()).toBe(true);
    await click(input(root, "周三"));
    await click(input(root, "周五"));
    await click(input(root, "周一"));
    await click(input(root, "周五"));
    await typeInto(input(root, "每隔天数"), "2");
    expect(save.disabled).toBe(false);
    const before = readNames(shell).length;
    await click(save);
    await flush(20);

    const [sent] = shell.callsOf("recurrence_command");
    const command = sent.args.command as { operationId: string; occurredAt: string; action: { id: string } };
    expect(command.operationId).toMatch(/^[0-9a-f-]{36}$/);
    expect(command.occurredAt).toBe("2025-03-09T17:00:00.000Z");
    expect(command.action).toEqual({
      type: "create",
      id: command.action.id,
      title: "  晨跑 ",
      projectId: null,
      startDate: "2025-03-10",
      intervalDays: 2,
      weekdays: [3, 1],
    });
    expect(readNames(shell).slice(before)).toEqual(["recurrence_snapshot", "productivity_snapshot"]);
    expect(input(root, "标题").value).toBe("");
    expect(holdsUnsavedInput()).toBe(false);
    expect(input(root, "开始日期").value).toBe("2025-03-10");
    expect(input(root, "每隔天数").value).toBe("2");
    expect([input(root, "周一").checked, input(root, "周三").checked, input(root, "周五").checked]).toEqual([true, true, false]);

    await typeInto(input(root, "标题"), "读书");
    await click(button(root, "保存规则"));
    await flush(20);
    const second = sentActions(shell)[1];
    expect(second.id).not.toBe(command.action.id);
    expect(second).toMatchObject({ title: "读书", weekdays: [3, 1], intervalDays: 2 });
  });

  it("sends the chosen project's id", async () => {
    const shell = shellWith([]);
    const root = await open(shell);
    await typeInto(input(root, "标题"), "周报");
    await act(async () => {
      const select = root.querySelector<HTMLSelectElement>("select[aria-label='归属']")!;
      select.value = "P1";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await click(button(root, "保存规则"));
    await flush(20);
    expect(sentActions(shell)[0].projectId).toBe("P1");
  });

  it("refuses a second write while one runs, and keeps the operation id of a failed create for its retry", async () => {
    const shell = shellWith([]);
    const first = deferred();
    shell.script("recurrence_command", () => first.promise, { fail: "未能确认保存结果，请重试；同一操作不会重复提交。" });
    const root = await open(shell);
    await typeInto(input(root, "标题"), "晨跑");
    await click(button(root, "保存规则"));
    expect(root.querySelector<HTMLFieldSetElement>("fieldset")!.disabled).toBe(true);
    // Enter in the form while the first save runs.
    await act(async () => {
      root.querySelector("form")!.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));
    });
    await flush();
    expect(alertText(root)).toBe("正在保存，请稍候");
    expect(shell.callsOf("recurrence_command")).toHaveLength(1);
    await act(async () => first.reject("未能确认保存结果，请重试；同一操作不会重复提交。"));
    await flush(20);
    expect(alertText(root)).toBe("未能确认保存结果，请重试；同一操作不会重复提交。");

    const reads = readNames(shell).length;
    await click(button(root, "保存规则"));
    await flush(20);
    expect(alertText(root)).toBe("未能确认保存结果，请重试；同一操作不会重复提交。");
    expect(readNames(shell).length).toBe(reads);
    const ids = operationIds(shell);
    expect(ids).toHaveLength(2);
    expect(ids[1]).toBe(ids[0]);
    expect(input(root, "标题").value).toBe("晨跑");
  });

  it("shows a failed read in the alert", async () => {
    const shell = shellWith([]);
    shell.script("recurrence_snapshot", { fail: "无法读取数据，请重试。" });
    const root = await open(shell);
    expect(alertText(root)).toBe("无法读取数据，请重试。");
  });

  it("draws each card's state and progress lines, expands the next batch and hides the buttons of a stopped one", async () => {
    const shell = shellWith([
      entry("A", { template: { title: "<i>晨跑</i>" } }),
      entry("B", { template: { expandedThrough: "2025-04-09" }, remaining: 0 }),
      entry("C", { template: { enabled: false, title: "停了" }, remaining: 0 }),
    ]);
    const root = await open(shell);
    const cards = [...root.querySelectorAll<HTMLElement>(".recurrence-card")];
    expect(cards.map((card) => [card.querySelector("h3")!.textContent, card.querySelector(".recurrence-state")!.textContent, card.querySelector(".recurrence-progress")!.textContent])).toEqual([
      ["<i>晨跑</i>", "启用 · Asia/Shanghai · 从 2025-03-10 开始", "已检查至 尚未展开；到 2025-04-09 尚余 31 项"],
      ["晨跑", "启用 · Asia/Shanghai · 从 2025-03-10 开始", "已检查至 2025-04-09；到 2025-04-09 尚余 0 项"],
      ["停了", "已停止 · Asia/Shanghai · 从 2025-03-10 开始", "已检查至 尚未展开；到 2025-04-09 尚余 0 项"],
    ]);
    expect(root.querySelector("i")).toBeNull();
    expect(button(cards[1], "补齐下一批（最多100项）")!.disabled).toBe(true);
    expect(cards[2].querySelectorAll("button")).toHaveLength(0);

    const write = deferred();
    shell.script("recurrence_command", () => write.promise);
    await click(button(cards[0], "补齐下一批（最多100项）"));
    expect(sentActions(shell)).toEqual([{ type: "expand", id: "A", through: "2025-04-09", batchSize: 100 }]);
    for (const text of ["补齐下一批（最多100项）", "修改未来规则…", "停止规则…"]) expect(button(cards[0], text)!.disabled).toBe(true);
    await act(async () => write.resolve(null));
    await flush(20);
    expect(button(root.querySelector(".recurrence-card")!, "补齐下一批（最多100项）")!.disabled).toBe(false);
  });

  it("stops a template at the card's version from its dialog, which holds the background refresh", async () => {
    const shell = shellWith([entry("A", { template: { version: 4 } })]);
    const root = await open(shell);
    await click(button(root, "停止规则…"));
    const dialog = root.querySelector<HTMLElement>("dialog[aria-label='停止重复规则']")!;
    expect(dialog.querySelector("p")!.textContent).toBe(
      "停止“晨跑”后不再生成新任务。已生成的任务、历史与未来发生项全部保留；请在近期页面逐项处理未来任务，再结束项目。",
    );
    const reads = shell.callsOf("recurrence_snapshot").length;
    act(() => dispatchPageEvent("tavrin-lan-sync"));
    await vi.advanceTimersByTimeAsync(3000);
    await flush();
    expect(shell.callsOf("recurrence_snapshot")).toHaveLength(reads);

    await click(button(dialog, "返回"));
    expect(root.querySelector("dialog")).toBeNull();
    await vi.advanceTimersByTimeAsync(1000);
    await flush();
    expect(shell.callsOf("recurrence_snapshot")).toHaveLength(reads + 1);

    shell.script("recurrence_command", { fail: CONFLICT }, { ok: null });
    await click(button(root, "停止规则…"));
    await click(button(root, "确认停止并保留已生成任务"));
    await flush(20);
    expect(alertText(root)).toBe(CONFLICT);
    expect(root.querySelector("dialog[aria-label='停止重复规则']")).not.toBeNull();
    await click(button(root, "确认停止并保留已生成任务"));
    await flush(20);
    expect(sentActions(shell)).toEqual([
      { type: "stop", id: "A", expectedVersion: 4 },
      { type: "stop", id: "A", expectedVersion: 4 },
    ]);
    expect(root.querySelector("dialog")).toBeNull();
    expect(alertText(root)).toBeNull();
  });
});

describe("rule editor", () => {
  const versions = () =>
    entry("A", {
      template: { version: 7 },
      rules: [
        rule("2025-03-03", { title: "晨跑", intervalDays: 2, weekdays: "[]", timeZone: "Asia/Shanghai" }),
        rule("2025-03-20", { title: "夜跑", intervalDays: 1, weekdays: "[6,2]", timeZone: "Europe/Berlin" }),
      ],
      futureTasks: [futureTask("T1", "2025-03-17", 3), futureTask("T2", "2025-03-24", 1)],
    });

  async function openEditor(shell: FakeShell) {
    const root = await open(shell);
    await click(button(root, "修改未来规则…"));
    return { root, dialog: root.querySelector<HTMLElement>("dialog[aria-label='修改未来重复规则']")! };
  }

  const form = (dialog: HTMLElement) => ({
    date: input(dialog, "生效日期（明天起）").value,
    title: input(dialog, "未来标题").value,
    interval: input(dialog, "每隔天数").value,
    weekdays: ["周一", "周二", "周六"].filter((label) => input(dialog, label).checked),
    zone: input(dialog, "规则时区").value,
  });

  it("fills from the latest version, refills from the version in force on a changed date, and needs a date and a title", async () => {
    const { dialog } = await openEditor(shellWith([versions()]));
    expect(form(dialog)).toEqual({ date: "2025-03-20", title: "夜跑", interval: "1", weekdays: ["周二", "周六"], zone: "Europe/Berlin" });
    await typeInto(input(dialog, "生效日期（明天起）"), "2025-03-12");
    expect(form(dialog)).toEqual({ date: "2025-03-12", title: "晨跑", interval: "2", weekdays: [], zone: "Asia/Shanghai" });
    await typeInto(input(dialog, "生效日期（明天起）"), "2025-03-01");
    expect(form(dialog).title).toBe("晨跑");

    const previewButton = () => button(dialog, "预览受影响任务")!;
    await typeInto(input(dialog, "未来标题"), " ");
    expect(previewButton().disabled).toBe(true);
    await typeInto(input(dialog, "未来标题"), "晨跑2");
    await typeInto(input(dialog, "生效日期（明天起）"), "");
    expect(previewButton().disabled).toBe(true);
  });

  it("previews the edit with the card's tasks, lists each effect and confirms exactly the previewed action", async () => {
    const shell = shellWith([versions()]);
    shell.always("recurrence_edit_preview", {
      ok: {
        effects: [
          { id: "T1", occurrenceKey: "2025-03-17", title: "晨跑", effect: "cancel", nextStatus: "cancelled" },
          { id: "T2", occurrenceKey: "2025-03-18", title: "晨跑", effect: "preserveHistory", nextStatus: null },
          { id: "T3", occurrenceKey: "2025-03-19", title: "<b>晨跑</b>", effect: "preserveOverride", nextStatus: null },
          { id: "T4", occurrenceKey: "2025-03-20", title: "晨跑", effect: "update", nextStatus: "todo" },
        ],
      },
    });
    const { root, dialog } = await openEditor(shell);
    await typeInto(input(dialog, "生效日期（明天起）"), "2025-03-12");
    await typeInto(input(dialog, "未来标题"), "晨跑2");
    await typeInto(input(dialog, "规则时区"), "Europe/Berlin");
    await click(input(dialog, "周日"));
    await click(byText(dialog, "明确覆盖已手动修改的未来例外（包括取消）", "label")!.querySelector("input"));
    await click(button(dialog, "预览受影响任务"));
    await flush(20);

    const previewed = {
      type: "edit",
      id: "A",
      expectedVersion: 7,
      effectiveDate: "2025-03-12",
      title: "晨跑2",
      intervalDays: 2,
      weekdays: [7],
      timeZone: "Europe/Berlin",
      expectedTasks: [["T1", 3], ["T2", 1]],
      overwriteOverrides: true,
    };
    expect(shell.callsOf("recurrence_edit_preview").map((call) => call.args)).toEqual([{ action: previewed }]);
    expect(dialog.querySelector<HTMLFieldSetElement>("fieldset")!.disabled).toBe(true);
    expect(byText(dialog, "预览受影响任务", "button")).toBeUndefined();
    expect(dialog.querySelector(".work-preview p")!.textContent).toBe(
      "时区 Asia/Shanghai → Europe/Berlin。已有发生键和完成记录不变；日期型实例仍显示原日期。下次补齐按新规则生成缺少的日期。",
    );
    expect([...dialog.querySelectorAll(".recurrence-effects li")].map((li) => li.textContent)).toEqual([
      "2025-03-17 · 晨跑 → 取消此未来任务",
      "2025-03-18 · 晨跑 → 保留完成历史",
      "2025-03-19 · <b>晨跑</b> → 保留手动例外",
      "2025-03-20 · 晨跑 → 标题改为 晨跑2，恢复原定计划日期；保留进行状态（已取消项恢复待办）",
    ]);

    shell.script("recurrence_command", { fail: CONFLICT }, { ok: null });
    await click(button(dialog, "确认未来规则"));
    await flush(20);
    expect(alertText(root)).toBe(CONFLICT);
    expect(root.querySelector("dialog[aria-label='修改未来重复规则'] .work-preview")).not.toBeNull();
    await click(button(dialog, "确认未来规则"));
    await flush(20);
    expect(sentActions(shell)).toEqual([previewed, previewed]);
    expect(root.querySelector("dialog")).toBeNull();
  });

  it("goes back to an editable form that previews a new action from the card's fresh version", async () => {
    let version = 7;
    const shell = installFakeShell();
    shell.always("recurrence_snapshot", () => ({ templates: [entry("A", { template: { version } })] }));
    shell.always("productivity_snapshot", { ok: { settings: [], projects: [], tasks: [], days: [] } });
    shell.always("recurrence_edit_preview", { ok: { effects: [] } });
    const { dialog } = await openEditor(shell);
    await typeInto(input(dialog, "生效日期（明天起）"), "2025-03-12");
    await click(button(dialog, "预览受影响任务"));
    await flush(20);
    expect(byText(dialog, "没有已生成的受影响任务。", "p")).toBeDefined();
    expect(button(dialog, "确认未来规则")!.disabled).toBe(false);

    version = 8;
    act(() => dispatchPageEvent("tavrin-lan-sync"));
    await flush(20);
    await click(button(dialog, "返回修改"));
    expect(dialog.querySelector<HTMLFieldSetElement>("fieldset")!.disabled).toBe(false);
    expect(dialog.querySelector(".work-preview")).toBeNull();
    await click(button(dialog, "预览受影响任务"));
    await flush(20);
    const sent = shell.callsOf("recurrence_edit_preview").map((call) => (call.args.action as { expectedVersion: number }).expectedVersion);
    expect(sent).toEqual([7, 8]);
  });

  it("shows a failed preview in its own alert and closes on 关闭", async () => {
    const shell = shellWith([versions()]);
    shell.always("recurrence_edit_preview", { fail: "生效日期需从明天开始" });
    const { root, dialog } = await openEditor(shell);
    await click(button(dialog, "预览受影响任务"));
    await flush(20);
    expect(dialog.querySelector("[role=alert]")!.textContent).toBe("生效日期需从明天开始");
    expect(alertText(root)).toBeNull();
    expect(dialog.querySelector<HTMLFieldSetElement>("fieldset")!.disabled).toBe(false);
    await click(button(dialog, "关闭"));
    expect(root.querySelector("dialog")).toBeNull();
  });
});

describe("zone change preview", () => {
  async function preview(shell: FakeShell, zone: string) {
    const onExpected = vi.fn();
    const { container } = mount(<ZoneChangePreview zone={zone} onExpected={onExpected} />);
    await click(button(container, "预览时区影响"));
    await flush(20);
    return { root: container, onExpected, shell };
  }

  it("refuses a name the browser cannot format in, without reading", async () => {
    const shell = shellWith([entry("A")]);
    const { root, onExpected } = await preview(shell, "Mars/Base");
    expect(root.querySelector("[role=alert]")!.textContent).toBe("请输入有效 IANA 时区");
    expect(shell.calls).toHaveLength(0);
    expect(onExpected).not.toHaveBeenCalled();
  });

  it("lists the enabled templates with the generated tasks that keep their dates and hands back their versions", async () => {
    const shell = shellWith([
      entry("A", { template: { version: 3 }, futureTasks: [futureTask("T1", "2025-03-10"), futureTask("T2", "2025-03-11")] }),
      entry("S", { template: { enabled: false, title: "停了" } }),
    ]);
    const { root, onExpected } = await preview(shell, "Europe/Berlin");
    expect(shell.calls.map((call) => call.cmd)).toEqual(["recurrence_snapshot"]);
    expect(root.querySelector(".work-preview > p")!.textContent).toBe(
      "以下启用模板从明日起使用新时区。已生成实例的原定日期、身份和历史完成记录不变；尚未展开的日期按新时区解释。",
    );
    const entries = [...root.querySelectorAll("details")];
    expect(entries.map((d) => d.querySelector("summary")!.textContent)).toEqual([
      "晨跑：Asia/Shanghai → Europe/Berlin（2 个已生成未来实例保持原日期）",
    ]);
    expect([...entries[0].querySelectorAll("li")].map((li) => li.textContent)).toEqual(["晨跑 · 原定 2025-03-10", "晨跑 · 原定 2025-03-11"]);
    expect(onExpected).toHaveBeenCalledWith([["A", 3]]);
  });
});
