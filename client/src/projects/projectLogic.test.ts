import { describe, expect, it } from "vitest";
import type { SnapshotTask } from "../core/commands";
import type { ProjectRow, ProjectTaskRow } from "../core/generated/commandTypes";
import { PROJECT_FORM_PENDING_TEXT, SAVING_TEXT } from "../core/pendingCommands";
import { deferred, installFakeShell, type Answer } from "../test/fakeShell";
import { progressLine } from "./progressLine";
import {
  ACCOUNT_CHANGED_TEXT,
  ACCOUNT_UNKNOWN_TEXT,
  PROJECT_SAVING_TEXT,
  ProjectSaveClient,
} from "./projectSaveClient";
import { shiftSchedule, type ScheduleEntry } from "./scheduleShift";
import { projectTaskTree } from "./taskTree";
import { WorkspaceClient, type WorkspaceAction } from "./workspaceClient";
import { projectTaskRow } from "../test/aiContext";

const NOW = Date.parse("2026-01-05T02:00:00Z");
const ZONE = "Asia/Shanghai";
const UNCONFIRMED = "未能确认操作结果，请重试；相同操作不会重复保存。";
const CONFLICT = "安排已发生变化，请刷新后重试。";

function ids() {
  let n = 0;
  return { now: () => NOW + n * 1000, newId: () => `id-${++n}` };
}

function taskRow(over: Partial<ProjectTaskRow> & { taskId: string }): ProjectTaskRow {
  return projectTaskRow(over.taskId, { title: over.taskId, version: 0, createdAt: "2026-01-01T00:00:00.000Z", ...over });
}

describe("task tree", () => {
  it("orders siblings by rank then creation text and counts the leaves that are not cancelled", () => {
    const tree = projectTaskTree([
      taskRow({ taskId: "C1", parentTaskId: "P", status: "completed", taskRank: 1, createdAt: "2026-01-01T09:00:00Z" }),
      taskRow({ taskId: "K", taskRank: 1 }),
      taskRow({ taskId: "C2", parentTaskId: "P", status: "cancelled", taskRank: 0 }),
      taskRow({ taskId: "P", taskRank: 0 }),
      taskRow({ taskId: "C3", parentTaskId: "P", taskRank: 1, createdAt: "2026-01-01T08:00:00Z" }),
    ]);
    expect(tree.map((node) => node.id)).toEqual(["P", "K"]);
    const [p, k] = tree;
    expect(p.children.map((node) => node.id)).toEqual(["C2", "C3", "C1"]);
    expect({ depth: p.depth, hasChildren: p.hasChildren, total: p.total, done: p.done }).toEqual({
      depth: 0,
      hasChildren: true,
      total: 2,
      done: 1,
    });
    expect(p.children.map((node) => node.depth)).toEqual([1, 1, 1]);
    expect({ hasChildren: k.hasChildren, total: k.total, done: k.done }).toEqual({ hasChildren: false, total: 1, done: 0 });
  });

  it.each([
    ["a repeated id", [taskRow({ taskId: "A" }), taskRow({ taskId: "A" })], "任务层级重复"],
    ["a parent that is not listed", [taskRow({ taskId: "A", parentTaskId: "Z" })], "任务父节点缺失"],
    [
      "two tasks that are each other's parent",
      [taskRow({ taskId: "R" }), taskRow({ taskId: "A", parentTaskId: "B" }), taskRow({ taskId: "B", parentTaskId: "A" })],
      "任务层级存在循环",
    ],
    ["a task that is its own parent", [taskRow({ taskId: "A", parentTaskId: "A" })], "任务层级存在循环"],
  ])("refuses %s", (_case, rows, text) => {
    expect(() => projectTaskTree(rows)).toThrow(expect.objectContaining({ text }));
  });
});

const status = (over: Partial<Extract<WorkspaceAction, { kind: "status" }>> = {}): WorkspaceAction => ({
  kind: "status",
  taskId: "t1",
  expectedVersion: 3,
  status: "completed",
  reason: "",
  date: "2026-01-05",
  timeZone: ZONE,
  ...over,
});

const lifecycle = (over: Partial<Extract<WorkspaceAction, { kind: "lifecycle" }>> = {}): WorkspaceAction => ({
  kind: "lifecycle",
  projectId: "p1",
  expectedVersion: 2,
  status: "paused",
  focused: false,
  arrangements: "keep",
  date: "2026-01-05",
  ...over,
});

const entry = (taskId: string, start: string | null, end: string | null, dependencies: string[] = []): ScheduleEntry => ({
  taskId,
  start,
  end,
  dependencies,
});

describe("workspace client", () => {
  it.each<[string, WorkspaceAction, string]>([
    ["a lifecycle status outside the project statuses", lifecycle({ status: "deleted" }), "项目状态无效"],
    ["removing arrangements of an active project", lifecycle({ status: "active", arrangements: "remove" }), "只有暂停或归档时可批量移出安排"],
    ["a lifecycle date that does not exist", lifecycle({ date: "2026-02-30" }), "日期无效"],
    ["a task status outside the task statuses", status({ status: "archived" }), "任务状态无效"],
    ["blocking with a blank reason", status({ status: "blocked", reason: "  " }), "请填写阻塞或取消原因"],
    ["cancelling with a blank reason", status({ status: "cancelled", reason: "  " }), "请填写阻塞或取消原因"],
    [
      "moving a task under itself",
      { kind: "move", projectId: "p1", expectedPlanVersion: 1, taskId: "t1", parentTaskId: "t1", beforeTaskId: null, confirmSummaryPlan: false },
      "不能移入自己或相对自己排序",
    ],
    [
      "ordering a task before itself",
      { kind: "move", projectId: "p1", expectedPlanVersion: 1, taskId: "t1", parentTaskId: null, beforeTaskId: "t1", confirmSummaryPlan: false },
      "不能移入自己或相对自己排序",
    ],
    [
      "a schedule naming one task twice",
      { kind: "schedule", projectId: "p1", expectedPlanVersion: 1, entries: [entry("A", null, null), entry("A", null, null)] },
      "排期任务不能重复",
    ],
    [
      "a schedule that differs from its shifted form",
      {
        kind: "schedule",
        projectId: "p1",
        expectedPlanVersion: 1,
        entries: [entry("A", "2025-03-01", "2025-03-03"), entry("B", "2025-03-02", "2025-03-04", ["A"])],
      },
      "请重新预览排期顺延方案",
    ],
  ])("refuses %s before sending", async (_case, action, text) => {
    const shell = installFakeShell().always("project_workspace", { ok: null });
    await expect(new WorkspaceClient(ids()).run(action)).rejects.toMatchObject({ text });
    expect(shell.callsOf("project_workspace")).toHaveLength(0);
  });

  it("passes the statuses the core judges: a cancelled project and a restore", async () => {
    const shell = installFakeShell().always("project_workspace", { ok: null });
    const client = new WorkspaceClient(ids());
    await client.run(lifecycle({ status: "cancelled" }));
    await client.run(status({ status: "restore" }));
    await client.run({
      kind: "schedule",
      projectId: "p1",
      expectedPlanVersion: 1,
      entries: [entry("A", "2025-03-01", "2025-03-03"), entry("B", "2025-03-04", "2025-03-05", ["A"])],
    });
    expect(shell.callsOf("project_workspace")).toHaveLength(3);
  });

  it("sends the action's members with a stamp, repeats the stamp after a failure and forgets it on success", async () => {
    const shell = installFakeShell().script(
      "project_workspace",
      { fail: UNCONFIRMED },
      { ok: null },
      { ok: null },
    );
    const client = new WorkspaceClient(ids());
    await expect(client.run(status())).rejects.toMatchObject({ text: UNCONFIRMED });
    await client.run(status());
    await client.run(status());
    const sent = shell.callsOf("project_workspace").map((call) => call.args);
    expect(sent[0]).toEqual({
      command: {
        kind: "status",
        taskId: "t1",
        expectedVersion: 3,
        status: "completed",
        reason: "",
        date: "2026-01-05",
        timeZone: ZONE,
        operationId: "id-1",
        occurredAt: "2026-01-05T02:00:01.000Z",
      },
    });
    expect(sent[1]).toEqual(sent[0]);
    expect((sent[2].command as { operationId: string }).operationId).toBe("id-2");
  });

  it("makes a new command when the action after a failure differs", async () => {
    const shell = installFakeShell().script("project_workspace", { fail: UNCONFIRMED }, { ok: null });
    const client = new WorkspaceClient(ids());
    await expect(client.run(status())).rejects.toBeTruthy();
    await client.run(status({ status: "in_progress" }));
    const [first, second] = shell.callsOf("project_workspace").map((call) => call.args.command as { operationId: string });
    expect(second.operationId).not.toBe(first.operationId);
  });

  it("refuses any second action while one is in flight, for another task too", async () => {
    const gate = deferred();
    const shell = installFakeShell().script("project_workspace", () => gate.promise);
    const client = new WorkspaceClient(ids());
    const first = client.run(status());
    await expect(client.run(status({ taskId: "t2" }))).rejects.toMatchObject({ text: SAVING_TEXT });
    gate.resolve(null);
    await first;
    expect(shell.callsOf("project_workspace")).toHaveLength(1);
  });
});

describe("dependency shift", () => {
  const dates = (entries: ScheduleEntry[]) => entries.map((e) => `${e.taskId} ${e.start}..${e.end}`);

  it.each<[string, ScheduleEntry[], string[]]>([
    [
      "a successor overlapping its predecessor",
      [entry("A", "2025-03-01", "2025-03-03"), entry("B", "2025-03-02", "2025-03-04", ["A"])],
      ["A 2025-03-01..2025-03-03", "B 2025-03-04..2025-03-06"],
    ],
    [
      "the successor listed first",
      [entry("B", "2025-03-02", "2025-03-04", ["A"]), entry("A", "2025-03-01", "2025-03-03")],
      ["B 2025-03-04..2025-03-06", "A 2025-03-01..2025-03-03"],
    ],
    [
      "a chain, the last listed first: C moves only because B moved",
      [
        entry("C", "2025-03-05", "2025-03-05", ["B"]),
        entry("B", "2025-03-03", "2025-03-04", ["A"]),
        entry("A", "2025-03-01", "2025-03-03"),
      ],
      ["C 2025-03-06..2025-03-06", "B 2025-03-04..2025-03-05", "A 2025-03-01..2025-03-03"],
    ],
    [
      "a successor starting on its predecessor's end day, across a month end",
      [entry("A", "2025-02-26", "2025-02-28"), entry("B", "2025-02-28", "2025-03-01", ["A"])],
      ["A 2025-02-26..2025-02-28", "B 2025-03-01..2025-03-02"],
    ],
    [
      "the latest of two predecessors",
      [
        entry("A", "2025-03-01", "2025-03-02"),
        entry("B", "2025-03-01", "2025-03-05"),
        entry("C", "2025-03-03", "2025-03-03", ["A", "B"]),
      ],
      ["A 2025-03-01..2025-03-02", "B 2025-03-01..2025-03-05", "C 2025-03-06..2025-03-06"],
    ],
    [
      "a successor already after its predecessor",
      [entry("A", "2025-03-01", "2025-03-03"), entry("B", "2025-03-04", "2025-03-05", ["A"])],
      ["A 2025-03-01..2025-03-03", "B 2025-03-04..2025-03-05"],
    ],
    [
      "a successor without dates",
      [entry("A", "2025-03-01", "2025-03-03"), entry("B", null, null, ["A"])],
      ["A 2025-03-01..2025-03-03", "B null..null"],
    ],
    [
      "a predecessor without dates",
      [entry("A", null, null), entry("B", "2025-03-02", "2025-03-04", ["A"])],
      ["A null..null", "B 2025-03-02..2025-03-04"],
    ],
  ])("shifts %s", (_case, entries, expected) => {
    expect(dates(shiftSchedule(entries))).toEqual(expected);
  });

  it.each<[string, ScheduleEntry[], string]>([
    ["a cycle", [entry("A", null, null, ["B"]), entry("B", null, null, ["A"])], "前置依赖不能形成循环"],
    ["a start without an end", [entry("A", "2025-03-01", null)], "开始和结束日期必须有效且顺序正确"],
    ["an end before the start", [entry("A", "2025-03-03", "2025-03-01")], "开始和结束日期必须有效且顺序正确"],
    ["a date that does not exist", [entry("A", "2025-02-30", "2025-03-01")], "开始和结束日期必须有效且顺序正确"],
    ["a predecessor that is no entry", [entry("A", null, null, ["Z"])], "前置任务必须是同项目的其他叶子任务"],
    ["an entry after itself", [entry("A", null, null, ["A"])], "前置任务必须是同项目的其他叶子任务"],
  ])("refuses %s", (_case, entries, text) => {
    expect(() => shiftSchedule(entries)).toThrow(expect.objectContaining({ text }));
  });
});

const project: ProjectRow = {
  status: "active",
  archivedAt: null,
  focused: false,
  planVersion: 4,
  id: "p-old",
  name: "搬家",
  outcome: "",
  targetDate: "2026-01-31",
  priority: 2,
  version: 3,
};

const account = (baseUrl: string, user: string | null) => ({
  baseUrl,
  expiresAt: null,
  user: user === null ? null : { id: user, email: "a@b.c", displayName: "A" },
});

/** A save client over the fake shell: scripted `account_status` reads and `save_project` answers. */
function saveHarness(
  projectRow: ProjectRow | null,
  answers: Answer[] = [],
  accounts: Answer[] = [],
) {
  const sent: unknown[] = [];
  const queue = [...answers];
  installFakeShell()
    .script("account_status", ...accounts)
    .always("account_status", { ok: account("https://a.example", "u1") })
    .always("save_project", (args) => {
      sent.push(JSON.parse(JSON.stringify(args.command)));
      const answer = queue.shift() ?? { ok: null };
      if (typeof answer === "function") return answer(args);
      if ("fail" in answer) return Promise.reject(answer.fail);
      return "ok" in answer ? answer.ok : new Promise(() => {});
    });
  return { sent, client: new ProjectSaveClient(projectRow, ids()) };
}

const rejects = (text: string): Answer => ({ fail: text });

describe("project save client", () => {
  it("sends a new project with the trimmed fields and answers its id, then answers it again unsent", async () => {
    const { sent, client } = saveHarness(null);
    const id = await client.save({ name: "  搬家 ", outcome: " 月底前 " });
    expect(sent).toEqual([
      {
        operationId: "id-1",
        projectId: "id-2",
        expectedVersion: null,
        name: "搬家",
        outcome: "月底前",
        targetDate: null,
        priority: 1,
        occurredAt: "2026-01-05T02:00:02.000Z",
      },
    ]);
    expect(id).toBe("id-2");
    await expect(client.save({ name: "别的", outcome: "" })).resolves.toBe("id-2");
    expect(sent).toHaveLength(1);
  });

  it("sends an existing project under its id, version, priority and target date", async () => {
    const { sent, client } = saveHarness(project);
    await client.save({ name: "搬新家", outcome: "" });
    expect(sent[0]).toMatchObject({
      projectId: "p-old",
      expectedVersion: 3,
      priority: 2,
      targetDate: "2026-01-31",
      name: "搬新家",
    });
  });

  it.each([
    ["a blank name", null, { name: "  ", outcome: "" }, "请填写项目名称"],
    ["a carried target date that does not exist", { ...project, targetDate: "2026-02-30" }, { name: "搬家", outcome: "" }, "目标日期无效"],
  ])("refuses %s unsent", async (_case, row, values, text) => {
    const { sent, client } = saveHarness(row);
    await expect(client.save(values)).rejects.toMatchObject({ text });
    expect(sent).toHaveLength(0);
  });

  it("refuses a second submit while saving", async () => {
    const gate = deferred();
    const { sent, client } = saveHarness(null, [() => gate.promise]);
    const first = client.save({ name: "搬家", outcome: "" });
    await expect(client.save({ name: "搬家", outcome: "" })).rejects.toMatchObject({ text: PROJECT_SAVING_TEXT });
    gate.resolve(null);
    await first;
    expect(sent).toHaveLength(1);
  });

  it("holds an unconfirmed attempt: other content is refused, the same content resends it", async () => {
    const { sent, client } = saveHarness(null, [rejects(UNCONFIRMED)]);
    await expect(client.save({ name: "搬家", outcome: "" })).rejects.toMatchObject({ text: UNCONFIRMED });
    expect(client.isUnconfirmed()).toBe(true);
    await expect(client.save({ name: "搬新家", outcome: "" })).rejects.toMatchObject({ text: PROJECT_FORM_PENDING_TEXT });
    await client.save({ name: " 搬家", outcome: "" });
    expect(sent).toHaveLength(2);
    expect(sent[1]).toEqual(sent[0]);
  });

  it.each([CONFLICT, "STATE_CONFLICT", "USER:名称过长", "Operation reused with different content"])(
    "drops the kept command after the refusal %s",
    async (text) => {
      const { sent, client } = saveHarness(null, [rejects(text)]);
      await expect(client.save({ name: "搬家", outcome: "" })).rejects.toMatchObject({ text });
      expect(client.isUnconfirmed()).toBe(false);
      await client.save({ name: "搬新家", outcome: "" });
      const [first, second] = sent as Array<{ operationId: string }>;
      expect(second.operationId).not.toBe(first.operationId);
    },
  );

  const signedIn: Answer = { ok: account("https://a.example", "u1") };
  it.each<[string, Answer[], string]>([
    ["the read at opening failed", [{ fail: "boom" }], ACCOUNT_UNKNOWN_TEXT],
    ["another service address", [signedIn, { ok: account("https://b.example", "u1") }], ACCOUNT_CHANGED_TEXT],
    ["another user", [signedIn, { ok: account("https://a.example", "u2") }], ACCOUNT_CHANGED_TEXT],
    ["signed out since opening", [signedIn, { ok: account("https://a.example", null) }], ACCOUNT_CHANGED_TEXT],
  ])("refuses to send when %s", async (_case, accounts, text) => {
    const { sent, client } = saveHarness(null, [], accounts);
    await expect(client.save({ name: "搬家", outcome: "" })).rejects.toMatchObject({ text });
    expect(sent).toHaveLength(0);
  });
});

let serial = 0;
function snapTask(over: Partial<SnapshotTask> & Record<string, unknown> = {}): SnapshotTask {
  serial += 1;
  return {
    id: `s${serial}`,
    title: "任务",
    projectId: "p1",
    parentId: null,
    status: "todo",
    version: 0,
    plan: null,
    deadline: null,
    followUp: null,
    priority: 4,
    important: false,
    createdAt: `2026-01-01T00:00:${String(serial % 60).padStart(2, "0")}Z`,
    waiting: false,
    rank: 0,
    ...over,
  };
}

describe("progress line", () => {
  const line = (tasks: SnapshotTask[]) => progressLine(tasks, NOW, ZONE);
  const done = (n: number) => Array.from({ length: n }, () => snapTask({ status: "completed" }));

  it.each<[string, SnapshotTask[], string]>([
    ["no tasks", [], "还没有任务"],
    ["four flat tasks, three completed", [...done(3), snapTask()], "3 / 4 已完成 · 75%"],
    ["three flat tasks, one completed", [...done(1), snapTask(), snapTask({ status: "in_progress" })], "1 / 3 已完成 · 33%"],
    ["only cancelled tasks", [snapTask({ status: "cancelled" }), snapTask({ status: "cancelled" })], "暂无计入进度的任务"],
    [
      "a tree counted by its leaves",
      [
        snapTask({ id: "P" }),
        snapTask({ id: "C1", parentId: "P", status: "completed" }),
        snapTask({ id: "C2", parentId: "P" }),
        snapTask({ id: "K", status: "completed" }),
      ],
      "2 / 3 已完成 · 67%",
    ],
    [
      "a flat list with a cancelled task, counted as leaves",
      [...done(1), snapTask(), snapTask({ status: "cancelled" })],
      "1 / 2 已完成 · 50%",
    ],
    ["two tasks with one id", [snapTask({ id: "X" }), snapTask({ id: "X" })], "个人任务身份重复，请打开原项目检查。"],
    ["a status outside the six", [snapTask({ status: "archived" })], "项目包含未知任务状态，请在兼容入口检查，请打开原项目检查。"],
  ])("reads %s", (_case, tasks, text) => {
    expect(line(tasks).text).toBe(text);
  });

  it("counts unfinished tasks whose deadline has passed in the workspace zone", () => {
    const overdue = (tasks: SnapshotTask[]) => {
      const result = line(tasks);
      return result.kind === "progress" ? result.overdue : null;
    };
    expect(
      overdue([
        snapTask({ deadline: { kind: "date", date: "2026-01-04" } }),
        snapTask({ deadline: { kind: "instant", atUtc: "2026-01-05T01:59:00Z" } }),
        snapTask({ deadline: { kind: "instant", atUtc: "2026-01-05T02:00:00Z" } }),
      ]),
    ).toBe(3);
    expect(
      overdue([
        snapTask({ deadline: { kind: "date", date: "2026-01-05" } }),
        snapTask({ deadline: { kind: "instant", atUtc: "2026-01-05T02:00:01Z" } }),
        snapTask({ status: "completed", deadline: { kind: "date", date: "2026-01-01" } }),
      ]),
    ).toBe(0);
    // In the tree case only leaves count: an overdue parent with an overdue child is one.
    expect(
      overdue([
        snapTask({ id: "P", deadline: { kind: "date", date: "2026-01-01" } }),
        snapTask({ id: "C", parentId: "P", deadline: { kind: "date", date: "2026-01-01" } }),
      ]),
    ).toBe(1);
  });

  it("shows a waiting task as waiting unless it is finished, which takes the tree count", () => {
    // Waiting and unfinished: the tree case, where a waiting leaf still counts toward the total.
    expect(line([snapTask({ status: "todo", waiting: true }), ...done(1)]).text).toBe("1 / 2 已完成 · 50%");
    expect(line([snapTask({ status: "cancelled", waiting: true }), ...done(1)]).text).toBe("1 / 1 已完成 · 100%");
  });
});
