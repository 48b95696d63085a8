import { describe, expect, it } from "vitest";
import { deferred, installFakeShell } from "../test/fakeShell";
import { prepareDailyTasks } from "../core/prepareDay";
import { flush } from "../test/render";
import { WorkspaceSends, type ActionOf } from "./sends";
import { statusImpactText } from "./taskFacts";
import { project, task, workspace } from "../test/workspace";
import type { ProductivitySnapshot } from "../core/commands";

function taskAction(title: string): ActionOf<"task"> {
  return {
    type: "task",
    id: "00000000-0000-4000-8000-000000000001",
    expectedVersion: 2,
    title,
    notes: "",
    projectId: null,
    plan: null,
    deadline: null,
    followUp: null,
    priority: 4,
    waitingFor: "",
    waitingNote: "",
    labels: [],
    arrangeOnCreate: false,
  };
}

function sends() {
  let n = 0;
  return new WorkspaceSends({ now: () => Date.parse("2026-01-06T02:00:00.000Z"), newId: () => `op-${++n}` });
}

const sentIds = (shell: ReturnType<typeof installFakeShell>) =>
  shell.callsOf("productivity_command").map((call) => (call.args.command as { operationId: string }).operationId);

describe("workspace sends", () => {
  it("refuses a second send of a type while one runs, and sends after the day's preparation", async () => {
    const shell = installFakeShell();
    const preparation = deferred();
    shell.script("prepare_daily_tasks", () => preparation.promise);
    const answer = deferred();
    shell.script("productivity_command", () => answer.promise);
    const client = sends();
    const first = client.send(taskAction("A"));
    await expect(client.send(taskAction("B"))).rejects.toMatchObject({ text: "正在保存，请稍候" });
    await flush();
    expect(shell.callsOf("prepare_daily_tasks")).toHaveLength(1);
    expect(shell.callsOf("productivity_command")).toHaveLength(0);
    preparation.resolve(null);
    await flush();
    expect(shell.callsOf("productivity_command")[0].args).toEqual({
      command: { operationId: "op-1", occurredAt: "2026-01-06T02:00:00.000Z", action: taskAction("A") },
    });
    answer.resolve(null);
    await first;
  });

  it("fails with a failed preparation's text and sends nothing; the zone confirmation is still sent", async () => {
    const shell = installFakeShell();
    shell.always("prepare_daily_tasks", { fail: "USER:某行无法处理" });
    shell.always("productivity_command", { ok: null });
    const client = sends();
    await expect(client.send(taskAction("A"))).rejects.toMatchObject({ text: "USER:某行无法处理" });
    expect(shell.callsOf("productivity_command")).toHaveLength(0);
    void prepareDailyTasks().catch(() => {});
    await client.send({ type: "zone", timeZone: "Europe/Berlin", expectedVersion: 0, expectedTemplates: [] });
    expect(shell.callsOf("productivity_command")).toHaveLength(1);
  });

  it.each([
    { outcome: "an unknown outcome", text: "未能确认保存结果，请检查输入并重试；重复提交不会重复创建。", ids: ["op-1", "op-1", "op-2", "op-3"] },
    { outcome: "a definite refusal", text: "内容已更新，请返回并重新打开后再预览。未保存的输入仍保留。", ids: ["op-1", "op-2", "op-3", "op-4"] },
  ])("after $outcome the same action resends: ids $ids", async ({ text, ids }) => {
    const shell = installFakeShell();
    shell.always("prepare_daily_tasks", { ok: null });
    shell.script("productivity_command", { fail: text }, { fail: text }, { ok: null }, { ok: null });
    const client = sends();
    await expect(client.send(taskAction("A"))).rejects.toMatchObject({ text });
    await expect(client.send({ ...taskAction("A") })).rejects.toBeDefined();
    await client.send(taskAction("B"));
    await client.send(taskAction("B"));
    expect(sentIds(shell)).toEqual(ids);
  });

  it("keeps an unconfirmed envelope through a failed preparation", async () => {
    const shell = installFakeShell();
    const unknown = "未能确认保存结果，请检查输入并重试；重复提交不会重复创建。";
    shell.script("prepare_daily_tasks", { ok: null }, { fail: "安排已发生变化，请刷新后重试。" }, { ok: null });
    shell.script("productivity_command", { fail: unknown }, { ok: null });
    const client = sends();
    await expect(client.send(taskAction("A"))).rejects.toMatchObject({ text: unknown });
    await expect(client.send(taskAction("A"))).rejects.toMatchObject({ text: "安排已发生变化，请刷新后重试。" });
    await client.send(taskAction("A"));
    expect(sentIds(shell)).toEqual(["op-1", "op-1"]);
  });
});

describe("the impact line of a status change", () => {
  const work = workspace({
    projects: [project("J", "搬家", { status: "completed" }), project("K", "开着")],
    tasks: [
      task("W", { title: "写周报", projectId: "J", parentId: "P" }),
      task("P", { title: "P", projectId: "J", status: "completed" }),
      task("A", { title: "A", parentId: "W" }),
      task("B", { title: "B", parentId: "W", status: "blocked" }),
      task("X", { title: "X", parentId: "W", status: "cancelled" }),
      task("V", { title: "写周报", projectId: "K" }),
    ],
  }) as unknown as ProductivitySnapshot;
  const of = (id: string) => work.tasks.find((t) => t.id === id)!;

  it.each([
    ["W", "completed", "将「写周报」设为已完成。会一并处理未结束子任务：A、B。"],
    ["V", "cancelled", "将「写周报」设为已取消。会一并处理未结束子任务：无。"],
    ["W", "todo", "将「写周报」设为待办。若父任务已结束，将一并重开：P。同时重开项目「搬家」并取消归档。"],
    ["V", "in_progress", "将「写周报」设为进行中。若父任务已结束，将一并重开：无。"],
    ["V", "waiting", "将「写周报」设为等待。若父任务已结束，将一并重开：无。"],
  ])("%s → %s", (id, status, text) => {
    expect(statusImpactText(work, of(id), status)).toBe(text);
  });
});
