import { describe, expect, it, vi } from "vitest";
import { act } from "preact/test-utils";
import { useEffect } from "preact/hooks";
import { registerCloseFlush } from "../core/closeGuard";
import { detailsRecord } from "../test/taskDetails";
import type { ProductivitySnapshot, SnapshotTask } from "../core/commands";
import { busyState, holds, setScreenFlags } from "../core/busy";
import { dispatchPageEvent } from "../core/events";
import type { ProjectRow, ProjectTaskRow } from "../core/generated/commandTypes";
import { advance, byLabel, byText, click, flush, mount } from "../test/render";
import { deferred, installFakeShell, type FakeShell } from "../test/fakeShell";
import { ProjectsScreen, type ProjectTaskPanelProps, type ProjectsScreenViewProps } from "./ProjectsScreen";
import { projectTaskRow } from "../test/aiContext";

const NOW = Date.parse("2026-01-05T02:00:00Z");
const UNCONFIRMED = "未能确认操作结果，请重试；相同操作不会重复保存。";
const CONFLICT = "安排已发生变化，请刷新后重试。";

function projectRow(over: Partial<ProjectRow> = {}): ProjectRow {
  return {
    status: "active",
    archivedAt: null,
    focused: false,
    planVersion: 0,
    id: "p1",
    name: "搬家",
    outcome: "月底前搬完",
    targetDate: null,
    priority: 1,
    version: 0,
    ...over,
  };
}

function taskRow(over: Partial<ProjectTaskRow> & { taskId: string }): ProjectTaskRow {
  return projectTaskRow(over.taskId, { title: over.taskId, version: 3, createdAt: "2026-01-01T00:00:00.000Z", ...over });
}

function snapTask(over: Partial<SnapshotTask> & { id: string }): SnapshotTask {
  return {
    title: over.id,
    projectId: "p1",
    parentId: null,
    status: "todo",
    version: 0,
    plan: null,
    deadline: null,
    followUp: null,
    priority: 4,
    important: false,
    createdAt: "2026-01-01T00:00:00Z",
    waiting: false,
    rank: 0,
    ...over,
  };
}

function snapshot(projects: Record<string, unknown>[] = [], tasks: SnapshotTask[] = []): ProductivitySnapshot {
  return {
    settings: [{ timeZone: "Asia/Shanghai", version: 1 }],
    tasks,
    projects: projects as ProductivitySnapshot["projects"],
    days: [],
  };
}

const account = { ok: { baseUrl: "https://a.example", expiresAt: null, user: null } };

function shellWith(projects: ProjectRow[], tasks: ProjectTaskRow[] = [], snap = snapshot()): FakeShell {
  return installFakeShell()
    .always("list_projects", { ok: projects })
    .always("project_tasks", { ok: tasks })
    .always("productivity_snapshot", { ok: snap })
    .always("account_status", account)
    .always("project_workspace", { ok: null })
    .always("save_project", { ok: null });
}

function testDeps() {
  let n = 0;
  return { now: () => NOW, newId: () => `id-${++n}` };
}

function props(over: Partial<ProjectsScreenViewProps> = {}): ProjectsScreenViewProps {
  return {
    revision: 0,
    selectedProjectId: null,
    projectForm: null,
    navCounter: 0,
    onSelect: vi.fn(),
    onProjectForm: vi.fn(),
    onChanged: vi.fn(),
    onOpenSettings: vi.fn(),
    onOpenAiPlanner: vi.fn(),
    deps: testDeps(),
    ...over,
  };
}

async function show(over: Partial<ProjectsScreenViewProps> = {}) {
  const given = props(over);
  const view = mount(<ProjectsScreen {...given} />);
  await flush();
  return { ...view, props: given, rerender: (next: Partial<ProjectsScreenViewProps>) => rerender(view.container, { ...given, ...next }) };
}

async function rerender(container: HTMLElement, next: ProjectsScreenViewProps) {
  const { render } = await import("preact");
  act(() => {
    render(<ProjectsScreen {...next} />, container);
  });
  await flush();
}

async function type(el: Element | null | undefined, text: string) {
  if (!el) throw new Error("field missing");
  await act(async () => {
    (el as HTMLInputElement).value = text;
    el.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await flush();
}

function column(root: ParentNode, title: string) {
  return root.querySelector<HTMLElement>(`.board-column[aria-label="${title}"]`)!;
}

const cardTitles = (root: ParentNode, title: string) =>
  [...column(root, title).querySelectorAll(".board-card-title")].map((el) => el.textContent);

/** The drag data of one gesture, shared by its dragstart, dragover and drop. */
function dataTransfer() {
  const data = new Map<string, string>();
  return {
    effectAllowed: "all",
    get types() {
      return [...data.keys()];
    },
    setData: (type: string, value: string) => void data.set(type, value),
    getData: (type: string) => data.get(type) ?? "",
  };
}

async function drop(root: ParentNode, taskId: string, target: string) {
  const card = root.querySelector(`.board-card[data-task-id="${taskId}"]`)!;
  const transfer = dataTransfer();
  await act(async () => {
    card.dispatchEvent(Object.assign(new Event("dragstart", { bubbles: true }), { dataTransfer: transfer }));
    if (card.getAttribute("draggable") === "true") expect(transfer.types).toContain("application/tavrin-task");
    const over = Object.assign(new Event("dragover", { bubbles: true, cancelable: true }), { dataTransfer: transfer });
    column(root, target).dispatchEvent(over);
    column(root, target).dispatchEvent(Object.assign(new Event("drop", { bubbles: true, cancelable: true }), { dataTransfer: transfer }));
  });
  await flush();
}

const statusCommands = (shell: FakeShell) =>
  shell.callsOf("project_workspace").map((call) => call.args.command as Record<string, unknown>);

describe("loading", () => {
  it("reads the three at once for a selection, and no tasks without one", async () => {
    const shell = shellWith([projectRow()]);
    await show();
    expect(shell.calls.map((call) => call.cmd).sort()).toEqual(["list_projects", "productivity_snapshot"]);

    const selectedShell = shellWith([projectRow()]);
    const gate = deferred();
    selectedShell.script("list_projects", () => gate.promise);
    const view = await show({ selectedProjectId: "p1" });
    expect(selectedShell.calls.map((call) => call.cmd).sort()).toEqual(["list_projects", "productivity_snapshot", "project_tasks"]);
    expect(selectedShell.callsOf("project_tasks")[0].args).toEqual({ projectId: "p1" });
    expect(byText(view.container, "正在读取任务…")).toBeTruthy();
    gate.resolve([projectRow()]);
    await flush();
    expect(view.container.querySelector(".project-header h1")?.textContent).toBe("搬家");
  });

  it("applies only the later of two overlapping loads", async () => {
    const shell = shellWith([projectRow()]);
    const slow = deferred();
    shell.script("list_projects", () => slow.promise, { ok: [projectRow({ name: "新名字" })] });
    const view = await show({ selectedProjectId: "p1" });
    await act(async () => dispatchPageEvent("tavrin-lan-sync"));
    await flush();
    expect(view.container.querySelector(".project-header h1")?.textContent).toBe("新名字");
    slow.resolve([projectRow({ name: "旧名字" })]);
    await flush();
    expect(view.container.querySelector(".project-header h1")?.textContent).toBe("新名字");
  });

  it("shows a failed load with its text and reads again on request", async () => {
    const shell = shellWith([projectRow()]);
    shell.script("productivity_snapshot", { fail: "数据库暂不可用" }, { ok: snapshot() });
    const view = await show({ selectedProjectId: "p1" });
    expect(byText(view.container, "数据库暂不可用")?.getAttribute("role")).toBe("alert");
    await click(byText(view.container, "重新读取项目", "button"));
    expect(view.container.querySelector(".project-header h1")?.textContent).toBe("搬家");
  });

  it("reads again on the sync event, waits while a form is open and stays silent on a failed background read", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "setTimeout", "clearTimeout"] });
    const shell = shellWith([projectRow()]);
    const view = await show({ selectedProjectId: "p1" });
    await act(async () => dispatchPageEvent("tavrin-lan-sync"));
    await flush();
    expect(shell.callsOf("project_tasks")).toHaveLength(2);
    expect(shell.callsOf("productivity_snapshot")).toHaveLength(2);

    await click(byLabel(view.container, "项目设置"));
    await act(async () => dispatchPageEvent("tavrin-lan-sync"));
    await advance(3000);
    expect(shell.callsOf("list_projects")).toHaveLength(2);
    await click(byText(view.container, "取消", "button"));
    await advance(1000);
    expect(shell.callsOf("list_projects")).toHaveLength(3);

    shell.script("list_projects", { fail: "数据库暂不可用" });
    await act(async () => dispatchPageEvent("tavrin-lan-sync"));
    await flush();
    expect(view.container.querySelector("[role=alert]")).toBeNull();
    expect(view.container.querySelector(".project-header h1")?.textContent).toBe("搬家");
  });

  it("raises the sync event on a focus of the window, which reads again", async () => {
    const shell = shellWith([projectRow()]);
    await show({ selectedProjectId: "p1" });
    const heard = vi.fn();
    window.addEventListener("tavrin-lan-sync", heard);
    await act(async () => {
      window.dispatchEvent(new Event("focus"));
    });
    await flush();
    window.removeEventListener("tavrin-lan-sync", heard);
    expect(heard).toHaveBeenCalledTimes(1);
    expect(shell.callsOf("project_tasks")).toHaveLength(2);
  });

  it("holds the reload while the task panel has unsaved edits", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "setTimeout", "clearTimeout"] });
    const shell = shellWith([projectRow()]);
    await show({ selectedProjectId: "p1" });
    await act(async () => setScreenFlags("panel", { taskPanelEdited: true }));
    await act(async () => dispatchPageEvent("tavrin-lan-sync"));
    await advance(2000);
    expect(shell.callsOf("list_projects")).toHaveLength(1);
    await act(async () => setScreenFlags("panel", { taskPanelEdited: false }));
    await advance(1000);
    expect(shell.callsOf("list_projects")).toHaveLength(2);
  });
});

describe("overview", () => {
  const projects = [
    { id: "b", name: "乙", status: "active", archivedAt: null, outcome: "", targetDate: null, createdAt: "2026-01-02T00:00:00Z", updatedAt: "2026-01-04T00:00:00Z" },
    { id: "a", name: "甲", status: "paused", archivedAt: null, outcome: "写完初稿", targetDate: "2026-01-31", createdAt: "2026-01-04T00:00:00Z" },
    { id: "c", name: "丙", status: "active", archivedAt: null, outcome: "", targetDate: null, createdAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-05T00:00:00Z" },
    { id: "d", name: "丁", status: "active", archivedAt: "2026-01-03T00:00:00Z", outcome: "", targetDate: null, createdAt: "2026-01-01T00:00:00Z" },
  ];
  const names = (root: ParentNode) => [...root.querySelectorAll(".project-card-name")].map((el) => el.textContent);

  it("lists the snapshot's projects newest first, archived ones only when asked, each with its card", async () => {
    shellWith(
      [projectRow({ id: "a" })],
      [],
      snapshot(projects, [snapTask({ id: "t1", projectId: "a", status: "completed" }), snapTask({ id: "t2", projectId: "a" })]),
    );
    const view = await show();
    expect(view.container.querySelector("h1")?.textContent).toBe("我的项目");
    expect(byText(view.container, "项目是任务的主题分组，在项目里拆解任务")).toBeTruthy();
    // "a" and "b" tie on their times; the id breaks the tie.
    expect(names(view.container)).toEqual(["丙", "甲", "乙"]);
    const card = view.container.querySelector<HTMLElement>('[data-project-id="a"]')!;
    expect(card.querySelector(".project-badge")?.textContent).toBe("暂停");
    expect(byText(card, "写完初稿")).toBeTruthy();
    expect(byText(card, "目标日期 2026-01-31")).toBeTruthy();
    expect(byLabel(card, "项目任务进度")?.textContent).toContain("1 / 2 已完成 · 50%");
    expect(byText(card, "编辑基本信息", "button")).toBeTruthy();

    const box = byText(view.container, "显示已归档项目", "label")!.querySelector("input")!;
    await click(box);
    expect(names(view.container)).toEqual(["丙", "甲", "乙", "丁"]);
    expect(view.container.querySelector('[data-project-id="d"] .project-badge')?.textContent).toBe("已归档");
  });

  it("shows no archive box without archived projects, and refuses to edit a project the list no longer has", async () => {
    shellWith([projectRow({ id: "a" })], [], snapshot(projects.slice(0, 3)));
    const view = await show();
    expect(byText(view.container, "显示已归档项目", "label")).toBeUndefined();
    await click(view.container.querySelector('[data-project-id="b"] .project-card-edit'));
    expect(byText(view.container, "项目资料已变化，请重新读取后编辑")?.getAttribute("role")).toBe("alert");
    expect(view.container.querySelector("dialog")).toBeNull();
    await click(view.container.querySelector('[data-project-id="a"] .project-card-edit'));
    expect(view.container.querySelector("dialog")?.getAttribute("aria-label")).toBe("编辑项目");
  });

  it("recomputes the progress lines every 15 seconds", async () => {
    vi.useFakeTimers({ toFake: ["Date", "setInterval", "clearInterval", "setTimeout", "clearTimeout"] });
    vi.setSystemTime(NOW - 30_000);
    shellWith([], [], snapshot([projects[1]], [snapTask({ id: "t1", projectId: "a", deadline: { kind: "instant", atUtc: "2026-01-05T01:59:50Z" } })]));
    const view = await show();
    const line = () => byLabel(view.container, "项目任务进度")?.textContent ?? "";
    expect(line()).not.toContain("逾期");
    await advance(15_000);
    expect(line()).not.toContain("逾期");
    await advance(15_000);
    expect(line()).toContain("逾期 1");
  });
});

describe("header", () => {
  it("shows the project's facts and its way back, settings and planner", async () => {
    shellWith([projectRow({ targetDate: "2026-02-01" })], [], snapshot([], [snapTask({ id: "t1" })]));
    const view = await show({ selectedProjectId: "p1" });
    const header = view.container.querySelector(".project-header")!;
    expect(header.querySelector(".project-badge")).toBeNull();
    expect(byText(header, "返回归档项目", "button")).toBeUndefined();
    expect(byText(header, "目标日期 2026-02-01")).toBeTruthy();
    expect(byLabel(header, "项目任务进度")?.textContent).toContain("0 / 1 已完成 · 0%");
    expect(byLabel(header, "项目设置")?.title).toBe("项目设置");

    await click(byText(header, "\u2726 拆成步骤", "button"));
    expect(view.props.onOpenAiPlanner).toHaveBeenCalledWith({ mode: "decompose", projectId: "p1" });
    await click(byText(header, "\u2190 全部项目", "button"));
    expect(view.props.onSelect).toHaveBeenCalledWith(null);
    await click(byLabel(header, "项目设置"));
    expect(view.container.querySelector("dialog")?.getAttribute("aria-label")).toBe("编辑项目");
  });

  it("marks an archived project and disables the planner for one that is not active", async () => {
    shellWith([projectRow({ status: "paused", archivedAt: "2026-01-03T00:00:00Z" })]);
    const view = await show({ selectedProjectId: "p1" });
    const header = view.container.querySelector(".project-header")!;
    expect(header.querySelector(".project-badge")?.textContent).toBe("暂停");
    expect((byText(header, "\u2726 拆成步骤", "button") as HTMLButtonElement).disabled).toBe(true);
    await click(byText(header, "返回归档项目", "button"));
    expect(view.props.onOpenSettings).toHaveBeenCalled();
  });

  it("moves between the tabs with the arrow keys, Home and End", async () => {
    shellWith([projectRow()]);
    const view = await show({ selectedProjectId: "p1" });
    const selectedTab = () => view.container.querySelector("[role=tab][aria-selected=true]")?.textContent;
    expect(selectedTab()).toBe("看板");
    const key = async (name: string) => {
      await act(async () => {
        view.container.querySelector("[role=tablist]")!.dispatchEvent(new KeyboardEvent("keydown", { key: name, bubbles: true }));
      });
      await flush();
    };
    await key("ArrowRight");
    expect(selectedTab()).toBe("列表");
    await key("End");
    expect(selectedTab()).toBe("看板");
    await key("Home");
    expect(selectedTab()).toBe("列表");
    await key("ArrowLeft");
    expect(selectedTab()).toBe("看板");
  });
});

describe("list tab", () => {
  it("lists the project's live tasks with the personal list's rows", async () => {
    shellWith(
      [projectRow()],
      [],
      snapshot(
        [{ id: "p1", name: "搬家", status: "active", archivedAt: null }],
        [snapTask({ id: "a", title: "打包" }), snapTask({ id: "b", title: "别的", projectId: "p2" }), snapTask({ id: "c", title: "零散", projectId: null })],
      ),
    )
      .always("prepare_daily_tasks", { ok: null })
      .always("trash_snapshot", { ok: { entries: [] } });
    const view = await show({ selectedProjectId: "p1" });
    await click(byText(view.container, "列表", "[role=tab]"));
    await flush(20);
    const titles = [...view.container.querySelectorAll(".todo-row .todo-title")].map((el) => el.textContent);
    expect(titles).toEqual(["打包"]);
  });
});

describe("board", () => {
  const rows = [
    taskRow({ taskId: "todo1", title: "退租", important: true, executionDate: "2026-01-06" }),
    taskRow({ taskId: "wait1", title: "等房东", status: "waiting" }),
    taskRow({ taskId: "prog1", title: "打包", status: "in_progress" }),
    taskRow({ taskId: "block1", title: "搬运", status: "blocked", statusReason: "等车" }),
    taskRow({ taskId: "done1", title: "看房", status: "completed" }),
    taskRow({ taskId: "gone1", title: "卖沙发", status: "cancelled" }),
    taskRow({ taskId: "sub1", parentTaskId: "prog1", title: "书" }),
    taskRow({ taskId: "sub2", parentTaskId: "prog1", title: "衣服" }),
    taskRow({ taskId: "sub3", parentTaskId: "prog1", title: "旧物", status: "cancelled" }),
  ];

  it("has a card per top-level task in the column of its status", async () => {
    shellWith([projectRow()], rows);
    const view = await show({ selectedProjectId: "p1" });
    const titles = [...view.container.querySelectorAll(".board-column h3")].map((el) => el.textContent);
    expect(titles).toEqual(["待办 2", "进行中 1", "阻塞 1", "已完成 1"]);
    expect(cardTitles(view.container, "待办")).toEqual(["退租", "等房东"]);
    expect(view.container.querySelector('[data-task-id="wait1"] .board-waiting')?.textContent).toBe("等待");
    const todo = view.container.querySelector('[data-task-id="todo1"]')!;
    expect(byLabel(todo, "标为完成")).toBeTruthy();
    expect(byText(todo, "2026-01-06")).toBeTruthy();
    expect(byLabel(todo, "重要任务")?.textContent).toBe("★");
    expect(byText(view.container.querySelector('[data-task-id="prog1"]')!, "2 个子任务")).toBeTruthy();
    expect(byText(view.container.querySelector('[data-task-id="block1"]')!, "等车")).toBeTruthy();
    expect(byLabel(view.container.querySelector('[data-task-id="done1"]')!, "撤销完成")).toBeTruthy();

    const filter = byLabel(view.container, "任务筛选")!;
    await click(byText(filter, "显示已取消任务", "button"));
    expect(cardTitles(view.container, "已取消")).toEqual(["卖沙发"]);
    const cancelled = view.container.querySelector('[data-task-id="gone1"]')!;
    expect(byLabel(cancelled, "已取消")?.textContent).toBe("\u2212");
    expect(cancelled.querySelector(".board-toggle")).toBeNull();
    await click(byText(filter, "隐藏已取消任务", "button"));
    expect(view.container.querySelector('.board-column[aria-label="已取消"]')).toBeNull();
  });

  it("reads 暂无任务 in an empty column and has no filter without cancelled tasks", async () => {
    shellWith([projectRow()], [taskRow({ taskId: "t1" })]);
    const view = await show({ selectedProjectId: "p1" });
    expect(column(view.container, "阻塞").textContent).toContain("暂无任务");
    expect(byLabel(view.container, "任务筛选")).toBeUndefined();
  });
});

describe("status changes", () => {
  const rows = [
    taskRow({ taskId: "t1", title: "退租" }),
    taskRow({ taskId: "t2", title: "打包", status: "completed" }),
    taskRow({ taskId: "t3", title: "卖沙发", status: "cancelled" }),
    taskRow({ taskId: "t4", title: "等房东", status: "waiting" }),
  ];

  it("sends a completion from the toggle and reopens a completed card", async () => {
    const shell = shellWith([projectRow()], rows);
    const view = await show({ selectedProjectId: "p1" });
    await click(byLabel(view.container.querySelector('[data-task-id="t1"]')!, "标为完成"));
    const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
    // The device's calendar date from the Date's own fields, not from a locale's date format.
    const at = new Date(NOW);
    const pad = (n: number) => String(n).padStart(2, "0");
    const today = `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
    expect(statusCommands(shell)[0]).toEqual({
      kind: "status",
      taskId: "t1",
      expectedVersion: 3,
      status: "completed",
      reason: "",
      date: today,
      timeZone: zone,
      operationId: "id-1",
      occurredAt: new Date(NOW).toISOString(),
    });
    expect(shell.callsOf("project_tasks")).toHaveLength(2);
    await click(byLabel(view.container.querySelector('[data-task-id="t2"]')!, "撤销完成"));
    expect(statusCommands(shell)[1]).toMatchObject({ taskId: "t2", status: "todo" });
  });

  it.each([
    ["a card onto its own column", "t1", "待办"],
    ["a completed card onto 已取消", "t2", "已取消"],
    ["a cancelled card", "t3", "进行中"],
  ])("ignores a drag of %s", async (_case, taskId, target) => {
    const shell = shellWith([projectRow()], rows);
    const view = await show({ selectedProjectId: "p1" });
    await click(byText(view.container, "显示已取消任务", "button"));
    await drop(view.container, taskId, target);
    expect(shell.callsOf("project_workspace")).toHaveLength(0);
    expect(view.container.querySelector(".board-reason-form")).toBeNull();
  });

  it("sends todo for a waiting card dropped on 待办, and nothing while the board is busy", async () => {
    const shell = shellWith([projectRow()], rows);
    const gate = deferred();
    shell.script("project_workspace", () => gate.promise);
    const view = await show({ selectedProjectId: "p1" });
    await drop(view.container, "t4", "待办");
    expect(statusCommands(shell)).toEqual([expect.objectContaining({ taskId: "t4", status: "todo" })]);
    await drop(view.container, "t1", "进行中");
    expect(shell.callsOf("project_workspace")).toHaveLength(1);
    gate.resolve(null);
    await flush();
    await drop(view.container, "t1", "进行中");
    expect(statusCommands(shell)[1]).toMatchObject({ taskId: "t1", status: "in_progress" });
  });

  it("asks for a reason before blocking or cancelling", async () => {
    const shell = shellWith([projectRow()], rows);
    const view = await show({ selectedProjectId: "p1" });
    await drop(view.container, "t1", "阻塞");
    const form = byLabel(view.container, "阻塞原因")!;
    expect(byText(form, "阻塞：退租")).toBeTruthy();
    const input = form.querySelector("input")!;
    expect(input.placeholder).toBe("填写阻塞原因");
    const save = byText(form, "保存", "button") as HTMLButtonElement;
    await type(input, "   ");
    expect(save.disabled).toBe(true);
    await type(input, "等材料");
    expect(save.disabled).toBe(false);
    await click(save);
    expect(statusCommands(shell)[0]).toMatchObject({ taskId: "t1", status: "blocked", reason: "等材料" });
    expect(byLabel(view.container, "阻塞原因")).toBeUndefined();

    await click(byText(view.container, "显示已取消任务", "button"));
    await drop(view.container, "t1", "已取消");
    const cancel = byLabel(view.container, "取消任务原因")!;
    expect(byText(cancel, "取消：退租")).toBeTruthy();
    expect(cancel.querySelector("input")!.placeholder).toBe("填写取消原因");
    await click(byText(cancel, "取消", "button"));
    expect(byLabel(view.container, "取消任务原因")).toBeUndefined();
  });

  it("shows a rejection, resends the same operation on 重试 and clears the error on 重新读取", async () => {
    const shell = shellWith([projectRow()], rows);
    shell.script("project_workspace", { fail: UNCONFIRMED }, { fail: UNCONFIRMED });
    const view = await show({ selectedProjectId: "p1" });
    await drop(view.container, "t1", "阻塞");
    await type(byLabel(view.container, "阻塞原因")!.querySelector("input"), "等材料");
    await click(byText(byLabel(view.container, "阻塞原因")!, "保存", "button"));
    expect(byText(view.container, "未能更新任务状态。" + UNCONFIRMED)).toBeTruthy();
    await click(byText(byLabel(view.container, "阻塞原因")!, "重试", "button"));
    await click(byText(view.container.querySelector(".board-error")!, "重试", "button"));
    const sent = statusCommands(shell);
    expect(sent).toHaveLength(3);
    expect(sent[1]).toEqual(sent[0]);
    expect(sent[2]).toEqual(sent[0]);
    expect(byLabel(view.container, "阻塞原因")).toBeUndefined();

    shell.script("project_workspace", { fail: UNCONFIRMED });
    await click(byLabel(view.container.querySelector('[data-task-id="t1"]')!, "标为完成"));
    const reads = shell.callsOf("project_tasks").length;
    await click(byText(view.container, "重新读取", "button"));
    expect(shell.callsOf("project_tasks")).toHaveLength(reads + 1);
    expect(view.container.querySelector(".board-error")).toBeNull();
  });

  it.each([CONFLICT, "项目已完成，请先重新打开项目", "CHECK constraint failed: tasks"])(
    "drops a change refused with %j: no 重试, the board is read again and the next change is new",
    async (text) => {
      const shell = shellWith([projectRow()], rows);
      shell.script("project_workspace", { fail: text }, { ok: null });
      const view = await show({ selectedProjectId: "p1" });
      const reads = shell.callsOf("project_tasks").length;
      await drop(view.container, "t1", "阻塞");
      await type(byLabel(view.container, "阻塞原因")!.querySelector("input"), "等材料");
      await click(byText(byLabel(view.container, "阻塞原因")!, "保存", "button"));
      const error = view.container.querySelector(".board-error")!;
      expect(byText(error, "未能更新任务状态。" + text)).toBeTruthy();
      expect(byText(error, "重试", "button")).toBeUndefined();
      expect(byLabel(view.container, "阻塞原因")).toBeUndefined();
      expect(shell.callsOf("project_tasks")).toHaveLength(reads + 1);

      await click(byLabel(view.container.querySelector('[data-task-id="t1"]')!, "标为完成"));
      const [refused, next] = shell.callsOf("project_workspace").map((c) => (c.args.command as { operationId: string }).operationId);
      expect(next).not.toBe(refused);
    },
  );

  it("says the status was saved when only the reload failed, and 重试 then only reloads", async () => {
    const shell = shellWith([projectRow()], rows);
    const view = await show({ selectedProjectId: "p1" });
    shell.script("project_tasks", { fail: "数据库暂不可用" }, { ok: rows });
    await click(byLabel(view.container.querySelector('[data-task-id="t1"]')!, "标为完成"));
    expect(byText(view.container, "状态已保存，未能刷新看板。")).toBeTruthy();
    await click(byText(view.container.querySelector(".board-error")!, "重试", "button"));
    expect(shell.callsOf("project_workspace")).toHaveLength(1);
    expect(view.container.querySelector(".board-error")).toBeNull();
  });

  it("fades a completed card after 540 ms over 240 ms, at once with reduced motion", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "setTimeout", "clearTimeout"] });
    const completedRows = [taskRow({ taskId: "t1", status: "completed", version: 4 })];
    const shell = shellWith([projectRow()], rows);
    const view = await show({ selectedProjectId: "p1" });
    shell.always("project_tasks", { ok: completedRows });
    await click(byLabel(view.container.querySelector('[data-task-id="t1"]')!, "标为完成"));
    const card = () => view.container.querySelector('[data-task-id="t1"]')!;
    expect(cardTitles(view.container, "已完成")).toEqual(["t1"]);
    expect(card().classList.contains("is-fading")).toBe(false);
    await advance(540);
    expect(card().classList.contains("is-fading")).toBe(true);
    await advance(240);
    expect(card().classList.contains("is-faded")).toBe(true);

    view.unmount();
    vi.spyOn(window, "matchMedia").mockReturnValue({ matches: true } as MediaQueryList);
    shellWith([projectRow()], rows).always("project_tasks", { ok: rows });
    const reduced = await show({ selectedProjectId: "p1" });
    await click(byLabel(reduced.container.querySelector('[data-task-id="t1"]')!, "标为完成"));
    expect(reduced.container.querySelector('[data-task-id="t1"]')!.classList.contains("is-faded")).toBe(true);
  });
});

describe("project form", () => {
  const submit = (root: ParentNode) => root.querySelector<HTMLButtonElement>("dialog button[type=submit]")!;
  const cancel = (root: ParentNode) => byText(root.querySelector("dialog")!, "取消", "button") as HTMLButtonElement;
  const escape = async () => {
    await act(async () => {
      document.querySelector("dialog")!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    });
    await flush();
  };

  it("creates a project: focused name, reload with it selected, and the revision bumped", async () => {
    const shell = shellWith([]);
    const view = await show({ projectForm: "new" });
    const dialog = view.container.querySelector("dialog")!;
    expect(dialog.getAttribute("aria-label")).toBe("新建项目");
    expect(submit(view.container).textContent).toBe("创建项目");
    const name = dialog.querySelector<HTMLInputElement>("input[name=name]")!;
    expect(document.activeElement).toBe(name);
    expect(dialog.querySelector("textarea")!.getAttribute("rows")).toBe("3");
    await type(name, "搬家");
    await click(submit(view.container));
    expect(shell.callsOf("save_project")).toHaveLength(1);
    const projectId = (shell.callsOf("save_project")[0].args.command as { projectId: string }).projectId;
    expect(shell.callsOf("project_tasks").at(-1)?.args).toEqual({ projectId });
    expect(view.props.onSelect).toHaveBeenCalledWith(projectId);
    expect(view.props.onChanged).toHaveBeenCalled();
    expect(view.props.onProjectForm).toHaveBeenCalledWith(null);
    expect(view.container.querySelector("dialog")).toBeNull();
  });

  it("locks the fields while saving and after an unconfirmed failure, then resends the same operation", async () => {
    const shell = shellWith([projectRow()]);
    const gate = deferred();
    shell.script("save_project", () => gate.promise, { ok: null });
    const view = await show({ selectedProjectId: "p1" });
    await click(byLabel(view.container, "项目设置"));
    expect(submit(view.container).textContent).toBe("保存项目");
    await type(view.container.querySelector("dialog input[name=name]"), "搬新家");
    await click(submit(view.container));
    expect(submit(view.container).textContent).toBe("保存中…");
    expect(view.container.querySelector<HTMLInputElement>("dialog input")!.disabled).toBe(true);
    expect(holds(busyState(), "projectsBusy")).toBe(true);
    await escape();
    expect(cancel(view.container).disabled).toBe(true);
    expect(view.container.querySelector("dialog")).toBeTruthy();

    gate.reject(UNCONFIRMED);
    await flush();
    expect(submit(view.container).textContent).toBe("重试保存");
    expect(byText(view.container, UNCONFIRMED + "。保存结果未确认，请重试原操作。")).toBeTruthy();
    expect(view.container.querySelector<HTMLTextAreaElement>("dialog textarea")!.disabled).toBe(true);
    await escape();
    expect(view.container.querySelector("dialog")).toBeTruthy();

    await click(submit(view.container));
    const [first, second] = shell.callsOf("save_project").map((call) => call.args.command);
    expect(second).toEqual(first);
    expect(view.container.querySelector("dialog")).toBeNull();
  });

  it("keeps a refused form open for edits and cancellable, the conflict sentence included", async () => {
    const shell = shellWith([projectRow()]);
    shell.script("save_project", { fail: CONFLICT });
    const view = await show({ selectedProjectId: "p1" });
    await click(byLabel(view.container, "项目设置"));
    await type(view.container.querySelector("dialog input[name=name]"), "  ");
    await click(submit(view.container));
    expect(byText(view.container, "请填写项目名称。输入已保留，可取消后重新读取。")).toBeTruthy();
    await type(view.container.querySelector("dialog input[name=name]"), "搬新家");
    await click(submit(view.container));
    expect(byText(view.container, CONFLICT + "。输入已保留，可取消后重新读取。")).toBeTruthy();
    expect(submit(view.container).textContent).toBe("保存项目");
    expect(view.container.querySelector<HTMLInputElement>("dialog input")!.disabled).toBe(false);
    await escape();
    expect(view.container.querySelector("dialog")).toBeNull();
  });

  it("offers to open the saved project again when only the opening failed", async () => {
    const shell = shellWith([]);
    const view = await show({ projectForm: "new" });
    shell.script("list_projects", { fail: "数据库暂不可用" });
    await type(view.container.querySelector("dialog input[name=name]"), "搬家");
    await click(submit(view.container));
    expect(submit(view.container).textContent).toBe("重试打开项目");
    expect(byText(view.container, "数据库暂不可用。项目已保存，请重试打开。")).toBeTruthy();
    expect(view.container.querySelector<HTMLInputElement>("dialog input")!.disabled).toBe(true);
    expect(cancel(view.container).disabled).toBe(false);
    await click(submit(view.container));
    expect(shell.callsOf("save_project")).toHaveLength(1);
    expect(view.props.onSelect).toHaveBeenCalledTimes(1);
    expect(view.container.querySelector("dialog")).toBeNull();
  });

  it("asks before the page is left while the form is open", async () => {
    shellWith([]);
    const view = await show({ projectForm: "new" });
    const event = new Event("beforeunload", { cancelable: true });
    window.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    await escape();
    const after = new Event("beforeunload", { cancelable: true });
    window.dispatchEvent(after);
    expect(after.defaultPrevented).toBe(false);
    expect(view.props.onProjectForm).toHaveBeenCalledWith(null);
  });
});

describe("task panel", () => {
  it("opens the panel for a card's title, flushes before changing it, and closes it on the same title", async () => {
    shellWith([projectRow()], [taskRow({ taskId: "t1", title: "退租" }), taskRow({ taskId: "t2", title: "打包" })]);
    let flushResult = true;
    // A panel holding edits registers their flush with the close guard, as the real one does.
    const Panel = ({ row }: ProjectTaskPanelProps) => {
      useEffect(() => {
        const unregister = registerCloseFlush(() => Promise.resolve(flushResult));
        return () => void unregister();
      }, []);
      return <aside aria-label="项目任务详情" data-row={row.taskId} />;
    };
    const view = await show({ selectedProjectId: "p1", taskPanel: Panel });
    const panel = () => view.container.querySelector("aside")?.getAttribute("data-row") ?? null;
    await click(byText(view.container, "退租", "button"));
    expect(panel()).toBe("t1");
    flushResult = false;
    await click(byText(view.container, "打包", "button"));
    expect(panel()).toBe("t1");
    flushResult = true;
    await click(byText(view.container, "打包", "button"));
    expect(panel()).toBe("t2");
    await click(byText(view.container, "打包", "button"));
    expect(panel()).toBeNull();
  });
});

describe("project task panel", () => {
  it("opens the real panel on a title, and a saved title makes the board read again", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    const rows = [taskRow({ taskId: "t1", title: "退租", version: 3 })];
    const shell = shellWith([projectRow()], rows);
    shell.always("task_details", { ok: detailsRecord({ taskId: "t1", title: "退租", version: 3, projectId: "p1" }) });
    shell.always("save_task_details", { ok: detailsRecord({ taskId: "t1", title: "退租2", version: 4, projectId: "p1" }) });
    const view = await show({ selectedProjectId: "p1" });
    await click(byText(view.container, "退租", "button"));
    const panel = byLabel(view.container, "项目任务详情")!;
    const title = panel.querySelector<HTMLTextAreaElement>("textarea[aria-label='任务标题']")!;
    expect(title.value).toBe("退租");
    shell.always("project_tasks", { ok: [taskRow({ taskId: "t1", title: "退租2", version: 4 })] });
    await type(title, "退租2");
    await advance(500);
    expect(shell.callsOf("save_task_details").map((call) => (call.args.command as { title: string }).title)).toEqual(["退租2"]);
    expect(cardTitles(view.container, "待办")).toEqual(["退租2"]);
  });
});
