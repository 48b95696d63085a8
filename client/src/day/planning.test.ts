import { describe, expect, it } from "vitest";
import { deferred, installFakeShell, useBrowserPreview } from "../test/fakeShell";
import {
  CAPTURE_PREVIEW_TEXT,
  CapacityClient,
  checkPlanBatch,
  readDayLoad,
  type ClientDeps,
  type HabitPlanChange,
  type PlanChange,
  type PlanItemView,
} from "../core/planning";
import { CaptureController, CompletionController } from "./controllers";
import {
  arrangedItems,
  habitChangeFor,
  planChangeFor,
  partOf,
  planMove,
  PlanSaver,
  type DayHabit,
} from "./arrangement";
import { row } from "../test/planRows";
import { Failure } from "../core/failure";

/** The text of the failure a function throws (the screens refuse with their texts). */
function refusalOf(action: () => unknown): unknown {
  try {
    action();
  } catch (refusal) {
    return refusal instanceof Failure ? refusal.text : refusal;
  }
  return undefined;
}

/** A fixed clock and numbered identifiers. */
function testDeps(at = "2026-01-05T16:30:00.000Z"): ClientDeps & { ids: number; at: number } {
  const deps = {
    ids: 0,
    at: Date.parse(at),
    now: () => deps.at,
    newId: () => `id-${++deps.ids}`,
  };
  return deps;
}

const UNCONFIRMED = "未能确认操作结果，请重试；相同操作不会重复保存。";

const captureArgs = (shell: ReturnType<typeof installFakeShell>) =>
  shell.calls.filter((c) => c.cmd.startsWith("capture_task")).map((c) => c.args.command as Record<string, string>);

describe("capture controller", () => {
  it.each([
    { name: "blank title with an ideographic space", title: "  　", date: null, text: "请填写任务标题" },
    { name: "a date that does not exist", title: "买菜", date: "2026-02-30", text: "请选择有效的安排日期" },
    { name: "a date without padding", title: "买菜", date: "2026-1-9", text: "请选择有效的安排日期" },
  ])("refuses $name and sends nothing", async ({ title, date, text }) => {
    const shell = installFakeShell();
    await expect(new CaptureController(testDeps()).capture(title, date)).rejects.toMatchObject({ text });
    expect(shell.calls).toHaveLength(0);
  });

  it("captures today in the device zone with capture_task, trimmed, all seven keys", async () => {
    const shell = installFakeShell();
    shell.script("capture_task", { ok: row() });
    await new CaptureController(testDeps()).capture("  买菜　", null);
    expect(shell.calls).toEqual([
      {
        cmd: "capture_task",
        args: {
          command: {
            operationId: "id-1",
            taskId: "id-2",
            planId: "id-3",
            title: "买菜",
            executionDate: "2026-01-06",
            timeZone: "Asia/Shanghai",
            occurredAt: "2026-01-05T16:30:00.000Z",
          },
        },
      },
    ]);
  });

  it("uses capture_task_on_date for a chosen date that is not the local day", async () => {
    const shell = installFakeShell();
    shell.script("capture_task_on_date", { ok: row({ executionDate: "2026-01-09" }) });
    await new CaptureController(testDeps()).capture("买菜", "2026-01-09");
    expect(shell.calls.map((c) => c.cmd)).toEqual(["capture_task_on_date"]);
    expect(captureArgs(shell)[0].executionDate).toBe("2026-01-09");
  });

  it("chosen today's local date still goes as capture_task", async () => {
    const shell = installFakeShell();
    shell.script("capture_task", { ok: row() });
    await new CaptureController(testDeps()).capture("买菜", "2026-01-06");
    expect(shell.calls.map((c) => c.cmd)).toEqual(["capture_task"]);
  });

  it("refuses a second Enter while one is in flight: one call", async () => {
    const shell = installFakeShell();
    const gate = deferred();
    shell.script("capture_task", () => gate.promise);
    const controller = new CaptureController(testDeps());
    const first = controller.capture("买菜", null);
    await expect(controller.capture("买菜", null)).rejects.toMatchObject({ text: "正在保存，请稍候" });
    gate.resolve(row());
    await first;
    expect(shell.callsOf("capture_task")).toHaveLength(1);
  });

  it("repeats the identical command after a failure and makes a new one for a changed title", async () => {
    const shell = installFakeShell();
    const failure = "未能确认保存结果，请检查磁盘空间与权限后重试。重试不会重复录入。";
    shell.script("capture_task", { fail: failure }, { fail: failure }, { ok: row() });
    const deps = testDeps();
    const controller = new CaptureController(deps);
    await expect(controller.capture("买菜", null)).rejects.toMatchObject({ text: failure });
    deps.at += 60_000;
    await expect(controller.capture(" 买菜 ", null)).rejects.toMatchObject({ text: failure });
    const [first, again] = captureArgs(shell);
    expect(JSON.stringify(again)).toBe(JSON.stringify(first));
    expect(controller.pending()?.executionDate).toBe("2026-01-06");

    await controller.capture("买牛奶", null);
    const changed = captureArgs(shell)[2];
    expect([changed.operationId, changed.taskId, changed.planId]).toEqual(["id-4", "id-5", "id-6"]);
    expect(changed.occurredAt).toBe("2026-01-05T16:31:00.000Z");
    expect(controller.pending()).toBeUndefined();
  });

  it("a chosen date that differs from the kept one makes a new command", async () => {
    const shell = installFakeShell();
    shell.script("capture_task_on_date", { fail: "x" }, { fail: "x" });
    const controller = new CaptureController(testDeps());
    await expect(controller.capture("买菜", "2026-01-09")).rejects.toMatchObject({ text: "x" });
    await expect(controller.capture("买菜", "2026-01-10")).rejects.toMatchObject({ text: "x" });
    expect(captureArgs(shell).map((c) => c.operationId)).toEqual(["id-1", "id-4"]);
  });

  it("in a browser preview refuses with its own text", async () => {
    useBrowserPreview();
    await expect(new CaptureController(testDeps()).capture("买菜", null)).rejects.toMatchObject({ text: CAPTURE_PREVIEW_TEXT });
  });
});

describe("completion controller", () => {
  const completionArgs = (shell: ReturnType<typeof installFakeShell>) =>
    shell.callsOf("change_completion").map((c) => c.args.command as Record<string, unknown>);

  it("completes an open row with the device-local day", async () => {
    const shell = installFakeShell();
    shell.script("change_completion", { ok: row({ status: "completed" }) });
    await new CompletionController(testDeps()).toggle(row({ version: 3 }));
    expect(completionArgs(shell)).toEqual([
      {
        operationId: "id-1",
        taskId: "t1",
        planId: "p1",
        action: "complete",
        expectedVersion: 3,
        completionId: null,
        executionDate: "2026-01-06",
        timeZone: "Asia/Shanghai",
        occurredAt: "2026-01-05T16:30:00.000Z",
      },
    ]);
  });

  it("undoes a completed row with its active completion", async () => {
    const shell = installFakeShell();
    shell.script("change_completion", { ok: row() });
    await new CompletionController(testDeps()).toggle(row({ status: "completed", activeCompletionId: "c1", version: 4 }));
    expect(completionArgs(shell)[0]).toMatchObject({ action: "undo", completionId: "c1", expectedVersion: 4 });
  });

  it.each([
    { name: "a waiting row", given: { status: "waiting" }, text: "当前任务不能完成" },
    { name: "an open row with an active completion", given: { activeCompletionId: "c1" }, text: "当前任务不能完成" },
    { name: "a completed row without its completion", given: { status: "completed" }, text: "没有可撤销的完成记录" },
  ])("refuses $name and sends nothing", async ({ given, text }) => {
    const shell = installFakeShell();
    await expect(new CompletionController(testDeps()).toggle(row(given))).rejects.toMatchObject({ text });
    expect(shell.calls).toHaveLength(0);
  });

  it.each([
    { outcome: "an unknown outcome", text: "未能确认状态更新，请重试；重复操作不会重复记录。", same: true },
    { outcome: "a conflict", text: "任务状态已变化，请重新读取列表后再操作。", same: false },
  ])("refuses a second toggle while saving; after $outcome the same toggle resends: $same", async ({ text, same }) => {
    const shell = installFakeShell();
    const gate = deferred();
    shell.script("change_completion", () => gate.promise, { ok: row({ status: "completed" }) });
    const controller = new CompletionController(testDeps());
    const first = controller.toggle(row());
    await expect(controller.toggle(row())).rejects.toMatchObject({ text: "正在保存，请稍候" });
    gate.reject(text);
    await expect(first).rejects.toMatchObject({ text });
    await controller.toggle(row());
    const [a, b] = completionArgs(shell);
    expect(b.operationId === a.operationId).toBe(same);
  });

  it("a changed version makes a new operation", async () => {
    const shell = installFakeShell();
    shell.script("change_completion", { fail: "x" }, { ok: row() });
    const controller = new CompletionController(testDeps());
    await expect(controller.toggle(row({ version: 1 }))).rejects.toMatchObject({ text: "x" });
    await controller.toggle(row({ version: 2 }));
    expect(completionArgs(shell).map((c) => c.operationId)).toEqual(["id-1", "id-2"]);
  });
});

describe("arrangement", () => {
  // The morning holds A (rank 1, 08:00), B (rank 0, 07:00) and C (rank 2, 09:00).
  const A = row({ taskId: "ta", planId: "pa", dayRank: 1, createdAt: "2026-01-05T08:00:00Z", version: 5 });
  const B = row({ taskId: "tb", planId: "pb", dayRank: 0, createdAt: "2026-01-05T07:00:00Z", version: 6, isFocus: true, focusRank: 2 });
  const C = row({ taskId: "tc", planId: "pc", dayRank: 2, createdAt: "2026-01-05T09:00:00Z", version: 7, estimatedMinutes: 30 });
  const items = arrangedItems([A, B, C], []);
  const sent = (changes: PlanChange[]) => changes.map((c) => [c.planId, c.dayPeriod, c.dayRank]);

  it("orders by rank with 0 last, then creation time, then key", () => {
    expect(partOf(items, "morning").map((i) => i.key)).toEqual(["pa", "pc", "pb"]);
    const tie = arrangedItems(
      [row({ planId: "z", dayRank: 0, createdAt: "1" }), row({ planId: "y", dayRank: 0, createdAt: "1" }), row({ planId: "x", dayRank: 0, createdAt: "0" })],
      [],
    );
    const result = planMove(tie, { kind: "down", key: "x" });
    expect(sent(result.changes)).toEqual([["y", "morning", 1], ["x", "morning", 2], ["z", "morning", 3]]);
  });

  it.each([
    { name: "B moved before C", move: { kind: "before", key: "pb", targetKey: "pc" }, changes: [["pb", "morning", 2], ["pc", "morning", 3]] },
    { name: "A moved right", move: { kind: "right", key: "pa" }, changes: [["pa", "afternoon", 1], ["pc", "morning", 1], ["pb", "morning", 2]] },
    { name: "A moved up while first", move: { kind: "up", key: "pa" }, changes: [] },
    { name: "A moved left from the morning", move: { kind: "left", key: "pa" }, changes: [] },
    { name: "B moved down while last", move: { kind: "down", key: "pb" }, changes: [] },
    { name: "C moved down", move: { kind: "down", key: "pc" }, changes: [["pb", "morning", 2], ["pc", "morning", 3]] },
    { name: "C dropped into the evening", move: { kind: "into", key: "pc", period: "evening" }, changes: [["pc", "evening", 1], ["pb", "morning", 2]] },
    { name: "A dropped after B", move: { kind: "after", key: "pa", targetKey: "pb" }, changes: [["pc", "morning", 1], ["pb", "morning", 2], ["pa", "morning", 3]] },
  ] as const)("$name", ({ move, changes }) => {
    expect(sent(planMove(items, move).changes)).toEqual(changes);
  });

  it("carries each row's version, focus, rank and estimate, with the defaults for absent ones", () => {
    const bare = { ...row({ taskId: "tb", planId: "pb", version: 6 }) } as Partial<PlanItemView>;
    delete bare.isFocus;
    delete bare.focusRank;
    delete bare.estimatedMinutes;
    const result = planMove(arrangedItems([A, bare as PlanItemView, C], []), { kind: "before", key: "pb", targetKey: "pc" });
    expect(result.changes).toEqual([
      { taskId: "tb", planId: "pb", expectedVersion: 6, isFocus: false, estimatedMinutes: null, focusRank: 0, dayPeriod: "morning", dayRank: 2 },
      { taskId: "tc", planId: "pc", expectedVersion: 7, isFocus: false, estimatedMinutes: 30, focusRank: 0, dayPeriod: "morning", dayRank: 3 },
    ]);
    expect(planMove(items, { kind: "right", key: "pb" }).changes[0]).toMatchObject({ isFocus: true, focusRank: 2 });
  });

  it("refuses a part of the day outside the three", () => {
    expect(refusalOf(() => planMove(items, { kind: "into", key: "pa", period: "night" }))).toBe("时段无效");
    const odd = arrangedItems([row({ planId: "q", dayPeriod: "noon" })], []);
    expect(refusalOf(() => planMove(odd, { kind: "right", key: "q" }))).toBe("时段无效");
  });

  it("leaves rows that are not open out, and refuses a change built for one", () => {
    const done = row({ planId: "pd", status: "completed" });
    expect(arrangedItems([A, done], []).map((i) => i.key)).toEqual(["pa"]);
    for (const status of ["completed", "waiting", "cancelled"]) {
      expect(refusalOf(() => planChangeFor(row({ status })))).toBe("只能调整待办任务的每日安排");
    }
    for (const status of ["todo", "in_progress", "blocked"]) expect(refusalOf(() => planChangeFor(row({ status })))).toBeUndefined();
  });

  it("moves habits among the tasks and numbers them from 1", () => {
    const placed: DayHabit = { habitId: "h1", title: "跑步", placement: { dayPeriod: "morning", dayRank: 3, version: 2 } };
    const fresh: DayHabit = { habitId: "h2", title: "冥想", placement: null };
    const mixed = arrangedItems([A, C], [placed, fresh]);
    const result = planMove(mixed, { kind: "before", key: "habit:h1", targetKey: "pa" });
    expect(result.habitChanges).toEqual([
      { habitId: "h1", expectedVersion: 2, dayPeriod: "morning", dayRank: 1 },
      { habitId: "h2", expectedVersion: null, dayPeriod: "morning", dayRank: 4 },
    ]);
    expect(sent(result.changes)).toEqual([["pa", "morning", 2], ["pc", "morning", 3]]);
    expect(habitChangeFor(placed, "evening", 1)).toEqual({ habitId: "h1", expectedVersion: 2, dayPeriod: "evening", dayRank: 1 });
  });
});

describe("plan client", () => {
  const change = (over: Partial<PlanChange> = {}): PlanChange => ({
    taskId: "t1",
    planId: "p1",
    expectedVersion: 0,
    isFocus: false,
    estimatedMinutes: null,
    focusRank: 0,
    dayPeriod: "morning",
    dayRank: 1,
    ...over,
  });
  const habit = (over: Partial<HabitPlanChange> = {}): HabitPlanChange => ({
    habitId: "h1",
    expectedVersion: null,
    dayPeriod: "morning",
    dayRank: 1,
    ...over,
  });

  it.each([
    { name: "an unpadded date", date: "2026-1-5", changes: [change()], habits: [], text: "安排数据无效" },
    { name: "both lists empty", date: "2026-01-05", changes: [], habits: [], text: "安排数据无效" },
    { name: "a planId twice", date: "2026-01-05", changes: [change(), change({ taskId: "t2" })], habits: [], text: "安排数据无效" },
    { name: "a habitId twice", date: "2026-01-05", changes: [], habits: [habit(), habit({ dayRank: 2 })], text: "安排数据无效" },
    { name: "focusRank -1", date: "2026-01-05", changes: [change({ focusRank: -1 })], habits: [], text: "排序无效" },
    { name: "focusRank 1.5", date: "2026-01-05", changes: [change({ focusRank: 1.5 })], habits: [], text: "排序无效" },
    { name: "dayRank -1", date: "2026-01-05", changes: [change({ dayRank: -1 })], habits: [], text: "排序无效" },
    { name: "dayPeriod night", date: "2026-01-05", changes: [change({ dayPeriod: "night" })], habits: [], text: "时段无效" },
    { name: "estimate 0", date: "2026-01-05", changes: [change({ estimatedMinutes: 0 })], habits: [], text: "预计投入需为 1–1440 分钟；留空表示待估时" },
    { name: "estimate 1441", date: "2026-01-05", changes: [change({ estimatedMinutes: 1441 })], habits: [], text: "预计投入需为 1–1440 分钟；留空表示待估时" },
    { name: "habit rank 0", date: "2026-01-05", changes: [], habits: [habit({ dayRank: 0 })], text: "习惯安排无效" },
    { name: "habit part noon", date: "2026-01-05", changes: [], habits: [habit({ dayPeriod: "noon" })], text: "习惯安排无效" },
  ])("refuses $name", ({ date, changes, habits, text }) => {
    expect(checkPlanBatch(date, changes, habits)).toBe(text);
  });

  it.each([
    { name: "rank 0 and no part", changes: [change({ dayRank: 0, dayPeriod: undefined })] },
    { name: "estimates 1 and 1440", changes: [change({ estimatedMinutes: 1 }), change({ planId: "p2", estimatedMinutes: 1440 })] },
    { name: "a habit alone", changes: [] },
  ])("accepts $name", ({ changes }) => {
    expect(checkPlanBatch("2026-01-05", changes, changes.length === 0 ? [habit()] : [])).toBeNull();
  });

  it("keeps one command per date and resends it while the changes are the same", async () => {
    const shell = installFakeShell();
    shell.script("update_plan", { fail: "未能确认操作结果，请重试；相同操作不会重复保存。" }, { ok: null }, { ok: null });
    const deps = testDeps();
    const saver = new PlanSaver(deps);
    await expect(saver.save("2026-01-05", [change()])).rejects.toMatchObject({ text: "未能确认操作结果，请重试；相同操作不会重复保存。" });
    deps.at += 5_000;
    await saver.save("2026-01-05", [change()]);
    await saver.save("2026-01-05", [change()], [habit()]);
    const sentCommands = shell.callsOf("update_plan").map((c) => c.args.command as Record<string, unknown>);
    expect(sentCommands[0]).toEqual({
      operationId: "id-1",
      date: "2026-01-05",
      occurredAt: "2026-01-05T16:30:00.000Z",
      changes: [change()],
    });
    expect(sentCommands[1]).toEqual(sentCommands[0]);
    expect(sentCommands[2]).toMatchObject({ operationId: "id-2", habitChanges: [habit()] });
    expect(saver.pending("2026-01-05")).toBeUndefined();
  });

  it("refuses a second save of a date while one is in flight, and sends nothing for a refused batch", async () => {
    const shell = installFakeShell();
    const gate = deferred();
    shell.script("update_plan", () => gate.promise);
    const saver = new PlanSaver(testDeps());
    const first = saver.save("2026-01-05", [change()]);
    await expect(saver.save("2026-01-05", [change({ dayRank: 2 })])).rejects.toMatchObject({ text: "正在保存，请稍候" });
    await expect(saver.save("2026-01-06", [change({ dayPeriod: "night" })])).rejects.toMatchObject({ text: "时段无效" });
    expect(saver.pending("2026-01-06")).toBeUndefined();
    gate.resolve(null);
    await first;
    expect(shell.callsOf("update_plan")).toHaveLength(1);
  });

  it("retry resends the kept command; discard forgets it", async () => {
    const shell = installFakeShell();
    shell.script("update_plan", { fail: UNCONFIRMED }, { fail: UNCONFIRMED }, { ok: null });
    const saver = new PlanSaver(testDeps());
    await expect(saver.save("2026-01-05", [change()])).rejects.toMatchObject({ text: UNCONFIRMED });
    await expect(saver.retry("2026-01-05")).rejects.toMatchObject({ text: UNCONFIRMED });
    const [a, b] = shell.callsOf("update_plan");
    expect(b.args).toEqual(a.args);
    saver.discard("2026-01-05");
    await expect(saver.retry("2026-01-05")).resolves.toBe(false);
    expect(shell.callsOf("update_plan")).toHaveLength(2);
  });

  it("drops a batch the core refused as changed: nothing is left to retry, the next batch is new", async () => {
    const shell = installFakeShell();
    shell.script("update_plan", { fail: "安排已发生变化，请刷新后重试。" }, { ok: null });
    const saver = new PlanSaver(testDeps());
    await expect(saver.save("2026-01-05", [change()])).rejects.toMatchObject({ text: "安排已发生变化，请刷新后重试。" });
    expect(saver.pending("2026-01-05")).toBeUndefined();
    await expect(saver.retry("2026-01-05")).resolves.toBe(false);
    await saver.save("2026-01-05", [change()]);
    const [refused, next] = shell.callsOf("update_plan").map((c) => (c.args.command as { operationId: string }).operationId);
    expect(next).not.toBe(refused);
  });
});

describe("capacity client", () => {
  it.each([
    { date: "2026-1-5", minutes: 60, text: "日期无效" },
    { date: "2026-01-05", minutes: -1, text: "可用时长需为 0–1440 分钟" },
    { date: "2026-01-05", minutes: 1441, text: "可用时长需为 0–1440 分钟" },
    { date: "2026-01-05", minutes: 2.5, text: "可用时长需为 0–1440 分钟" },
  ])("refuses $date / $minutes", async ({ date, minutes, text }) => {
    const shell = installFakeShell();
    await expect(new CapacityClient(testDeps()).set(date, 0, minutes)).rejects.toMatchObject({ text });
    expect(shell.calls).toHaveLength(0);
  });

  it("accepts null, 0 and 1440, and resends the same command for the same version and minutes", async () => {
    const shell = installFakeShell();
    shell.script("set_capacity", { fail: UNCONFIRMED }, { ok: null }, { ok: null }, { ok: null });
    const client = new CapacityClient(testDeps());
    await expect(client.set("2026-01-05", 0, null)).rejects.toMatchObject({ text: UNCONFIRMED });
    await client.set("2026-01-05", 0, null);
    await client.set("2026-01-06", 0, 0);
    await client.set("2026-01-07", 1, 1440);
    const sent = shell.callsOf("set_capacity").map((c) => c.args.command as Record<string, unknown>);
    expect(sent[0]).toEqual({
      operationId: "id-1",
      date: "2026-01-05",
      occurredAt: "2026-01-05T16:30:00.000Z",
      expectedVersion: 0,
      minutes: null,
    });
    expect(sent[1]).toEqual(sent[0]);
    expect(sent.slice(2).map((c) => c.minutes)).toEqual([0, 1440]);
  });

  it("day_load sends the date alone", async () => {
    const shell = installFakeShell();
    const summary = { capacityMinutes: null, capacityVersion: 0, estimatedMinutes: 0, unknownCount: 0 };
    shell.script("day_load", { ok: summary });
    await expect(readDayLoad("2026-01-05")).resolves.toEqual(summary);
    expect(shell.calls).toEqual([{ cmd: "day_load", args: { date: "2026-01-05" } }]);
  });
});
