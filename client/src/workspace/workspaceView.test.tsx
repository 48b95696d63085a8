import { options } from "preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { dispatchPageEvent } from "../core/events";
import { holds, busyState } from "../core/busy";
import { WorkspaceFrame } from "../frame/WorkspaceFrame";
import type { WorkspaceTabProps } from "./tabScreens";
import { TAB_SCREENS } from "./tabScreens";
import { WorkspaceView } from "./WorkspaceView";
import { WORKSPACE_TABS } from "./tabs";
import { advance, byLabel, byText, click, flush, mount } from "../test/render";
import { deferred } from "../test/fakeShell";
import {
  chooseStatus,
  hostProps,
  project,
  rowOf,
  sentActions,
  snapshotReads,
  task,
  typeInto,
  viewDeps,
  workShell,
  workspace,
  type Workspace,
} from "../test/workspace";

const selectedTab = (root: ParentNode) => root.querySelector("[role=tab][aria-selected=true]")?.textContent;
const alerts = (root: ParentNode) => [...root.querySelectorAll(".workspace-alerts [role=alert]")].map((el) => el.textContent);

function mountView(holder: { work: Workspace }, over: Parameters<typeof hostProps>[0] = {}) {
  const shell = workShell(holder);
  const host = hostProps(over);
  const mounted = mount(<WorkspaceView {...host} deps={viewDeps()} />);
  return { shell, host, ...mounted };
}

describe("the frame of the view", () => {
  it("shows the ten tabs in order, the zone or 待确认 beside the description, and the strategy page under 策略与专注", async () => {
    const holder = { work: workspace({ settings: [] }) };
    const { container, host } = mountView(holder);
    await flush(20);
    expect([...container.querySelectorAll("[role=tab]")].map((el) => el.textContent)).toEqual([
      "今日与近期",
      "全部任务",
      "项目与分区",
      "时区与标签",
      "重复任务",
      "习惯",
      "回收站",
      "搜索与筛选",
      "项目回顾",
      "策略与专注",
    ]);
    expect(container.querySelector(".workspace-description")!.textContent).toBe("聚焦重要的事，让每一步更清晰。");
    expect(container.querySelector(".workspace-zone")!.textContent).toBe("待确认");
    expect(host.onTimeZone).not.toHaveBeenCalled();

    holder.work = workspace();
    await click(byText(container, "策略与专注", "button"));
    expect(byLabel(byLabel(container, "策略与专注")!, "策略决策与专注")).toBeDefined();
    expect(container.querySelector(".workspace-zone")!.textContent).toBe("Asia/Shanghai");
    await vi.waitFor(() => expect(host.onTimeZone).toHaveBeenCalledWith("Asia/Shanghai"));
  });

  afterEach(() => {
    TAB_SCREENS.review = null;
    TAB_SCREENS.projects = null;
  });

  it("opens on 今日与近期 with the day content, and follows the review and project links of the frame", async () => {
    const seen: Partial<WorkspaceTabProps["host"]>[] = [];
    const probe = (props: WorkspaceTabProps) => {
      seen.push({ initialReviewId: props.host.initialReviewId, initialProjectId: props.host.initialProjectId });
      return <p>probe</p>;
    };
    TAB_SCREENS.review = probe;
    TAB_SCREENS.projects = probe;
    workShell({ work: workspace() });
    const { container } = mount(<WorkspaceFrame />);
    await flush(10);
    await click(byText(container, "今日", "button"));
    await flush(20);
    expect(selectedTab(container)).toBe("今日与近期");
    expect(byLabel(container, "日程")).toBeDefined();

    await click(byText(container, "全部任务", "button"));
    dispatchPageEvent("tavrin-work-review", "W");
    await flush(20);
    expect(selectedTab(container)).toBe("项目回顾");
    expect(seen.at(-1)).toEqual({ initialReviewId: "W", initialProjectId: null });

    dispatchPageEvent("tavrin-project-settings", "J");
    await flush(20);
    expect(selectedTab(container)).toBe("项目与分区");
    expect(seen.at(-1)).toEqual({ initialReviewId: null, initialProjectId: "J" });

    await click(byText(container, "今日", "button"));
    await flush(20);
    expect(selectedTab(container)).toBe("今日与近期");
    await click(byText(container, "近期", "button"));
    expect(byLabel(container, "日程")).toBeUndefined();
    await click(byText(container.querySelector("nav[aria-label='主导航']")!, "今日", "button"));
    await flush(20);
    expect(byLabel(container, "日程")).toBeDefined();
  });

  it("keeps 全部任务 chosen right after 近期, before the frame has followed the earlier tab", async () => {
    // 04:00 on 1 January 2027 in Shanghai, when the walk in the real program first froze; the
    // tab race below loops at any hour.
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2027-01-01T04:00:30+08:00"));
    workShell({ work: workspace({ tasks: [task("A", { plan: { kind: "date", date: "2027-01-02" } })] }) });
    const { container } = mount(<WorkspaceFrame />);
    await flush(10);
    await click(byText(container, "今日", "button"));
    await click(byText(container, "全部任务", "button"));
    await flush(20);
    const panel = container.querySelector("[role=tabpanel]")!;
    let panelChanges = 0;
    const observer = new MutationObserver((records) => (panelChanges += records.length));
    observer.observe(panel, { attributes: true, attributeFilter: ["aria-label"] });

    // Three clicks as quick as a WebDriver walk: no effect of the page runs between them. A
    // render loop would never give the test back; past 1,000 render passes, none is run.
    let passes = 0;
    options.debounceRendering = (run) => {
      passes += 1;
      if (passes <= 1000) void Promise.resolve().then(run);
    };
    try {
      const quickClick = async (text: string) => {
        byText(container, text, "button")!.click();
        for (let i = 0; i < 5; i += 1) await Promise.resolve();
      };
      await quickClick("今日与近期");
      await quickClick("近期");
      await quickClick("全部任务");
      await new Promise((resolve) => setTimeout(resolve, 500));
    } finally {
      options.debounceRendering = undefined;
      observer.disconnect();
    }

    expect(selectedTab(container)).toBe("全部任务");
    expect(byLabel(container, "日程")).toBeUndefined();
    // 今日与近期 and back to 全部任务, and nothing after.
    expect(panelChanges).toBeLessThanOrEqual(2);
  });
});

describe("reads", () => {
  it("prepares once, shared with the day content, then reads through the personal-task client", async () => {
    const holder = { work: workspace({ tasks: [task("A")] }) };
    const { shell, container } = mountView(holder);
    await flush(20);
    expect(shell.calls.map((call) => call.cmd)).toEqual([
      "prepare_daily_tasks",
      "account_status",
      "productivity_snapshot",
      "trash_snapshot",
      "account_status",
    ]);
    await click(byText(container, "今日与近期", "button"));
    await flush(20);
    expect(shell.callsOf("prepare_daily_tasks")).toHaveLength(2);
    expect(shell.callsOf("list_day")).toHaveLength(1);
  });

  it("still reads after a failed preparation and shows its text; a failed read keeps the rows last read", async () => {
    const holder = { work: workspace({ tasks: [task("A")] }) };
    const shell = workShell(holder);
    shell.script("prepare_daily_tasks", { fail: "USER:某行无法处理" });
    const { container } = mount(<WorkspaceView {...hostProps()} deps={viewDeps()} />);
    await flush(20);
    expect(alerts(container)).toEqual(["某行无法处理"]);
    expect(rowOf(container, "任务A")).toBeDefined();

    shell.script("prepare_daily_tasks", { ok: null });
    shell.script("productivity_snapshot", { fail: "无法读取工作空间，请重试。" });
    window.dispatchEvent(new Event("focus"));
    await flush(20);
    expect(alerts(container)).toContain("无法读取工作空间，请重试。");
    expect(rowOf(container, "任务A")).toBeDefined();
  });

  it("reads again on a tab change, a window focus and a new day list of the day content, but not while a dialog is open", async () => {
    const holder = { work: workspace({ tasks: [task("A")] }) };
    const { shell, container } = mountView(holder, { initialTab: "today" });
    await flush(20);
    let reads = snapshotReads(shell);
    // The day content captures a task: its list is read again, and so is the workspace.
    shell.script("list_day", { ok: [{ ...dayRow, taskId: "N", planId: "pn" }] });
    shell.always("capture_task", { ok: { ...dayRow, taskId: "N", planId: "pn" } });
    await typeInto(byLabel(container, "添加任务"), "新的");
    await typeInto((byLabel(container, "添加任务") as HTMLInputElement).form, "", "submit");
    await flush(20);
    expect(shell.callsOf("capture_task")).toHaveLength(1);
    // The day content's own snapshot read for its suggestions counts too; the view read once more.
    expect(snapshotReads(shell)).toBeGreaterThanOrEqual(reads + 2);

    await click(byText(container, "全部任务", "button"));
    await flush(20);
    reads = snapshotReads(shell);
    window.dispatchEvent(new Event("focus"));
    await flush(20);
    expect(snapshotReads(shell)).toBe(reads + 1);

    await chooseStatus(container, "任务A", "completed");
    expect(holds(busyState(), "screenBusy")).toBe(true);
    window.dispatchEvent(new Event("focus"));
    await click(byText(container, "回收站", "button"));
    await flush(20);
    expect(snapshotReads(shell)).toBe(reads + 1);
    await click(byText(container, "返回检查", "button"));
    expect(sentActions(shell)).toEqual([]);
    expect(holds(busyState(), "screenBusy")).toBe(false);
  });
});

const dayRow = {
  planId: "p",
  taskId: "t",
  title: "新的",
  status: "todo",
  executionDate: "2026-01-06",
  dayPeriod: "morning",
  dayRank: 0,
  isFocus: false,
  focusRank: null,
  estimatedMinutes: null,
  version: 1,
  planVersion: 1,
  createdAt: "2026-01-06T01:00:00Z",
  completionDate: null,
  projectId: null,
  projectName: null,
  important: false,
  deadline: null,
};

describe("status change", () => {
  it("sends the status with its related tasks after 确认执行, reads again and tells the host", async () => {
    const holder = {
      work: workspace({
        tasks: [task("W", { title: "写周报", version: 3 }), task("A", { title: "A", parentId: "W" }), task("B", { title: "B", parentId: "W", version: 2 })],
      }),
    };
    const { shell, container, host } = mountView(holder);
    await flush(20);
    await chooseStatus(container, "写周报", "completed");
    const dialog = byLabel(document, "确认影响")!;
    expect(dialog.querySelector(".work-impact")!.textContent).toBe("将「写周报」设为已完成。会一并处理未结束子任务：A、B。");
    const reads = snapshotReads(shell);
    await click(byText(dialog, "确认执行", "button"));
    await flush(20);
    expect(sentActions(shell)).toEqual([
      { type: "status", id: "W", expectedVersion: 3, status: "completed", confirmRelated: true, expectedTasks: [["W", 3], ["A", 1], ["B", 2]] },
    ]);
    expect(byLabel(document, "确认影响")).toBeUndefined();
    expect(snapshotReads(shell)).toBe(reads + 1);
    expect(host.onChanged).toHaveBeenCalledTimes(1);
  });

  it("shows a refused change in the alert, reads again and keeps the row's status", async () => {
    const holder = { work: workspace({ tasks: [task("W", { title: "写周报" })] }) };
    const { shell, container, host } = mountView(holder);
    shell.script("productivity_command", { fail: "内容已更新，请返回并重新打开后再预览。未保存的输入仍保留。" });
    await flush(20);
    const reads = snapshotReads(shell);
    await chooseStatus(container, "写周报", "in_progress");
    await click(byText(document, "确认执行", "button"));
    await flush(20);
    expect(alerts(container)).toEqual(["内容已更新，请返回并重新打开后再预览。未保存的输入仍保留。"]);
    const select = rowOf(container, "写周报").querySelector("select") as HTMLSelectElement;
    expect(select.value).toBe("todo");
    expect(rowOf(container, "写周报").querySelector(".work-row-status")!.textContent).toBe("待办");
    expect(snapshotReads(shell)).toBe(reads + 1);
    expect(host.onChanged).not.toHaveBeenCalled();
  });

  it("shows waiting texts, labels and the old important mark as texts in the rows", async () => {
    const holder = {
      work: workspace({
        labels: [{ id: "L", name: "<i>家</i>", version: 1 }],
        projects: [project("J", "搬家", { status: "paused" })],
        tasks: [
          task("W", { title: "<b>等</b>", status: "waiting", labels: ["L"], important: 1, projectId: "J", priority: 2 }),
          task("V", { title: "有人", status: "waiting", waitingFor: "老王", waitingNote: "回信", plan: { kind: "instant", atUtc: "2026-01-07T01:30:00Z", displayTimezone: "UTC" } }),
        ],
      }),
    };
    const { container } = mountView(holder);
    await flush(20);
    const row = rowOf(container, "<b>等</b>");
    expect(container.querySelector("b, i")).toBeNull();
    expect(row.querySelector(".work-row-waiting")!.textContent).toBe("等待 未指定对象：未填写说明");
    expect(row.querySelector(".work-row-label")!.textContent).toBe("#<i>家</i>");
    expect(row.querySelector(".work-row-important")!.textContent).toBe("旧重要标记");
    expect(row.querySelector(".work-row-project")!.textContent).toBe("搬家 · 暂停");
    expect(row.querySelector(".work-row-priority")!.textContent).toBe("P2");
    const other = rowOf(container, "有人");
    expect(other.querySelector(".work-row-waiting")!.textContent).toBe("等待 老王：回信");
    expect(other.querySelector(".work-row-time")!.textContent).toBe("计划 2026-01-07 09:30");
    expect([...other.querySelectorAll("option")].map((el) => el.textContent)).toEqual(["待办", "进行中", "阻塞", "等待", "已完成", "已取消"]);
  });
});

describe("what the view holds", () => {
  it("keeps the zone alone under 今日's day content, reading no trash, and the workspace where 近期 or another tab shows it", async () => {
    const holder = { work: workspace({ tasks: [task("A")] }) };
    const { shell, container } = mountView(holder, { initialTab: "today" });
    await flush(20);
    expect(container.querySelector(".workspace-zone")!.textContent).toBe("Asia/Shanghai");
    expect(shell.callsOf("trash_snapshot")).toHaveLength(0);
    // The next read waits: 全部任务 shows no rows the view kept from the day content's read.
    const answer = deferred<Workspace>();
    shell.script("productivity_snapshot", () => answer.promise);
    await click(byText(container, "全部任务", "button"));
    expect(container.querySelectorAll(".work-row-title")).toHaveLength(0);
    holder.work = workspace({ tasks: [task("A"), task("B")] });
    answer.resolve(structuredClone(holder.work));
    await flush(20);
    expect([...container.querySelectorAll(".work-row-title")].map((el) => el.textContent)).toEqual(["任务A", "任务B"]);
    expect(shell.callsOf("trash_snapshot")).toHaveLength(1);

    await click(byText(container, "今日与近期", "button"));
    await flush(20);
    const reads = snapshotReads(shell);
    await click(byText(container, "近期", "button"));
    await flush(20);
    expect(snapshotReads(shell)).toBe(reads + 1);
    expect(container.querySelector(".work-upcoming")).not.toBeNull();
  });
});

describe("近期 and 全部任务", () => {
  it("lists the unfinished tasks of the seven days after today by date, and adds a task on a date with its plan", async () => {
    const holder = {
      work: workspace({
        tasks: [
          task("T", { title: "明天的", plan: { kind: "date", date: "2026-01-07" } }),
          task("E", { title: "八天后", plan: { kind: "date", date: "2026-01-14" } }),
          task("S", { title: "第七天", plan: { kind: "instant", atUtc: "2026-01-12T17:00:00Z", displayTimezone: "UTC" } }),
          task("D", { title: "已完成", status: "completed", plan: { kind: "date", date: "2026-01-07" } }),
          task("N", { title: "今天的", plan: { kind: "date", date: "2026-01-06" } }),
        ],
      }),
    };
    const { shell, container } = mountView(holder, { initialTab: "today" });
    await flush(20);
    await click(byText(container, "近期", "button"));
    const days = [...container.querySelectorAll<HTMLElement>(".work-day")];
    expect(days.map((day) => day.getAttribute("aria-label"))).toEqual([
      "2026-01-07",
      "2026-01-08",
      "2026-01-09",
      "2026-01-10",
      "2026-01-11",
      "2026-01-12",
      "2026-01-13",
    ]);
    const titlesOf = (day: HTMLElement) => [...day.querySelectorAll(".work-row-title")].map((el) => el.textContent);
    expect(titlesOf(days[0])).toEqual(["明天的"]);
    expect(titlesOf(days[6])).toEqual(["第七天"]);
    expect(days.flatMap(titlesOf)).toEqual(["明天的", "第七天"]);

    await click(byText(days[1], "添加任务", "button"));
    const editor = byLabel(document, "任务属性")!;
    expect(editor.querySelector("h2")!.textContent).toBe("添加任务");
    await typeInto(byLabel(editor, "标题"), "周四的事");
    expect(editor.querySelector(".work-editor-footer span")!.textContent).toBe("保存到 2026-01-08");
    await click(byText(editor, "保存", "button"));
    await flush(20);
    expect(sentActions(shell)).toEqual([
      expect.objectContaining({ type: "task", title: "周四的事", expectedVersion: null, plan: { kind: "date", date: "2026-01-08" }, arrangeOnCreate: true }),
    ]);
    expect(byLabel(document, "任务属性")).toBeUndefined();

    await click(byText(container, "管理重复规则与补齐实例", "button"));
    expect(selectedTab(container)).toBe("重复任务");
    expect(container.textContent).not.toContain("重复任务可在规则页预览并按批次补齐。");
  });

  it("lists every live task under 全部任务 and adds one without a date", async () => {
    const holder = { work: workspace({ tasks: [task("A", { status: "completed" }), task("B")] }) };
    const { shell, container } = mountView(holder);
    await flush(20);
    expect([...container.querySelectorAll(".work-row-title")].map((el) => el.textContent)).toEqual(["任务A", "任务B"]);
    await click(byText(container, "添加任务", "button"));
    const editor = byLabel(document, "任务属性")!;
    expect(editor.querySelector(".work-editor-footer span")!.textContent).toBe("保存到收件箱 · Enter 添加");
    await typeInto(byLabel(editor, "标题"), "收件");
    await typeInto(editor.querySelector("form"), "", "submit");
    await flush(20);
    expect(sentActions(shell)[0]).toMatchObject({ type: "task", plan: null, arrangeOnCreate: false, priority: 4, projectId: null });
  });
});

describe("clock", () => {
  it("ticks every 15 s, so 近期 starts from the new day after midnight", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "setTimeout", "clearTimeout"] });
    let now = Date.parse("2026-01-06T15:59:50.000Z");
    const deps = { ...viewDeps(), now: () => now };
    workShell({ work: workspace() });
    const { container } = mount(<WorkspaceView {...hostProps({ initialTab: "today" })} deps={deps} />);
    await flush(20);
    await click(byText(container, "近期", "button"));
    expect(container.querySelector(".work-day")!.getAttribute("aria-label")).toBe("2026-01-07");
    now += 15_000;
    await advance(15_000);
    expect(container.querySelector(".work-day")!.getAttribute("aria-label")).toBe("2026-01-08");
  });
});

describe("reads of a switch", () => {
  /** A shell whose snapshots answer only when the test lets them, as a large workspace does. */
  function slowShell(dayRows: unknown[]) {
    const holder = { work: workspace({ tasks: [task("A")] }) };
    const shell = workShell(holder);
    shell.always("list_day", { ok: dayRows });
    let gate = deferred<void>();
    shell.always("productivity_snapshot", () => gate.promise.then(() => structuredClone(holder.work)));
    const answer = async () => {
      await flush(20);
      gate.resolve();
      await flush(20);
      gate = deferred<void>();
    };
    return { shell, answer };
  }

  const mainNav = (root: ParentNode) => root.querySelector("nav[aria-label='主导航']")!;

  it("reads once on each switch: 杂事 to 今日, 今日 to 全部任务 with the trash, and back to 杂事", async () => {
    const { shell, answer } = slowShell([dayRow]);
    const { container } = mount(<WorkspaceFrame />);
    await answer();
    const cases: [string, ParentNode, number][] = [
      ["今日", mainNav(container), 0],
      ["全部任务", container, 1],
      ["杂事", mainNav(container), 1],
    ];
    for (const [button, within, trashReads] of cases) {
      const before = { snapshots: snapshotReads(shell), trash: shell.callsOf("trash_snapshot").length };
      await click(byText(within, button, "button"));
      await answer();
      await answer();
      expect([button, snapshotReads(shell) - before.snapshots]).toEqual([button, 1]);
      expect([button, shell.callsOf("trash_snapshot").length - before.trash]).toEqual([button, trashReads]);
    }
  });

  it("still reads again under 今日 when the day content's list changes", async () => {
    const { shell, answer } = slowShell([dayRow]);
    const { container } = mount(<WorkspaceFrame />);
    await answer();
    await click(byText(mainNav(container), "今日", "button"));
    await answer();
    const reads = snapshotReads(shell);

    // A capture in the day content reads its list anew, with its own snapshot for the
    // suggestions; the view follows the new list with a read of its own.
    shell.always("list_day", { ok: [dayRow, { ...dayRow, taskId: "N", planId: "pn" }] });
    shell.always("capture_task", { ok: { ...dayRow, taskId: "N", planId: "pn" } });
    await typeInto(byLabel(container, "添加任务"), "新的");
    await typeInto((byLabel(container, "添加任务") as HTMLInputElement).form, "", "submit");
    await answer();
    await answer();
    expect(shell.callsOf("capture_task")).toHaveLength(1);
    expect(snapshotReads(shell)).toBe(reads + 2);
  });
});
