import { describe, expect, it } from "vitest";
import { act } from "preact/test-utils";
import { byLabel, byText, click, flush, mount } from "../test/render";
import { pick, pickerOptions, pickerText } from "../test/picker";
import { deferred, installFakeShell, type FakeShell } from "../test/fakeShell";
import { dispatchPageEvent, listenPageEvent } from "../core/events";
import { busyState, holds } from "../core/busy";
import { SearchScreen } from "./SearchScreen";
import { defaultCondition, newSearchQuery, type ViewQuery } from "./model";

function preset(name: string, groups: ViewQuery["groups"]) {
  return {
    name,
    query: { text: "", entityType: "task", projectId: null, status: null, includeArchived: false, groups, sort: "priority", groupBy: "project" },
  };
}

const PRESETS = [
  preset("未安排独立任务", [[{ field: "independent", op: "eq", value: "true" }, { field: "plan", op: "empty", value: "" }]]),
  preset("集中推进", [[{ field: "nextAction", op: "eq", value: "true" }]]),
  preset("零碎处理", [[{ field: "estimate", op: "lte", value: "15" }, { field: "status", op: "eq", value: "todo" }]]),
  preset("等待跟进", [[{ field: "status", op: "eq", value: "waiting" }]]),
  preset("本周期限", [[{ field: "deadline", op: "thisWeek", value: "" }]]),
];

const CATALOG = {
  views: [],
  projects: [{ id: "p-move", name: "搬家" }],
  labels: [{ id: "l-home", name: "家务" }],
  presets: PRESETS,
};

const result = (rows: unknown[], warnings: string[] = []) => ({ rows, warnings, today: "2025-03-10", timeZone: "Asia/Shanghai" });

function row(id: string, type: string, extra: Record<string, unknown> = {}) {
  return { id, type, title: id, body: "", status: "todo", projectName: null, group: type, ...extra };
}

const select = (root: ParentNode, label: string) => byLabel(root, label) as HTMLSelectElement;
const button = (root: ParentNode, text: string) => byText(root, text, "button") as HTMLButtonElement;
const sentQueries = (shell: FakeShell) => shell.callsOf("view_query").map((call) => call.args.query as ViewQuery);
const alerts = (root: ParentNode) => [...root.querySelectorAll("[role=alert]")].map((el) => el.textContent);

async function choose(el: HTMLSelectElement | HTMLInputElement, value: string) {
  await act(async () => {
    el.value = value;
    el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
  });
  await flush();
}

async function open(shell: FakeShell) {
  const mounted = mount(<SearchScreen />);
  await flush(10);
  void shell;
  return mounted;
}

function shellWith(...answers: Parameters<FakeShell["script"]>[1][]) {
  const shell = installFakeShell();
  shell.always("view_snapshot", { ok: CATALOG });
  if (answers.length > 0) shell.script("view_query", ...answers);
  return shell;
}

async function pressEnter(field: HTMLElement, isComposing: boolean) {
  await act(async () => {
    field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", isComposing, bubbles: true, cancelable: true }));
  });
  await flush();
}

describe("search screen: opening and running", () => {
  it("opens on the catalogue alone with the text field focused and no result", async () => {
    const shell = shellWith();
    const { container } = await open(shell);
    expect(shell.calls.map((call) => call.cmd)).toEqual(["view_snapshot"]);
    expect(container.textContent).toContain("本机离线搜索。回收站内容不参与结果。");
    expect(container.textContent).toContain("输入文字或选择预设后查询；尚未执行搜索。");
    expect(document.activeElement).toBe(byLabel(container, "搜索文字"));
    expect(PRESETS.every((p) => button(container, p.name))).toBe(true);
  });

  it("shows a failed catalogue read as an alert with a reload that reads again", async () => {
    const shell = installFakeShell();
    shell.script("view_snapshot", { fail: "无法读取保存视图，请重试。" }, { ok: CATALOG });
    const { container } = await open(shell);
    expect(alerts(container)).toEqual(["无法读取保存视图，请重试。"]);
    expect(container.textContent).toContain("正在加载搜索…");
    await click(button(container, "重新加载"));
    expect(button(container, "新搜索")).toBeDefined();
    expect(alerts(container)).toEqual([]);
  });

  it("runs the fresh query from 新搜索 and a preset's query from its button", async () => {
    const shell = shellWith({ ok: result([]) });
    const { container } = await open(shell);
    await click(button(container, "新搜索"));
    expect(shell.calls.at(-1)).toEqual({
      cmd: "view_query",
      args: { query: { text: "", entityType: "all", projectId: null, status: null, includeArchived: false, groups: [], sort: "title", groupBy: "type" } },
    });
    await click(button(container, "零碎处理"));
    expect(sentQueries(shell).at(-1)).toEqual(PRESETS[2].query);
    expect(select(container, "类型").value).toBe("task");
    expect(select(container, "条件 1-2 字段").value).toBe("status");
  });

  it("shows only the newest answer and keeps busy until it arrives", async () => {
    const first = deferred();
    const second = deferred();
    const shell = shellWith(() => first.promise, () => second.promise);
    const { container } = await open(shell);
    const field = byLabel(container, "搜索文字")!;
    await choose(field as HTMLInputElement, "甲");
    await pressEnter(field, false);
    expect(button(container, "查询中…").disabled).toBe(true);
    expect(holds(busyState(), "screenBusy")).toBe(true);
    // The form waits while busy; the second run comes from the submit handler itself.
    await act(async () => {
      container.querySelector("form")!.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));
    });
    await act(async () => second.resolve(result([row("第二", "task")])));
    await flush();
    await act(async () => first.resolve(result([row("第一", "task")])));
    await flush();
    expect(container.textContent).toContain("第二");
    expect(container.textContent).not.toContain("第一");
    expect(button(container, "搜索 / 应用筛选").disabled).toBe(false);
    expect(holds(busyState(), "screenBusy")).toBe(false);
  });

  it("does not submit on Enter while an input method composes", async () => {
    const shell = shellWith({ ok: result([]) });
    const { container } = await open(shell);
    await pressEnter(byLabel(container, "搜索文字")!, true);
    expect(sentQueries(shell)).toEqual([]);
  });

  it("drops answers that arrive after the screen was left", async () => {
    const catalog = deferred();
    const query = deferred();
    const shell = installFakeShell();
    shell.script("view_snapshot", { ok: CATALOG }, () => catalog.promise);
    shell.script("view_query", () => query.promise);
    const first = await open(shell);
    await click(button(first.container, "新搜索"));
    first.unmount();
    const second = mount(<SearchScreen />);
    await flush();
    await act(async () => query.resolve(result([row("迟到", "task")])));
    await act(async () => catalog.resolve(CATALOG));
    await flush();
    expect(second.container.textContent).not.toContain("迟到");
    expect(holds(busyState(), "screenBusy")).toBe(false);
  });

  it("shows a failure as an alert and keeps the previous result", async () => {
    const shell = shellWith({ ok: result([row("旧结果", "task")]) }, { fail: "无法搜索，请检查条件后重试。" });
    const { container } = await open(shell);
    await click(button(container, "新搜索"));
    await click(button(container, "新搜索"));
    expect(alerts(container)).toEqual(["无法搜索，请检查条件后重试。"]);
    expect(container.textContent).toContain("旧结果");
    expect(button(container, "新搜索").disabled).toBe(false);
  });

  it("re-reads the catalogue and re-runs the edited query after a sync event", async () => {
    const running = deferred();
    const shell = shellWith(() => running.promise, { ok: result([row("写周报", "task")]) });
    const { container } = await open(shell);
    await click(button(container, "新搜索"));
    // A sync event while a query runs waits for it.
    await act(async () => dispatchPageEvent("tavrin-lan-sync"));
    expect(shell.callsOf("view_snapshot")).toHaveLength(1);
    await act(async () => running.resolve(result([])));
    await flush();
    await choose(byLabel(container, "搜索文字") as HTMLInputElement, "周报");
    await act(async () => dispatchPageEvent("tavrin-lan-sync"));
    await flush(10);
    expect(shell.callsOf("view_snapshot")).toHaveLength(2);
    expect(sentQueries(shell).at(-1)?.text).toBe("周报");
    expect(button(container, "写周报")).toBeDefined();
  });
});

describe("search screen: form rules", () => {
  async function taskForm() {
    const shell = shellWith({ ok: result([]) });
    const mounted = await open(shell);
    await choose(select(mounted.container, "类型"), "task");
    return { shell, root: mounted.container };
  }

  it("drops the condition groups for any type but task and does not bring them back", async () => {
    const { shell, root } = await taskForm();
    await click(button(root, "添加 OR 条件组"));
    expect(select(root, "条件 1-1 字段").value).toBe("status");
    await choose(select(root, "类型"), "all");
    await choose(select(root, "类型"), "task");
    expect(byLabel(root, "条件 1-1 字段")).toBeUndefined();
    await click(button(root, "搜索 / 应用筛选"));
    expect(sentQueries(shell)[0].groups).toEqual([]);
  });

  it("limits a group to 12 conditions and the query to 3 groups", async () => {
    const { root } = await taskForm();
    await click(button(root, "添加 OR 条件组"));
    for (let i = 1; i < 12; i += 1) await click(button(root, "添加 AND 条件"));
    expect(byLabel(root, "条件 1-12 字段")).toBeDefined();
    expect(button(root, "添加 AND 条件").disabled).toBe(true);
    await click(button(root, "添加 OR 条件组"));
    await click(button(root, "添加 OR 条件组"));
    expect(button(root, "添加 OR 条件组").disabled).toBe(true);
  });

  it.each([
    ["deadline", { field: "deadline", op: "present", value: "" }, ["等于", "不晚于 / 不超过", "不早于 / 不少于", "未设置", "已设置", "今天或更早", "本周（周一至周日）"]],
    ["estimate", { field: "estimate", op: "eq", value: "15" }, ["等于", "不晚于 / 不超过", "不早于 / 不少于"]],
    ["priority", { field: "priority", op: "eq", value: "4" }, ["等于", "不晚于 / 不超过"]],
    ["label", { field: "label", op: "eq", value: "" }, ["等于"]],
  ])("a new field %s replaces the condition with its default and its operators", async (field, condition, operators) => {
    const { shell, root } = await taskForm();
    await click(button(root, "添加 OR 条件组"));
    await choose(select(root, "条件 1-1 字段"), field);
    expect([...select(root, "比较方式").options].map((o) => o.textContent)).toEqual(operators);
    await click(button(root, "搜索 / 应用筛选"));
    expect(sentQueries(shell)[0].groups).toEqual([[condition]]);
  });

  it("offers the value choices of each field", async () => {
    const { root } = await taskForm();
    await click(button(root, "添加 OR 条件组"));
    const values = () => [...select(root, "条件值").options].map((o) => o.textContent);
    expect(values()).toEqual(["请选择", "待办", "进行中", "等待", "阻塞", "已完成", "已取消"]);
    await choose(select(root, "条件 1-1 字段"), "priority");
    expect(values()).toEqual(["请选择", "P1", "P2", "P3", "P4"]);
    await choose(select(root, "条件 1-1 字段"), "label");
    expect(values()).toEqual(["请选择", "家务"]);
    await choose(select(root, "条件 1-1 字段"), "unblocked");
    expect(values()).toEqual(["请选择", "是", "否"]);
    await choose(select(root, "条件 1-1 字段"), "estimate");
    expect((byLabel(root, "条件值") as HTMLInputElement).type).toBe("number");
    expect([...select(root, "状态").options].map((o) => o.value)).toEqual(["", "todo", "in_progress", "waiting", "blocked", "completed", "cancelled", "active", "paused", "draft"]);
  });

  it("chooses the project scope and a project condition through their pickers", async () => {
    const { shell, root } = await taskForm();
    await pick(root, "项目范围", "p-move", "搬");
    await click(button(root, "添加 OR 条件组"));
    await choose(select(root, "条件 1-1 字段"), "project");
    expect(await pickerOptions(root, "条件值")).toEqual(["请选择", "搬家"]);
    await pick(root, "条件值", "p-move");
    await click(button(root, "搜索 / 应用筛选"));
    const sent = sentQueries(shell)[0];
    expect(sent.projectId).toBe("p-move");
    expect(sent.groups).toEqual([[{ field: "project", op: "eq", value: "p-move" }]]);
  });

  it("clears and hides the value for an operator without one", async () => {
    const { shell, root } = await taskForm();
    await click(button(root, "添加 OR 条件组"));
    await choose(select(root, "条件 1-1 字段"), "deadline");
    await choose(select(root, "比较方式"), "eq");
    await choose(byLabel(root, "条件值") as HTMLInputElement, "2025-03-12");
    await choose(select(root, "比较方式"), "present");
    expect(byLabel(root, "条件值")).toBeUndefined();
    await click(button(root, "搜索 / 应用筛选"));
    expect(sentQueries(shell)[0].groups).toEqual([[{ field: "deadline", op: "present", value: "" }]]);
  });

  it("keeps a project the catalogue no longer lists as a deleted reference", async () => {
    const shell = installFakeShell();
    shell.always("view_snapshot", { ok: CATALOG });
    const gone = preset("本周期限", [[{ field: "project", op: "eq", value: "p-gone" }]]);
    shell.script("view_snapshot", { ok: { ...CATALOG, presets: [gone] } });
    shell.always("view_query", { ok: result([], ["项目引用已删除或不可用：p-gone"]) });
    const { container } = await open(shell);
    await click(button(container, "本周期限"));
    expect(pickerText(container, "条件值")).toBe("已删除引用：p-gone");
    expect(alerts(container)).toEqual(["项目引用已删除或不可用：p-gone"]);
  });

  it("removes a group with its only condition", async () => {
    const { root } = await taskForm();
    await click(button(root, "添加 OR 条件组"));
    await click(button(root, "添加 OR 条件组"));
    await choose(select(root, "条件 2-1 字段"), "priority");
    await click(byText(root.querySelectorAll(".search-group")[0], "移除条件", "button"));
    expect(byText(root, "条件组 2", "h4")).toBeUndefined();
    expect(select(root, "条件 1-1 字段").value).toBe("priority");
  });

  it.each<[string, Partial<ViewQuery>]>([
    ["a type", { entityType: "record" }],
    ["a project", { projectId: "p-move" }],
    ["a status", { status: "active" }],
    ["archived items", { includeArchived: true }],
    ["groups", { entityType: "task", groups: [[defaultCondition()]] }],
    ["a sort", { sort: "priority" }],
    ["a grouping", { groupBy: "none" }],
  ])("marks the panel heading as set for %s", async (_name, change) => {
    const shell = installFakeShell();
    shell.always("view_snapshot", { ok: { ...CATALOG, presets: [preset("集中推进", []), { name: "设置", query: { ...newSearchQuery(), ...change } }] } });
    shell.always("view_query", { ok: result([]) });
    const { container } = await open(shell);
    expect(container.querySelector("summary")?.textContent).toBe("筛选与排序");
    await click(button(container, "设置"));
    expect(container.querySelector("summary")?.textContent).toBe("筛选与排序（已设置）");
  });
});

describe("search screen: results", () => {
  it("groups rows under headings in first-row order with their facts and a short body", async () => {
    const long = "长".repeat(200);
    const rows = [
      row("t1", "task", { title: "打包", status: "in_progress", projectName: "搬家", group: "in_progress", body: long }),
      row("r1", "record", { title: "", status: "note", group: "P1" }),
      row("t2", "task", { title: "<b>退租</b>", group: "in_progress" }),
      row("h1", "habit", { title: "晨跑", status: "habit", group: "独立 / 无项目" }),
      row("p1", "project", { title: "搬家", status: "active", group: "project" }),
    ];
    const shell = shellWith({ ok: result(rows, ["标签引用已删除或不可用：l-x"]) });
    const { container } = await open(shell);
    await click(button(container, "新搜索"));
    expect(container.textContent).toContain("找到 5 项结果");
    expect([...container.querySelectorAll(".search-group-rows h3")].map((h) => h.textContent)).toEqual(["进行中", "P1", "独立 / 无项目", "项目"]);
    const first = container.querySelector(".search-row")!;
    expect(first.querySelector("small")?.textContent).toBe("任务 · 进行中 · 搬家");
    expect(first.querySelector(".search-row-body")?.textContent).toBe("长".repeat(180));
    expect(button(container, "无标题记录")).toBeDefined();
    expect(button(container, "<b>退租</b>")).toBeDefined();
    expect(container.querySelector(".search-results b")).toBeNull();
    expect(alerts(container)).toEqual(["标签引用已删除或不可用：l-x"]);
  });

  it("says so when nothing matches", async () => {
    const shell = shellWith({ ok: result([]) });
    const { container } = await open(shell);
    await click(button(container, "新搜索"));
    expect(container.textContent).toContain("找到 0 项结果");
    expect(container.textContent).toContain("没有符合当前搜索和条件的内容。");
  });

  it("opens a task or a project through the work events and a record in the full-text dialog", async () => {
    const rows = [
      row("t1", "task", { title: "打包" }),
      row("p1", "project", { title: "搬家", status: "active" }),
      row("r1", "record", { title: "", status: "note", body: "第一行\n第二行" }),
    ];
    const shell = shellWith({ ok: result(rows) });
    const { container } = await open(shell);
    await click(button(container, "新搜索"));
    const seen: string[] = [];
    const stops = [
      listenPageEvent("tavrin-work-task", (id) => seen.push(`task:${id}`)),
      listenPageEvent("tavrin-work-project", (id) => seen.push(`project:${id}`)),
    ];
    await click(button(container, "打包"));
    await click(button(container, "搬家"));
    expect(seen).toEqual(["task:t1", "project:p1"]);
    stops.forEach((stop) => stop());
    await click(button(container, "无标题记录"));
    const dialog = byLabel(container, "搜索内容全文")!;
    expect(dialog.querySelector("h3")?.textContent).toBe("无标题记录");
    expect(dialog.querySelector("pre")?.textContent).toBe("第一行\n第二行");
    expect(dialog.textContent).toContain("记录 · note");
    expect(document.activeElement).toBe(button(dialog, "关闭全文"));
    await click(button(dialog, "关闭全文"));
    expect(byLabel(container, "搜索内容全文")).toBeUndefined();
  });
});
