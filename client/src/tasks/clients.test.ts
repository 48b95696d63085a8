import { beforeEach, describe, expect, it, vi } from "vitest";
import { Failure } from "../core/failure";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { row } from "../test/planRows";
import { detailsRecord } from "../test/taskDetails";
import { TaskDetailsClient } from "./detailsClient";
import { TaskEditClient } from "./editClient";
import { SubtaskClient } from "./subtaskClient";
import type { DetailsFields } from "./values";

const V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const NOW = "2026-01-05T02:00:00.000Z";

async function refusalOf(promise: Promise<unknown>): Promise<string | null> {
  try {
    await promise;
  } catch (failure) {
    return failure instanceof Failure ? failure.text : String(failure);
  }
  return null;
}

function commandsOf(shell: FakeShell, cmd: string): Record<string, unknown>[] {
  return shell.callsOf(cmd).map((call) => call.args.command as Record<string, unknown>);
}

let shell: FakeShell;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(NOW));
  shell = installFakeShell();
});

const record = detailsRecord();
const fields: DetailsFields = {
  title: " 买菜 ",
  notes: "两斤",
  completionCriteria: "买到",
  important: true,
  deadline: "2026-01-06T10:00:00.000Z",
  deadlineTimeZone: "Asia/Shanghai",
  estimatedMinutes: 30,
};

describe("the task details client", () => {
  it.each([
    [{ deadlineTimeZone: null }, "截止时间和时区需同时设置"],
    [{ deadline: null }, "截止时间和时区需同时设置"],
    [{ deadlineTimeZone: "Mars/Base" }, "截止时间的时区无效"],
    [{ title: "  " }, "请填写任务标题"],
    [{ estimatedMinutes: 1441 }, "预计投入需为 1–1440 分钟；留空表示待估时"],
    [{ estimatedMinutes: 2.5 }, "预计投入需为 1–1440 分钟；留空表示待估时"],
    [{ deadline: "2026-01-06T10:00Z" }, "截止时间无效"],
    [{ deadline: "2026-02-30T10:00:00Z" }, "截止时间无效"],
  ])("refuses %j before sending", async (change, text) => {
    expect(await refusalOf(new TaskDetailsClient().save(record, { ...fields, ...change }))).toBe(text);
    expect(shell.calls).toHaveLength(0);
  });

  it("sends the trimmed fields under a new operation and resolves with the saved record", async () => {
    const saved = detailsRecord({ notes: "两斤", version: 4 });
    shell.script("save_task_details", { ok: saved });
    expect(await new TaskDetailsClient().save(record, fields)).toEqual(saved);
    const [command] = commandsOf(shell, "save_task_details");
    expect(Object.keys(command)).toEqual([
      "operationId", "taskId", "expectedVersion", "title", "notes", "completionCriteria", "important",
      "deadline", "deadlineTimeZone", "estimatedMinutes", "occurredAt",
    ]);
    expect(command).toMatchObject({
      taskId: record.taskId,
      expectedVersion: 3,
      title: "买菜",
      deadline: "2026-01-06T10:00:00.000Z",
      occurredAt: NOW,
    });
    expect(command.operationId).toMatch(V4);
  });

  it("resends a failed command unchanged until a field or the version differs", async () => {
    const client = new TaskDetailsClient();
    shell.script("save_task_details", { fail: "未能确认操作结果，请重试；相同操作不会重复保存。" });
    await refusalOf(client.save(record, fields));
    vi.setSystemTime(new Date("2026-01-05T02:05:00Z"));
    await refusalOf(client.save(record, { ...fields, title: "买菜" }));
    await refusalOf(client.save(record, { ...fields, notes: "三斤" }));
    await refusalOf(client.save(detailsRecord({ version: 4 }), { ...fields, notes: "三斤" }));
    const [first, retry, changed, newer] = commandsOf(shell, "save_task_details");
    expect(retry).toEqual(first);
    expect(changed.operationId).not.toBe(first.operationId);
    expect(changed.occurredAt).toBe("2026-01-05T02:05:00.000Z");
    expect(newer.operationId).not.toBe(changed.operationId);
  });

  it("refuses a second save of the same task while one is in flight", async () => {
    const client = new TaskDetailsClient();
    shell.script("save_task_details", { pending: true });
    void client.save(record, fields);
    expect(await refusalOf(client.save(record, fields))).toBe("正在保存，请稍候");
  });
});

describe("the task edit client", () => {
  const item = row({ taskId: "t1", planId: "p1", title: "买菜", executionDate: "2026-01-05", version: 2 });

  it.each([
    [item, "  ", "2026-01-05", "请填写任务标题"],
    [item, "买菜", "2026-02-30", "请选择有效的安排日期"],
    [row({ ...item, status: "completed" }), "买菜", "2026-01-06", "已完成任务不能改期，请先撤销完成"],
  ])("%#: refuses before sending", async (shown, title, day, text) => {
    expect(await refusalOf(new TaskEditClient().edit(shown, title, day, "Asia/Shanghai"))).toBe(text);
    expect(shell.calls).toHaveLength(0);
  });

  it("renames a completed item on its own day", async () => {
    const done = row({ ...item, status: "completed" });
    shell.script("edit_task", { ok: { ...done, title: "买肉" } });
    await new TaskEditClient().edit(done, "买肉", "2026-01-05", "Asia/Shanghai");
    expect(commandsOf(shell, "edit_task")).toHaveLength(1);
  });

  it("sends the edit, resends it unchanged after a failure and undoes it from what it kept", async () => {
    const client = new TaskEditClient();
    const after = row({ ...item, title: "买肉", executionDate: "2026-01-06", version: 3 });
    shell.script("edit_task", { fail: "未能确认修改结果，请重试；相同操作不会重复保存。" }, { ok: after }, { ok: item });
    await refusalOf(client.edit(item, " 买肉 ", "2026-01-06", "Europe/Paris"));
    expect(await client.edit(item, "买肉", "2026-01-06", "Europe/Paris")).toEqual(after);
    await client.undo("t1", "Asia/Shanghai");
    const [first, retry, undo] = commandsOf(shell, "edit_task");
    expect(first).toEqual({
      operationId: first.operationId,
      taskId: "t1",
      planId: "p1",
      expectedVersion: 2,
      title: "买肉",
      executionDate: "2026-01-06",
      timeZone: "Europe/Paris",
      occurredAt: NOW,
      undoOf: null,
    });
    expect(first.operationId).toMatch(V4);
    expect(retry).toEqual(first);
    expect(undo).toMatchObject({
      planId: "p1",
      expectedVersion: 3,
      title: "买菜",
      executionDate: "2026-01-05",
      undoOf: first.operationId,
    });
    expect(undo.operationId).not.toBe(first.operationId);
    expect(client.lastEdit("t1")).toBeUndefined();
  });

  it("takes version 0 for an item without one, and a new command for another plan item", async () => {
    const client = new TaskEditClient();
    shell.always("edit_task", { fail: "x" });
    const unversioned = { ...item, version: undefined } as unknown as typeof item;
    await refusalOf(client.edit(unversioned, "买菜", "2026-01-06", "Asia/Shanghai"));
    await refusalOf(client.edit({ ...unversioned, planId: "p2" }, "买菜", "2026-01-06", "Asia/Shanghai"));
    const [first, second] = commandsOf(shell, "edit_task");
    expect(first.expectedVersion).toBe(0);
    expect(second.operationId).not.toBe(first.operationId);
  });
});

describe("the subtask client", () => {
  const parent = { taskId: "parent", version: 5, status: "todo", planDay: "2026-01-05" };

  it.each([
    [{ ...parent, status: "completed" }, "选菜", true, "请先撤销完成，再拆分子任务"],
    [parent, "选菜", false, "请确认将父任务的已有安排转换为汇总记录"],
    [parent, " \n\n  \n", true, "请至少填写一条子任务"],
  ])("%#: refuses before sending", async (shown, text, confirmed, refusal) => {
    expect(await refusalOf(new SubtaskClient().add(shown, text, confirmed))).toBe(refusal);
    expect(shell.calls).toHaveLength(0);
  });

  it("sends one new task per line and resends a failed command with its task ids", async () => {
    const client = new SubtaskClient();
    shell.script("add_subtasks", { fail: "未能确认操作结果，请重试；相同操作不会重复保存。" }, { ok: null });
    await refusalOf(client.add(parent, " 选菜 \n\n付款", true));
    await client.add(parent, "选菜\r\n付款\n", true);
    const [first, retry] = commandsOf(shell, "add_subtasks");
    expect(Object.keys(first)).toEqual([
      "operationId", "parentTaskId", "expectedVersion", "confirmSummaryPlan", "tasks", "occurredAt",
    ]);
    expect(first).toMatchObject({ parentTaskId: "parent", expectedVersion: 5, confirmSummaryPlan: true, occurredAt: NOW });
    const tasks = first.tasks as { taskId: string; title: string }[];
    expect(tasks.map((t) => t.title)).toEqual(["选菜", "付款"]);
    expect(tasks.every((t) => V4.test(t.taskId)) && tasks[0].taskId !== tasks[1].taskId).toBe(true);
    expect(retry).toEqual(first);
  });

  it("needs no confirmation for a parent without a plan day", async () => {
    shell.script("add_subtasks", { ok: null });
    await new SubtaskClient().add({ ...parent, planDay: null }, "选菜", false);
    expect(commandsOf(shell, "add_subtasks")[0].confirmSummaryPlan).toBe(false);
  });
});
