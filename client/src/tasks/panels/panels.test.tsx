import { act } from "preact/test-utils";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { busyState, holds } from "../../core/busy";
import { runCloseFlushes } from "../../core/closeGuard";
import { deferred, installFakeShell, type FakeShell } from "../../test/fakeShell";
import { row } from "../../test/planRows";
import { advance, byLabel, byText, click, flush, mount } from "../../test/render";
import { pick, pickerOptions, pickerText } from "../../test/picker";
import { detailsRecord } from "../../test/taskDetails";
import { panelValuesOf } from "./panelValues";
import { newPanelClients, unplannedSaver } from "./savers";
import { RETRY_TEXT } from "./TaskPanelView";
import { PersonalTaskClient } from "../../personal/personalClient";
import { DayTaskEditor, ProjectTaskPanel, UnplannedTaskPanel } from "./TaskPanels";

const NOW = Date.parse("2026-01-05T02:00:00Z"); // 10:00 in Asia/Shanghai
const ZONE = "Asia/Shanghai";
const CONFLICT = "任务已有更新，请重新打开详情后再修改。";
const EDIT_UNCONFIRMED = "未能确认修改结果，请重试；相同操作不会重复保存。";
const UNCONFIRMED = "未能确认操作结果，请重试；相同操作不会重复保存。";

let shell: FakeShell;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout"] });
  vi.setSystemTime(new Date(NOW));
  shell = installFakeShell();
});

const TASK = "3f0c8a52-1c1e-4d7e-9a51-0b1f2b6f7c01";
const item = row({ taskId: TASK, planId: "p1", title: "买菜", executionDate: "2026-01-05", version: 3 });

function commands(cmd: string): Record<string, unknown>[] {
  return shell.callsOf(cmd).map((call) => call.args.command as Record<string, unknown>);
}

// The workspace read of the project selector and the delete button runs beside the panel's own
// commands; the panel's sequence is checked without it.
const SELECTOR_READ = new Set(["prepare_daily_tasks", "account_status", "productivity_snapshot", "trash_snapshot"]);

function sent(): string[] {
  return shell.calls.map((call) => call.cmd).filter((cmd) => !SELECTOR_READ.has(cmd));
}

function input(el: Element | undefined, value: string) {
  if (!el) throw new Error("field missing");
  act(() => {
    (el as HTMLInputElement).value = value;
    el.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

function change(el: Element | undefined, value: string) {
  if (!el) throw new Error("field missing");
  act(() => {
    (el as HTMLInputElement).value = value;
    el.dispatchEvent(new Event("change", { bubbles: true }));
  });
}

function footer(root: ParentNode): string | null {
  return root.querySelector(".task-panel-footer")?.textContent ?? null;
}

function alertText(root: ParentNode): string | null {
  return root.querySelector(".task-panel-error [role=alert]")?.textContent ?? null;
}

function mountDayEditor(over: { item?: typeof item } = {}) {
  const edited: unknown[] = [];
  const saved: unknown[] = [];
  const closed: number[] = [];
  const view = mount(
    <DayTaskEditor
      taskId={TASK}
      item={over.item ?? item}
      zone={ZONE}
      clients={newPanelClients()}
      now={() => Date.now()}
      onEdited={(answer) => edited.push(answer)}
      onSaved={(answer) => saved.push(answer)}
      onClose={() => closed.push(1)}
    />,
  );
  return { root: view.container, edited, saved, closed };
}

describe("opening a panel", () => {
  it("locks every field while the record is read, then fills them", async () => {
    const reading = deferred();
    shell.script("task_details", () => reading.promise);
    const { root } = mountDayEditor();
    await flush();
    expect(byText(root, "正在读取任务详情…")).toBeDefined();
    const fields = [...root.querySelectorAll<HTMLInputElement>("input, textarea, .task-panel-fields button")];
    expect(fields.length).toBeGreaterThan(5);
    expect(fields.every((field) => field.disabled)).toBe(true);
    reading.resolve(detailsRecord({ notes: "两斤", version: 3 }));
    await flush();
    expect(byText(root, "正在读取任务详情…")).toBeUndefined();
    expect((byLabel(root, "任务标题") as HTMLTextAreaElement).value).toBe("买菜");
    expect((byLabel(root, "副标题") as HTMLInputElement).value).toBe("两斤");
    expect((byLabel(root, "副标题") as HTMLInputElement).disabled).toBe(false);
  });

  it("refuses a record whose version differs from the row's, and reloads row and record", async () => {
    shell.script("task_details", { ok: detailsRecord({ version: 4 }) }, { ok: detailsRecord({ version: 4 }) });
    shell.script("list_day", { ok: [{ ...item, version: 4 }] });
    const { root } = mountDayEditor();
    await flush();
    expect(alertText(root)).toBe("任务已更新，请重新加载后再编辑。");
    expect((byLabel(root, "任务标题") as HTMLTextAreaElement).disabled).toBe(true);
    expect(byText(root, "重试自动保存", "button")).toBeUndefined();
    await click(byText(root, "重新加载", "button"));
    expect(shell.callsOf("list_day")[0].args).toEqual({ date: "2026-01-05" });
    expect(alertText(root)).toBeNull();
    expect((byLabel(root, "任务标题") as HTMLTextAreaElement).disabled).toBe(false);
  });

  it("shows a failed read with its reload button; the project panel's drops the edits", async () => {
    shell.script("task_details", { fail: UNCONFIRMED }, { ok: detailsRecord() });
    const view = mount(<ProjectTaskPanel taskId={TASK} clients={newPanelClients()} onClose={() => {}} onSaved={() => {}} />);
    await flush();
    expect(alertText(view.container)).toBe(UNCONFIRMED);
    await click(byText(view.container, "重新加载（放弃本次编辑）", "button"));
    expect((byLabel(view.container, "任务标题") as HTMLTextAreaElement).value).toBe("买菜");
  });
});

describe("autosave", () => {
  async function openedEditor() {
    shell.always("task_details", { ok: detailsRecord({ version: 3 }) });
    const opened = mountDayEditor();
    await flush();
    return opened;
  }

  it("saves typed text 500 ms after the last keystroke and a choice at once", async () => {
    shell.always("edit_task", (args) => ({ ...item, title: (args.command as { title: string }).title, version: 4 }));
    const { root } = await openedEditor();
    input(byLabel(root, "任务标题"), "买肉");
    await advance(300);
    input(byLabel(root, "任务标题"), "买肉丝");
    expect(footer(root)).toBe("等待自动保存…");
    await advance(499);
    expect(sent()).not.toContain("edit_task");
    await advance(1);
    expect(commands("edit_task").map((c) => c.title)).toEqual(["买肉丝"]);
    expect(footer(root)).toBeNull();
    await click(byText(root, "明天", "button"));
    expect(commands("edit_task")).toHaveLength(2);
    expect(commands("edit_task")[1]).toMatchObject({ executionDate: "2026-01-06", timeZone: ZONE, expectedVersion: 4 });
  });

  it("waits for the end of a composition, and Ctrl+Enter saves at once", async () => {
    shell.always("edit_task", { ok: { ...item, version: 4 } });
    const { root } = await openedEditor();
    const title = byLabel(root, "任务标题")!;
    act(() => {
      title.dispatchEvent(new Event("compositionstart", { bubbles: true }));
    });
    input(title, "mai");
    await advance(1000);
    expect(sent()).not.toContain("edit_task");
    act(() => {
      (title as HTMLTextAreaElement).value = "买";
      title.dispatchEvent(new Event("compositionend", { bubbles: true }));
    });
    await advance(499);
    expect(sent()).not.toContain("edit_task");
    await advance(1);
    expect(commands("edit_task").map((c) => c.title)).toEqual(["买"]);

    input(title, "买了");
    act(() => {
      title.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", ctrlKey: true, bubbles: true }));
    });
    await flush();
    expect(commands("edit_task").map((c) => c.title)).toEqual(["买", "买了"]);
  });

  it("shows the footer's three states, holds changes while saving and while an error is shown", async () => {
    const saving = deferred();
    shell.script("edit_task", () => saving.promise, { fail: UNCONFIRMED }, { ok: { ...item, title: "甲", version: 4 } });
    const { root } = await openedEditor();
    input(byLabel(root, "任务标题"), "甲");
    await advance(500);
    expect(footer(root)).toBe("正在保存…");
    expect(holds(busyState(), "taskPanelBusy")).toBe(true);
    saving.reject(UNCONFIRMED);
    await flush();
    expect(footer(root)).toBe("保存未完成，修改已保留");
    expect(alertText(root)).toBe(UNCONFIRMED);
    expect(holds(busyState(), "taskPanelEdited")).toBe(true);
    // More typing while the error shows saves nothing.
    input(byLabel(root, "任务标题"), "乙");
    await advance(2000);
    expect(commands("edit_task")).toHaveLength(1);
    // The retry sends the failed attempt first, unchanged; the newer title follows.
    await click(byText(root, "重试自动保存", "button"));
    await flush();
    const [first, retry] = commands("edit_task");
    expect(retry).toEqual(first);
    expect(alertText(root)).toBe(UNCONFIRMED);
    await click(byText(root, "重试自动保存", "button"));
    expect(commands("edit_task")[2]).toEqual(first);
    await advance(500);
    const newer = commands("edit_task")[3];
    expect(newer).toMatchObject({ title: "乙" });
    expect(newer.operationId).not.toBe(first.operationId);
  });

  it("flushes on Escape and on the close button, then closes; a failed flush keeps the panel", async () => {
    shell.script("edit_task", { fail: CONFLICT }, { ok: { ...item, title: "乙", version: 4 } });
    const { root, closed } = await openedEditor();
    input(byLabel(root, "任务标题"), "乙");
    act(() => {
      byLabel(root, "任务标题")!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    });
    await flush();
    expect(closed).toEqual([]);
    expect(alertText(root)).toBe(CONFLICT);
    const close = byLabel(root, "关闭任务详情")!;
    expect(close.getAttribute("title")).toBe("收起详情");
    await click(close);
    expect(closed).toEqual([1]);
    expect(commands("edit_task")).toHaveLength(2);
  });
});

describe("day task editor saves", () => {
  const saved = (over = {}) => detailsRecord({ version: 4, ...over });

  beforeEach(() => {
    shell.script("task_details", { ok: detailsRecord({ version: 3 }) });
  });

  it.each([
    ["title only", { title: "买肉" }, ["edit_task"]],
    ["notes only", { subtitle: "两斤" }, ["save_task_details"]],
    ["notes and title", { title: "买肉", subtitle: "两斤" }, ["save_task_details", "edit_task"]],
  ])("%s", async (_, typed, expected) => {
    shell.always("save_task_details", { ok: saved({ notes: "两斤" }) });
    shell.always("edit_task", (args) => ({ ...item, title: (args.command as { title: string }).title, version: 5 }));
    const { root, edited, saved: onlySaved } = mountDayEditor();
    await flush();
    for (const [label, value] of Object.entries(typed)) input(byLabel(root, label === "title" ? "任务标题" : "副标题"), value);
    await advance(500);
    expect(sent().filter((cmd) => cmd !== "task_details")).toEqual(expected);
    if (expected[0] === "save_task_details") expect(commands("save_task_details")[0]).toMatchObject({ title: "买菜", notes: "两斤" });
    if (expected.length === 2) expect(commands("edit_task")[0]).toMatchObject({ expectedVersion: 4, title: "买肉" });
    expect(edited.length + onlySaved.length).toBe(1);
    expect(edited.length).toBe(expected.includes("edit_task") ? 1 : 0);
  });

  it("keeps the fields editable and focused while a save runs; what is typed meanwhile goes with the next save", async () => {
    const first = deferred();
    shell.script("save_task_details", () => first.promise, { ok: saved({ notes: "两斤半", version: 5 }) });
    const { root } = mountDayEditor();
    await flush();
    const subtitle = byLabel(root, "副标题") as HTMLInputElement;
    subtitle.focus();
    input(subtitle, "两斤");
    await advance(500);
    expect(footer(root)).toBe("正在保存…");
    expect(subtitle.disabled).toBe(false);
    expect(document.activeElement).toBe(subtitle);
    input(subtitle, "两斤半");
    first.resolve(saved({ notes: "两斤" }));
    await flush();
    expect(subtitle.value).toBe("两斤半");
    await advance(500);
    expect(commands("save_task_details").map((c) => c.notes)).toEqual(["两斤", "两斤半"]);
    expect(footer(root)).toBeNull();
    expect(document.activeElement).toBe(subtitle);
  });

  it("refuses a new day for a completed row and disables its day choices", async () => {
    const done = { ...item, status: "completed" };
    shell.script("task_details", { ok: detailsRecord({ version: 3, status: "completed" }) });
    const { root } = mountDayEditor({ item: done });
    await flush();
    expect((byText(root, "明天", "button") as HTMLButtonElement).disabled).toBe(true);
    expect(root.querySelector<HTMLInputElement>('input[aria-label="安排日期"]')!.disabled).toBe(true);
    change(root.querySelector('input[aria-label="安排日期"]')!, "2026-01-09");
    await flush();
    expect(alertText(root)).toBe("已完成任务不能改期，请先撤销完成");
    expect(sent()).toEqual(["task_details"]);
  });

  it("reports a partial save when the edit fails after the details were saved", async () => {
    shell.script("save_task_details", { ok: saved({ notes: "两斤" }) });
    shell.script("edit_task", { fail: EDIT_UNCONFIRMED });
    const { root } = mountDayEditor();
    await flush();
    input(byLabel(root, "副标题"), "两斤");
    input(byLabel(root, "任务标题"), "买肉");
    await advance(500);
    expect(alertText(root)).toBe(`部分修改已保存，仍有修改尚未确认：${EDIT_UNCONFIRMED}。`);
    // The retry sends only the edit, under the version the details save answered.
    shell.script("edit_task", { ok: { ...item, title: "买肉", version: 5 } });
    await click(byText(root, "重试自动保存", "button"));
    expect(commands("save_task_details")).toHaveLength(1);
    expect(commands("edit_task")[1]).toEqual(commands("edit_task")[0]);
    expect(commands("edit_task")[0].expectedVersion).toBe(4);
  });
});

describe("unplanned task panel", () => {
  function mountUnplanned() {
    const scheduled: string[] = [];
    const view = mount(
      <UnplannedTaskPanel
        taskId={TASK}
        context="收件箱"
        clients={newPanelClients()}
        onScheduled={(date) => scheduled.push(date)}
        onClose={() => {}}
      />,
    );
    return { root: view.container, scheduled };
  }

  beforeEach(() => {
    shell.script("task_details", { ok: detailsRecord({ version: 3 }) });
  });

  it("saves the effort, then schedules on the chosen day with the saved version", async () => {
    shell.script("save_task_details", { ok: detailsRecord({ version: 4, estimatedMinutes: 30 }) });
    shell.script("schedule_task", { ok: null });
    const { root, scheduled } = mountUnplanned();
    await flush();
    expect(byLabel(root, "收件箱任务详情")).toBeDefined();
    await click(byText(root, "中等难度", "button"));
    await click(byText(root, "明天", "button"));
    expect(sent()).toEqual(["task_details", "save_task_details", "schedule_task"]);
    expect(commands("save_task_details")[0].estimatedMinutes).toBe(30);
    expect(commands("schedule_task")[0]).toMatchObject({ expectedVersion: 4, executionDate: "2026-01-06", timeZone: ZONE });
    expect(scheduled).toEqual(["2026-01-06"]);
  });

  it("schedules alone when no field changed, and not while newer edits wait", async () => {
    const details = deferred();
    shell.script("save_task_details", () => details.promise);
    shell.always("schedule_task", { ok: null });
    const { root, scheduled } = mountUnplanned();
    await flush();
    input(byLabel(root, "副标题"), "两斤");
    await click(byText(root, "明天", "button"));
    // A field edited while the details save runs holds the scheduling back.
    input(byLabel(root, "副标题"), "三斤");
    details.resolve(detailsRecord({ version: 4, notes: "两斤" }));
    await flush();
    expect(sent()).not.toContain("schedule_task");
    shell.script("save_task_details", { ok: detailsRecord({ version: 5, notes: "三斤" }) });
    await advance(500);
    expect(sent().slice(1)).toEqual(["save_task_details", "save_task_details", "schedule_task"]);
    expect(commands("schedule_task")[0].expectedVersion).toBe(5);
    expect(scheduled).toEqual(["2026-01-06"]);
  });

  it("locks the fields while a failed scheduling is pending", async () => {
    shell.script("schedule_task", { fail: UNCONFIRMED });
    const { root } = mountUnplanned();
    await flush();
    await click(byText(root, "明天", "button"));
    expect(alertText(root)).toBe(UNCONFIRMED);
    expect((byLabel(root, "副标题") as HTMLInputElement).disabled).toBe(true);
    expect((byText(root, "重试自动保存", "button") as HTMLButtonElement).disabled).toBe(false);
  });

  it("refuses a picked day that does not exist before sending anything", async () => {
    const saver = unplannedSaver(newPanelClients(), () => {});
    const record = detailsRecord();
    const scope = { record, item: null, editedSince: () => false, commit: () => {} };
    const values = { ...panelValuesOf(record, ""), date: "2026-02-30" };
    await expect(saver(values, scope)).rejects.toMatchObject({ text: "请选择有效的安排日期" });
    expect(shell.calls).toHaveLength(0);
  });
});

describe("project task panel", () => {
  it("saves all fields with the title and reads again when the row moves on", async () => {
    shell.script("task_details", { ok: detailsRecord({ version: 3 }) }, { ok: detailsRecord({ version: 7, title: "新" }) });
    shell.script("save_task_details", { ok: detailsRecord({ version: 4, title: "买肉" }) });
    const reloads: number[] = [];
    const panel = (version: number) => (
      <ProjectTaskPanel taskId={TASK} rowVersion={version} clients={clients} onClose={() => {}} onSaved={() => reloads.push(1)} />
    );
    const clients = newPanelClients();
    const view = mount(panel(3));
    await flush();
    input(byLabel(view.container, "任务标题"), "买肉");
    await advance(500);
    expect(commands("save_task_details")[0]).toMatchObject({ title: "买肉", expectedVersion: 3, notes: "" });
    expect(reloads).toEqual([1]);
    const { render } = await import("preact");
    act(() => render(panel(7), view.container));
    await flush();
    expect(shell.callsOf("task_details")).toHaveLength(2);
    expect((byLabel(view.container, "任务标题") as HTMLTextAreaElement).value).toBe("新");
  });
});

describe("project selector and delete button", () => {
  const PROJECTS = [
    { id: "J", name: "搬家", status: "active", archivedAt: null },
    { id: "K", name: "暂停的", status: "paused", archivedAt: null },
    { id: "R", name: "旧项目", status: "active", archivedAt: "2026-01-01T00:00:00Z" },
  ];
  const snapshotTask = (id: string, extra: Record<string, unknown> = {}) => ({
    id,
    title: id,
    notes: "",
    status: "todo",
    priority: 4,
    projectId: null,
    parentId: null,
    sectionId: null,
    version: 3,
    plan: null,
    deadline: null,
    followUp: null,
    waitingFor: "",
    waitingNote: "",
    labels: [],
    ...extra,
  });
  function workspaceOf(projectId: string | null) {
    return {
      settings: [],
      tasks: [snapshotTask(TASK, { projectId }), snapshotTask("S1", { parentId: TASK, projectId, version: 1 })],
      projects: PROJECTS,
      days: [],
    };
  }
  function scriptWorkspace(projectId: string | null) {
    shell.always("prepare_daily_tasks", { ok: null });
    shell.always("account_status", { ok: { baseUrl: "https://h", expiresAt: null, user: null } });
    shell.always("trash_snapshot", { ok: { entries: [] } });
    shell.always("productivity_snapshot", { ok: workspaceOf(projectId) });
  }

  it("offers the active projects plus the task's own, flushes first, then moves the task with its subtasks", async () => {
    scriptWorkspace("R");
    shell.script("task_details", { ok: detailsRecord({ version: 3 }) });
    shell.script("save_task_details", { ok: detailsRecord({ version: 4, title: "买肉" }) });
    shell.always("productivity_command", { ok: null });
    const moved: number[] = [];
    const view = mount(
      <ProjectTaskPanel taskId={TASK} clients={newPanelClients()} personal={new PersonalTaskClient()} onClose={() => {}} onSaved={() => {}} onMoved={() => moved.push(1)} />,
    );
    await flush(20);
    expect(await pickerOptions(view.container, "所属项目")).toEqual(["无", "搬家", "旧项目"]);
    expect(pickerText(view.container, "所属项目")).toBe("旧项目");
    input(byLabel(view.container, "任务标题"), "买肉");
    await pick(view.container, "所属项目", "J");
    await flush(20);
    expect(sent().indexOf("save_task_details")).toBeLessThan(sent().indexOf("productivity_command"));
    expect(commands("productivity_command")[0].action).toMatchObject({
      type: "move",
      id: TASK,
      projectId: "J",
      parentId: null,
      sectionId: null,
      confirmCount: 2,
      expectedVersion: 3,
    });
    expect(moved).toEqual([1]);
  });

  it("keeps the choice when the flush fails, and restores it with the error when the move fails", async () => {
    scriptWorkspace(null);
    shell.script("task_details", { ok: detailsRecord({ version: 3 }) });
    shell.script("save_task_details", { fail: CONFLICT });
    shell.script("productivity_command", { fail: "请先预览" }, { fail: null });
    const view = mount(<ProjectTaskPanel taskId={TASK} clients={newPanelClients()} personal={new PersonalTaskClient()} onClose={() => {}} onSaved={() => {}} />);
    await flush(20);
    input(byLabel(view.container, "任务标题"), "买肉");
    await pick(view.container, "所属项目", "J");
    await flush();
    expect(commands("productivity_command")).toHaveLength(0);

    shell.script("save_task_details", { ok: detailsRecord({ version: 4, title: "买肉" }) });
    await click(byText(view.container, RETRY_TEXT));
    await pick(view.container, "所属项目", "J");
    await flush();
    expect(commands("productivity_command")).toHaveLength(1);
    expect(pickerText(view.container, "所属项目")).toBe("");
    expect(view.container.querySelector(".task-panel-action-error")!.textContent).toBe("请先预览");

    await pick(view.container, "所属项目", "J");
    await flush();
    expect(view.container.querySelector(".task-panel-action-error")!.textContent).toBe("没有改到所属项目");
  });

  it("deletes through the trash, reading 正在删除 meanwhile, then hands the panel back", async () => {
    scriptWorkspace(null);
    shell.script("task_details", { ok: detailsRecord({ version: 3 }) });
    const sending = deferred();
    shell.script("trash_command", () => sending.promise);
    const deleted: number[] = [];
    const view = mount(
      <ProjectTaskPanel taskId={TASK} clients={newPanelClients()} personal={new PersonalTaskClient()} onClose={() => {}} onSaved={() => {}} onDeleted={() => deleted.push(1)} />,
    );
    await flush(20);
    await click(byText(view.container, "删除任务"));
    expect(byText(view.container, "正在删除")).toBeDefined();
    expect(commands("trash_command")[0].action).toMatchObject({
      type: "delete",
      targetType: "task",
      id: TASK,
      expectedVersion: 3,
      mode: "cascade",
      confirmAll: false,
    });
    sending.resolve(null);
    await flush();
    expect(deleted).toEqual([1]);
  });
});

describe("the close request", () => {
  it("lets the window close after a successful flush and holds it after a failed one", async () => {
    shell.script("task_details", { ok: detailsRecord({ version: 3 }) });
    shell.script("edit_task", { fail: CONFLICT }, { ok: { ...item, title: "乙", version: 4 } });
    const { root } = mountDayEditor();
    await flush();
    input(byLabel(root, "任务标题"), "甲");
    let mayClose: boolean | undefined;
    void runCloseFlushes().then((ok) => (mayClose = ok));
    await flush();
    expect(mayClose).toBe(false);
    expect(alertText(root)).toBe(CONFLICT);
    void runCloseFlushes().then((ok) => (mayClose = ok));
    await flush();
    expect(mayClose).toBe(true);
  });
});
