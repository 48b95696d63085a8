import { describe, expect, it, vi } from "vitest";
import { act } from "preact/test-utils";
import { holdsUnsavedInput } from "../core/closeGuard";
import { dispatchPageEvent, listenPageEvent } from "../core/events";
import { WorkspaceFrame } from "../frame/WorkspaceFrame";
import { WorkspaceView } from "./WorkspaceView";
import { byLabel, byText, click, flush, mount } from "../test/render";
import { pick, pickerDisabled, pickerOptions } from "../test/picker";
import {
  hostProps,
  press,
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

const editor = () => byLabel(document, "任务属性")!;
const inEditor = (label: string) => byLabel(editor(), label) as HTMLInputElement;

async function openView(work: Workspace, over: Parameters<typeof hostProps>[0] = {}) {
  const holder = { work };
  const shell = workShell(holder);
  const host = hostProps(over);
  const mounted = mount(<WorkspaceView {...host} deps={viewDeps()} />);
  await flush(20);
  return { holder, shell, host, ...mounted };
}

async function openNew(container: HTMLElement) {
  await click(byText(container, "添加任务", "button"));
}

describe("the task editor", () => {
  it("opens with its heading for a new and an existing task, keeps the focus inside and closes on Escape", async () => {
    const { container } = await openView(workspace({ tasks: [task("A", { title: "旧的" })] }));
    await openNew(container);
    expect(editor().querySelector("h2")!.textContent).toBe("添加任务");
    expect(editor().contains(document.activeElement)).toBe(true);
    const buttons = [...editor().querySelectorAll<HTMLElement>("button:not([disabled]), input, select, textarea")];
    buttons.at(-1)!.focus();
    await press(buttons.at(-1)!, "Tab");
    expect(document.activeElement).toBe(buttons[0]);
    await press(inEditor("标题"), "Escape");
    expect(byLabel(document, "任务属性")).toBeUndefined();

    await click(rowOf(container, "旧的").querySelector(".work-row-title"));
    expect(editor().querySelector("h2")!.textContent).toBe("任务详情");
    expect(inEditor("标题").value).toBe("旧的");
    await press(inEditor("标题"), "Escape");
    expect(byLabel(document, "任务属性")).toBeUndefined();
  });

  it("shows the related records of an existing task only", async () => {
    const { container, shell } = await openView(workspace({ tasks: [task("A", { title: "旧的" })] }));
    await openNew(container);
    expect(editor().querySelector(".related-records")).toBeNull();
    await press(inEditor("标题"), "Escape");
    await click(rowOf(container, "旧的").querySelector(".work-row-title"));
    expect(editor().querySelector(".related-records")!.textContent).toContain("暂无关联记录。");
    expect(shell.callsOf("content_snapshot")).toHaveLength(1);
  });

  it("says where a new task goes: the quick date's day, or the inbox", async () => {
    const { container } = await openView(workspace());
    await openNew(container);
    const footer = () => [...editor().querySelectorAll(".work-editor-footer span")].map((el) => el.textContent);
    expect(footer()).toEqual(["保存到收件箱 · Enter 添加", "Ctrl + Enter 保存"]);
    await click(byText(editor(), "明天", "button"));
    expect(footer()).toEqual(["保存到 2026-01-07", "Ctrl + Enter 保存"]);
    await click(byText(editor(), "今天", "button"));
    expect(footer()[0]).toBe("保存到 2026-01-06");
    await click(byText(editor(), "没有日期", "button"));
    expect(footer()[0]).toBe("保存到收件箱 · Enter 添加");
    await click(byText(editor(), "更多选项", "button"));
    expect(byText(editor(), "收起选项", "button")).toBeDefined();
    expect(editor().querySelector(".work-no-labels")!.textContent).toBe("可在“时区与标签”中创建可复用标签。");
  });

  it("warns of a plan after the deadline and saves only after the preview, with a fresh id and no version", async () => {
    const { shell, container } = await openView(
      workspace({ projects: [project("J", "搬家"), project("X", "旧", { status: "completed" })], labels: [{ id: "L", name: "家", version: 1 }] }),
    );
    await openNew(container);
    await typeInto(inEditor("标题"), "  搬箱子 ");
    await click(byText(editor(), "更多选项", "button"));
    expect(await pickerOptions(editor(), "项目")).toEqual(["独立任务", "搬家"]);
    await pick(editor(), "项目", "J", "搬");
    await typeInto(inEditor("优先级"), "2", "change");
    await typeInto(inEditor("计划方式"), "date", "change");
    await typeInto(inEditor("计划日期"), "2026-01-08", "change");
    await typeInto(inEditor("真实截止方式"), "date", "change");
    await typeInto(inEditor("真实截止日期"), "2026-01-07", "change");
    await click(editor().querySelector("input[type=checkbox]"));
    expect(editor().querySelector(".work-warning")!.textContent).toBe("计划晚于真实截止。允许保存，请确认两个值。");

    await typeInto(editor().querySelector("form"), "", "submit");
    expect(sentActions(shell)).toEqual([]);
    const preview = byLabel(editor(), "保存预览")!;
    expect([...preview.querySelectorAll("dd")].map((el) => el.textContent)).toEqual([
      "搬箱子",
      "P2",
      "搬家",
      "2026-01-08",
      "2026-01-07",
      "未设置",
      "家",
    ]);
    expect(preview.textContent).toContain("原文不会自动解析或删减。");
    await click(byText(editor(), "确认保存", "button"));
    await flush(20);
    expect(sentActions(shell)).toEqual([
      {
        type: "task",
        id: "00000000-0000-4000-8000-000000000001",
        expectedVersion: null,
        title: "搬箱子",
        notes: "",
        projectId: "J",
        plan: { kind: "date", date: "2026-01-08" },
        deadline: { kind: "date", date: "2026-01-07" },
        followUp: null,
        priority: 2,
        waitingFor: "",
        waitingNote: "",
        labels: ["L"],
        arrangeOnCreate: true,
      },
    ]);
  });

  it("saves an existing task at its version in its own project, a typed moment in the workspace zone", async () => {
    const { shell, container } = await openView(
      workspace({
        settings: [{ timeZone: "Asia/Shanghai", version: 1 }],
        projects: [project("J", "搬家"), project("K", "别的")],
        tasks: [
          task("A", {
            title: "旧的",
            version: 5,
            projectId: "J",
            followUp: { kind: "instant", atUtc: "2026-01-09T00:00:00Z", displayTimezone: "Europe/Paris" },
          }),
        ],
      }),
    );
    await click(rowOf(container, "旧的").querySelector(".work-row-title"));
    expect(pickerDisabled(editor(), "项目")).toBe(true);
    await typeInto(inEditor("计划方式"), "instant", "change");
    await typeInto(inEditor("计划时刻"), "2026-01-05T09:00", "change");
    await press(inEditor("标题"), "Enter", { ctrlKey: true });
    await flush(20);
    expect(sentActions(shell)[0]).toMatchObject({
      type: "task",
      id: "A",
      expectedVersion: 5,
      projectId: "J",
      plan: { kind: "instant", atUtc: "2026-01-05T01:00:00.000Z", displayTimezone: "Asia/Shanghai" },
      followUp: { kind: "instant", atUtc: "2026-01-09T00:00:00Z", displayTimezone: "Europe/Paris" },
      arrangeOnCreate: false,
    });
  });

  it("takes no more than 1,000 typed characters as the title", async () => {
    const { container } = await openView(workspace());
    await openNew(container);
    await typeInto(inEditor("标题"), "读".repeat(1001));
    expect([...inEditor("标题").value]).toHaveLength(1000);
  });

  it("holds a sync read while the draft is dirty and reads within a second once it is clean again", async () => {
    const { shell, container } = await openView(workspace({ tasks: [task("A", { title: "旧的" })] }));
    await click(rowOf(container, "旧的").querySelector(".work-row-title"));
    await typeInto(inEditor("标题"), "改了");
    const reads = snapshotReads(shell);
    dispatchPageEvent("tavrin-lan-sync");
    await new Promise((resolve) => setTimeout(resolve, 1100));
    await flush(20);
    expect(snapshotReads(shell)).toBe(reads);
    await typeInto(inEditor("标题"), "旧的");
    await vi.waitFor(() => expect(snapshotReads(shell)).toBe(reads + 1), { timeout: 2000 });
  });

  it("keeps the draft after a failed save and resends the same operation; a clean draft follows new reads", async () => {
    const { shell, holder, container } = await openView(workspace({ tasks: [task("A", { title: "旧的", version: 2 })] }));
    shell.script("productivity_command", { fail: "未能确认保存结果，请检查输入并重试；重复提交不会重复创建。" });
    await click(rowOf(container, "旧的").querySelector(".work-row-title"));
    // A clean draft takes the title read with a sync event.
    holder.work = workspace({ tasks: [task("A", { title: "别处改的", version: 3 })] });
    dispatchPageEvent("tavrin-lan-sync");
    await flush(20);
    expect(inEditor("标题").value).toBe("别处改的");

    await typeInto(inEditor("标题"), "新的");
    const reads = snapshotReads(shell);
    dispatchPageEvent("tavrin-lan-sync");
    window.dispatchEvent(new Event("focus"));
    await flush(20);
    expect(snapshotReads(shell)).toBe(reads);

    await click(byText(editor(), "保存", "button"));
    await flush(20);
    expect(editor().querySelector("[role=alert]")!.textContent).toBe("未能确认保存结果，请检查输入并重试；重复提交不会重复创建。");
    expect(inEditor("标题").value).toBe("新的");
    await click(byText(editor(), "保存", "button"));
    await flush(20);
    const ids = shell.callsOf("productivity_command").map((call) => (call.args.command as { operationId: string }).operationId);
    expect(ids).toHaveLength(2);
    expect(ids[1]).toBe(ids[0]);
    expect(sentActions(shell)[1]).toMatchObject({ title: "新的", expectedVersion: 3 });
    // Saved and clean again: the sync read owed while it was dirty comes in.
    await vi.waitFor(() => expect(snapshotReads(shell)).toBeGreaterThan(reads));
  });
});

describe("moving an existing task", () => {
  const tree = () =>
    workspace({
      projects: [project("J", "搬家"), project("K", "装修")],
      sections: [{ id: "S", projectId: "K", name: "客厅", rank: 0, version: 1 }],
      tasks: [
        task("A", { title: "A", projectId: "J", version: 4 }),
        task("B", { title: "B", projectId: "J", parentId: "A" }),
        task("C", { title: "C", projectId: "J", parentId: "A" }),
        task("P", { title: "买漆", projectId: "K" }),
        task("Q", { title: "做完的", projectId: "K", status: "completed" }),
      ],
      events: [
        { id: "e2", entityId: "A", occurredAt: "2026-01-05T02:03:00Z", payload: { action: { type: "status" } } },
        { id: "e1", entityId: "B", occurredAt: "2026-01-04T02:03:00Z", payload: { action: { type: "task" } } },
        { id: "e0", entityId: "A", occurredAt: "2026-01-03T02:03:00Z", payload: { action: { type: "task" } } },
      ],
    });

  it("waits for unsaved properties, offers the open tasks of the target project as parents and sends the whole subtree", async () => {
    const { shell, container } = await openView(tree());
    await click(rowOf(container, "A").querySelector(".work-row-title"));
    const section = byLabel(editor(), "移动、分区与父子关系")!;
    const previewButton = () => byText(section, "预览移动", "button") as HTMLButtonElement;

    expect(holdsUnsavedInput()).toBe(false);
    await typeInto(inEditor("标题"), "A2");
    // Edited properties hold input that a window close asks about.
    expect(holdsUnsavedInput()).toBe(true);
    expect(section.textContent).toContain("请先保存或取消属性修改，再移动或拆分任务。");
    await pick(section, "目标项目", "K");
    expect(previewButton().disabled).toBe(true);
    await typeInto(inEditor("标题"), "A");
    expect(previewButton().disabled).toBe(false);

    expect(await pickerOptions(section, "父任务")).toEqual(["无", "买漆"]);
    await typeInto(byLabel(section, "分区"), "S", "change");
    await pick(section, "父任务", "P", "漆");
    expect((byLabel(section, "分区") as HTMLSelectElement).disabled).toBe(true);

    await click(previewButton());
    expect(byLabel(section, "确认移动")!.querySelector("p")!.textContent).toBe("将移动 3 项：A、B、C。父子归属一起更新，失效下一步将清除。");
    await click(byText(section, "确认移动", "button"));
    await flush(20);
    expect(sentActions(shell)).toEqual([
      {
        type: "move",
        id: "A",
        expectedVersion: 4,
        projectId: "K",
        parentId: "P",
        sectionId: null,
        confirmCount: 3,
        expectedTasks: [["A", 4], ["B", 1], ["C", 1], ["P", 1], ["Q", 1]],
      },
    ]);
  });

  it("lists the task's journal rows as time and action type under 任务活动", async () => {
    const { container } = await openView(tree());
    await click(rowOf(container, "A").querySelector(".work-row-title"));
    const rows = [...byLabel(editor(), "任务活动")!.querySelectorAll("li")].map((el) => el.textContent);
    expect(rows).toEqual(["2026-01-05 10:03 status", "2026-01-03 10:03 task"]);
    expect(byText(editor(), "拆分子任务", "button")).toBeDefined();
  });
});

describe("the frame's task editor overlay", () => {
  it("shows the editor alone for the task of tavrin-work-task; Escape closes it through the frame", async () => {
    workShell({ work: workspace({ tasks: [task("A", { title: "读书" })] }) });
    const events: string[] = [];
    const stops = [
      listenPageEvent("tavrin-task-editor-closed", () => events.push("closed")),
      listenPageEvent("tavrin-lan-sync", () => events.push("sync")),
    ];
    const { container } = mount(<WorkspaceFrame />);
    await flush(10);
    await act(async () => dispatchPageEvent("tavrin-work-task", "A"));
    await flush(20);
    const overlay = container.querySelector(".work-overlay")!;
    expect(overlay.querySelector("h2")!.textContent).toBe("任务详情");
    expect((byLabel(overlay, "标题") as HTMLInputElement).value).toBe("读书");
    expect(container.querySelector("[role=tablist]")).toBeNull();
    await press(byLabel(overlay, "标题")!, "Escape");
    expect(container.querySelector(".work-overlay")).toBeNull();
    expect(events).toEqual(["closed", "sync"]);
    stops.forEach((stop) => stop());
  });
});
