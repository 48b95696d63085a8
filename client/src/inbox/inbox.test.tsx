import { describe, expect, it, vi } from "vitest";
import { act } from "preact/test-utils";
import { InboxScreen, sortInbox, type InboxScreenOwnProps } from "./InboxScreen";
import { InboxCaptureController, ScheduleController } from "./inboxControllers";
import { dispatchPageEvent } from "../core/events";
import { byLabel, byText, click, flush, mount } from "../test/render";
import { deferred, installFakeShell, type FakeShell } from "../test/fakeShell";
import type { InboxItemView } from "../core/planning";
import { row } from "../test/planRows";
import { detailsRecord } from "../test/taskDetails";

const dayRow = row({ taskId: "t1", planId: "p1", title: "读书" });

const GENERIC = "未能确认操作结果，请重试；相同操作不会重复保存。";

function testDeps() {
  let n = 0;
  return { now: () => Date.parse("2026-01-05T16:30:00.000Z"), newId: () => `id-${++n}` };
}

const item = (over: Partial<InboxItemView> = {}): InboxItemView => ({
  important: false,
  taskId: "t1",
  title: "读书",
  version: 0,
  createdAt: "2026-01-05T08:00:00.000Z",
  ...over,
});

function props(over: Partial<InboxScreenOwnProps> = {}): InboxScreenOwnProps {
  return { revision: 0, focusCounter: 0, onScheduled: vi.fn(), deps: testDeps(), ...over };
}

const titles = (root: ParentNode) => [...root.querySelectorAll(".inbox-title")].map((el) => el.textContent);

async function typeInto(input: HTMLInputElement, text: string) {
  await act(async () => {
    input.value = text;
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

/** Chooses a day in the task panel's picker. */
async function pickDay(panel: HTMLElement, date: string) {
  await flush();
  const input = panel.querySelector<HTMLInputElement>('input[aria-label="安排日期"]')!;
  await act(async () => {
    input.value = date;
    input.dispatchEvent(new Event("change", { bubbles: true }));
  });
  await flush();
}

async function submit(form: HTMLFormElement) {
  await act(async () => {
    form.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));
  });
  await flush();
}

describe("inbox capture", () => {
  it("refuses a blank title, resends the same command for the same trimmed title, refuses while saving", async () => {
    const shell = installFakeShell();
    const gate = deferred();
    shell.script("capture_inbox", { fail: GENERIC }, () => gate.promise);
    const controller = new InboxCaptureController(testDeps());
    await expect(controller.capture("  ")).rejects.toMatchObject({ text: "请填写任务标题" });
    expect(shell.calls).toHaveLength(0);
    await expect(controller.capture("  读书 ")).rejects.toMatchObject({ text: GENERIC });
    const retry = controller.capture("读书");
    await expect(controller.capture("读书")).rejects.toMatchObject({ text: "正在保存，请稍候" });
    gate.resolve(null);
    await retry;
    const [first, second] = shell.callsOf("capture_inbox");
    expect(first.args).toEqual({
      command: { operationId: "id-1", taskId: "id-2", title: "读书", occurredAt: "2026-01-05T16:30:00.000Z" },
    });
    expect(second.args).toEqual(first.args);
  });

  it("on the screen: clears the field and reads the list after a success, keeps it after a failure", async () => {
    const shell = installFakeShell();
    shell.script("list_inbox", { ok: [] }, { ok: [item()] });
    shell.script("capture_inbox", { fail: GENERIC }, { ok: null });
    const { container } = mount(<InboxScreen {...props()} />);
    await flush();
    const input = byLabel(container, "添加到收件箱") as HTMLInputElement;
    await typeInto(input, "  读书 ");
    await submit(input.form!);
    expect(byText(container, GENERIC, "p")).toBeDefined();
    expect(input.value).toBe("  读书 ");
    await submit(input.form!);
    expect(input.value).toBe("");
    expect(titles(container)).toEqual(["读书"]);
    expect(shell.callsOf("list_inbox")).toHaveLength(2);
  });
});

describe("inbox list", () => {
  it("sorts newest first by default and oldest first on request", async () => {
    const items = [
      item({ taskId: "b", title: "二", createdAt: "2026-01-02T00:00:00Z" }),
      item({ taskId: "a", title: "一", createdAt: "2026-01-02T00:00:00Z" }),
      item({ taskId: "c", title: "三", createdAt: "2026-01-03T00:00:00Z" }),
    ];
    expect(sortInbox(items, false).map((i) => i.taskId)).toEqual(["a", "b", "c"]);
    const shell = installFakeShell();
    shell.always("list_inbox", { ok: items });
    const { container } = mount(<InboxScreen {...props()} />);
    await flush();
    expect(titles(container)).toEqual(["三", "二", "一"]);
    await click(byText(container, "最早优先", "button"));
    expect(titles(container)).toEqual(["一", "二", "三"]);
  });

  it("shows an empty inbox, a failed read with 重新读取, and reads on focus and when the editor closes", async () => {
    const shell = installFakeShell();
    shell.script("list_inbox", { ok: [] }, { fail: GENERIC }, { ok: [item({ title: "<b>读书</b>" })] }, { ok: [] });
    const { container } = mount(<InboxScreen {...props()} />);
    await flush();
    expect(byText(container, "暂无未安排的独立任务。", "p")).toBeDefined();
    await act(async () => {
      window.dispatchEvent(new Event("focus"));
    });
    await flush();
    expect(byText(container, GENERIC, "p")?.getAttribute("role")).toBe("alert");
    await click(byText(container, "重新读取", "button"));
    expect(titles(container)).toEqual(["<b>读书</b>"]);
    expect(container.querySelector(".inbox-list b")).toBeNull();
    act(() => dispatchPageEvent("tavrin-task-editor-closed"));
    await flush();
    expect(shell.callsOf("list_inbox")).toHaveLength(4);
    expect(shell.callsOf("list_inbox").every((c) => JSON.stringify(c.args) === "{}")).toBe(true);
  });
});

describe("scheduling from the inbox", () => {
  it("refuses an invalid date and resends the same command while date and version are the same", async () => {
    const shell = installFakeShell();
    shell.script("schedule_task", { fail: GENERIC }, { ok: null }, { ok: null });
    const controller = new ScheduleController(testDeps());
    await expect(controller.schedule(item({ version: 2 }), "2026-02-30")).rejects.toMatchObject({ text: "请选择安排日期" });
    expect(shell.calls).toHaveLength(0);
    await expect(controller.schedule(item({ version: 2 }), "2026-01-07")).rejects.toMatchObject({ text: GENERIC });
    await controller.schedule(item({ version: 2 }), "2026-01-07");
    await controller.schedule(item({ version: 2 }), "2026-01-08");
    const sent = shell.callsOf("schedule_task").map((c) => c.args.command);
    expect(sent[0]).toEqual({
      operationId: "id-1",
      taskId: "t1",
      planId: "id-2",
      expectedVersion: 2,
      executionDate: "2026-01-07",
      timeZone: "Asia/Shanghai",
      occurredAt: "2026-01-05T16:30:00.000Z",
    });
    expect(sent[1]).toEqual(sent[0]);
    expect(sent[2]).toMatchObject({ operationId: "id-3", executionDate: "2026-01-08" });
  });

  async function openAndSchedule(shell: FakeShell, given: InboxScreenOwnProps, date: string) {
    shell.always("list_inbox", { ok: [item()] });
    shell.always("task_details", { ok: detailsRecord({ taskId: "t1", title: "读书", version: 0 }) });
    const view = mount(<InboxScreen {...given} />);
    await flush();
    await click(byText(view.container, "读书", "button"));
    await pickDay(byLabel(view.container, "收件箱任务详情")!, date);
    return view.container;
  }

  it("asks the frame to show the scheduled day after a success", async () => {
    const shell = installFakeShell();
    shell.script("schedule_task", { ok: null });
    const given = props();
    const container = await openAndSchedule(shell, given, "2026-01-07");
    expect(given.onScheduled).toHaveBeenCalledWith("2026-01-07");
    expect(shell.callsOf("schedule_task")[0].args.command).toMatchObject({ taskId: "t1", expectedVersion: 0, executionDate: "2026-01-07" });
    expect(byLabel(container, "收件箱任务详情")).toBeUndefined();
  });

  it("shows a failure in the panel", async () => {
    const shell = installFakeShell();
    shell.script("schedule_task", { fail: "安排已发生变化，请刷新后重试。" });
    const given = props();
    const container = await openAndSchedule(shell, given, "2026-01-07");
    expect(byText(byLabel(container, "收件箱任务详情")!, "安排已发生变化，请刷新后重试。", "p")).toBeDefined();
    expect(given.onScheduled).not.toHaveBeenCalled();
  });
});

describe("inbox and day screen in the frame", () => {
  it("a scheduled task shows the day of its date, which lists it", async () => {
    const shell = installFakeShell();
    shell.always("list_projects", { ok: [] });
    shell.always("account_status", { ok: { baseUrl: "", expiresAt: null, user: null } });
    shell.always("lan_sync_status", { ok: { state: "unpaired" } });
    shell.always("lan_entity_conflicts", { ok: [] });
    shell.always("prepare_daily_tasks", { ok: null });
    shell.script("list_inbox", { ok: [item()] }, { ok: [] });
    shell.script("schedule_task", { ok: null });
    shell.always("task_details", { ok: detailsRecord({ taskId: "t1", title: "读书", version: 0 }) });
    shell.always("list_day", (args) =>
      args.date === "2031-03-07" ? [{ ...dayRow, executionDate: "2031-03-07" }] : [],
    );
    const { WorkspaceFrame } = await import("../frame/WorkspaceFrame");
    const { container } = mount(<WorkspaceFrame />);
    await flush();
    await click(byText(container, "收件箱", "button"));
    expect(titles(container)).toEqual(["读书"]);
    await click(byText(container, "读书", "button"));
    await pickDay(byLabel(container, "收件箱任务详情")!, "2031-03-07");
    await flush();
    expect(byText(container, "2031-03-07", "h1")).toBeDefined();
    expect(shell.callsOf("list_day").map((c) => c.args.date)).toEqual(["2031-03-07"]);
    expect([...container.querySelectorAll(".day-row-title")].map((el) => el.textContent)).toEqual(["读书"]);
  });
});

describe("the inbox's planner", () => {
  const ACCOUNT = { baseUrl: "https://127.0.0.1:1", expiresAt: null, user: { id: "u", email: "", displayName: "" } };
  const KEY = "tavrin-ai-planner-v1:https%3A%2F%2F127.0.0.1%3A1:u:clarify:capture";

  function inboxWithPlanner() {
    const shell = installFakeShell();
    shell.always("list_inbox", { ok: [] });
    shell.always("account_status", { ok: ACCOUNT });
    shell.always("productivity_snapshot", { ok: { settings: [], tasks: [], projects: [], days: [] } });
    return { shell, ...mount(<InboxScreen {...props()} />) };
  }

  async function openPlanner(container: HTMLElement, text: string) {
    await flush();
    await typeInto(byLabel(container, "添加到收件箱") as HTMLInputElement, text);
    await click(byText(container, "整理想法", "button"));
    return container.querySelector("dialog[aria-label='整理想法']")!;
  }

  it("opens 整理想法 on the typed text, under the capture record of the account, and closes", async () => {
    const { shell, container } = inboxWithPlanner();
    const dialog = await openPlanner(container, "整理车库");
    expect(dialog.querySelector<HTMLTextAreaElement>("textarea[name='input']")!.value).toBe("整理车库");
    expect(shell.callsOf("project_tasks")).toEqual([]);
    expect(JSON.parse(localStorage.getItem(KEY)!).input).toBe("整理车库");
    await click(byText(dialog, "关闭", "button"));
    expect(container.querySelector("dialog")).toBeNull();
  });

  it("closes the planner and asks for the task editor when a created task is chosen", async () => {
    const record = {
      schema: 1,
      launch: { mode: "clarify", context: { date: "2026-01-05", timeZone: "UTC", project: null, tasks: [], source: null, recovery: null, recentRecords: [], truncated: false } },
      input: "整理车库",
      constraints: "",
      availableMinutes: null,
      request: null,
      run: null,
      tasks: [{ id: "t-1", key: "s1", title: "清点工具", criteria: "清单", estimatedMinutes: null, dependsOn: [], selected: true }],
      projectName: "",
      outcome: "",
      createProject: false,
      newProjectId: "n",
      keepReward: false,
      rewardTitle: "",
      rewardCondition: "",
      pendingApply: null,
      receipt: { operationId: "o", taskIds: ["t-1"], projectId: null, sourceCaptureId: "c", resolutionId: "o", appliedAt: "", undone: false },
      undoOperationId: null,
    };
    localStorage.setItem(KEY, JSON.stringify(record));
    const { container } = inboxWithPlanner();
    const opened = vi.fn();
    const listener = (event: Event) => opened((event as CustomEvent).detail);
    window.addEventListener("tavrin-work-task", listener);
    const dialog = await openPlanner(container, "整理车库");
    await click(byText(dialog, "清点工具", "button"));
    window.removeEventListener("tavrin-work-task", listener);
    expect(opened).toHaveBeenCalledWith("t-1");
    expect(container.querySelector("dialog")).toBeNull();
  });
});
