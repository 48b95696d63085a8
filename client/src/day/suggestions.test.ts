import { describe, expect, it } from "vitest";
import { deferred, installFakeShell } from "../test/fakeShell";
import {
  buildSuggestions,
  localDateOfTimeValue,
  suggestionSnapshot,
  SuggestionAcceptor,
  workspaceZone,
  type ProductivitySnapshot,
  type SnapshotTask,
} from "./suggestions";
import { row } from "../test/planRows";

const DAY = "2026-01-05";
const ZONE = "Asia/Shanghai";

let serial = 0;
function task(over: Partial<SnapshotTask> = {}): SnapshotTask {
  serial += 1;
  return {
    id: `task-${String(serial).padStart(3, "0")}`,
    title: "任务",
    projectId: null,
    parentId: null,
    status: "todo",
    version: 1,
    plan: null,
    deadline: null,
    followUp: null,
    priority: 4,
    important: 0,
    createdAt: "2026-01-01T00:00:00Z",
    ...over,
  };
}

function snapshot(tasks: SnapshotTask[], over: Partial<ProductivitySnapshot> = {}): ProductivitySnapshot {
  return {
    settings: [{ timeZone: ZONE, version: 0 }],
    tasks,
    projects: [
      { id: "active", name: "写书", status: "active", archivedAt: null },
      { id: "paused", name: "搬家", status: "paused", archivedAt: null },
      { id: "archived", name: "旧项目", status: "active", archivedAt: "2025-12-01T00:00:00Z" },
    ],
    days: [],
    ...over,
  };
}

const date = (d: string) => ({ kind: "date" as const, date: d });

describe("suggestion scoring", () => {
  it.each([
    { name: "deadline before the day", given: { deadline: date("2026-01-04") }, reasons: ["已逾期"], score: 100 },
    {
      name: "an instant deadline at 01:00 on the day in Shanghai",
      given: { deadline: { kind: "instant" as const, atUtc: "2026-01-04T17:00:00Z", displayTimezone: "UTC" } },
      reasons: ["今日截止"],
      score: 90,
    },
    { name: "deadline three days on", given: { deadline: date("2026-01-08") }, reasons: ["即将截止"], score: 60 },
    { name: "deadline four days on", given: { deadline: date("2026-01-09") }, reasons: ["积压任务"], score: 0 },
    { name: "planned today and in progress", given: { plan: date(DAY), status: "in_progress" }, reasons: ["计划今日", "进行中"], score: 120 },
    {
      name: "follow-up due, P2, important",
      given: { followUp: date("2026-01-03"), priority: 2, important: 1 },
      reasons: ["到期跟进", "P2", "重要"],
      score: 64,
    },
    { name: "P1", given: { priority: 1 }, reasons: ["P1"], score: 24 },
    { name: "planned after the day", given: { plan: date("2026-01-06") }, reasons: ["积压任务"], score: 0 },
  ])("$name", ({ given, reasons, score }) => {
    const [found] = buildSuggestions(snapshot([task(given)]), DAY, [], ZONE);
    expect({ reasons: found.reasons, score: found.score }).toEqual({ reasons, score });
  });

  it("counts a subtask in progress for its parent, and the day's focus ids", () => {
    const parent = task({ id: "parent" });
    const middle = task({ id: "middle", parentId: "parent" });
    const leaf = task({ id: "leaf", parentId: "middle", status: "in_progress" });
    const focused = task({ id: "focused" });
    const shown = buildSuggestions(
      snapshot([parent, middle, leaf, focused], {
        days: [
          { date: DAY, focusIds: ["focused"] },
          { date: "2026-01-06", focusIds: ["parent"] },
        ],
      }),
      DAY,
      [],
      ZONE,
    );
    expect(shown.map((s) => [s.taskId, s.reasons.join(","), s.score])).toEqual([
      ["parent", "进行中", 70],
      ["focused", "当日重点", 30],
    ]);
  });

  it("leaves out subtasks, closed, waiting and blocked tasks, inactive projects and listed tasks", () => {
    const kept = task({ id: "kept", projectId: "active" });
    const excluded = [
      task({ parentId: "kept" }),
      ...["completed", "cancelled", "waiting", "blocked"].map((status) => task({ status })),
      task({ projectId: "paused" }),
      task({ projectId: "archived" }),
      task({ projectId: "gone" }),
      task({ id: "listed" }),
    ];
    const shown = buildSuggestions(snapshot([kept, ...excluded]), DAY, [row({ taskId: "listed" })], ZONE);
    expect(shown.map((s) => s.taskId)).toEqual(["kept"]);
  });

  it("orders by score, then creation time, then id, and keeps 30", () => {
    const tasks = [
      task({ id: "b", createdAt: "2026-01-02T00:00:00Z" }),
      task({ id: "a", createdAt: "2026-01-02T00:00:00Z" }),
      task({ id: "c", createdAt: "2026-01-01T00:00:00Z" }),
      task({ id: "top", priority: 3 }),
      ...Array.from({ length: 40 }, (_, i) => task({ id: `z${String(i).padStart(2, "0")}`, createdAt: "2026-01-03T00:00:00Z" })),
    ];
    const shown = buildSuggestions(snapshot(tasks), DAY, [], ZONE);
    expect(shown).toHaveLength(30);
    expect(shown.slice(0, 4).map((s) => s.taskId)).toEqual(["top", "c", "a", "b"]);
  });

  it("shows the project name or 杂事, the deadline date, else the plan date, else 没有日期, and the first listed reason", () => {
    const shown = buildSuggestions(
      snapshot([
        task({ id: "1", projectId: "active", deadline: date("2026-01-07"), plan: date("2026-01-02"), priority: 1 }),
        task({ id: "2", plan: { kind: "instant", atUtc: "2026-01-03T20:00:00Z" }, priority: 2 }),
        task({ id: "3" }),
      ]),
      DAY,
      [],
      ZONE,
    );
    expect(shown.map((s) => [s.taskId, s.projectName, s.dateText, s.reason])).toEqual([
      ["1", "写书", "2026-01-07", "即将截止"],
      ["2", "杂事", "2026-01-04", "计划今日"],
      ["3", "杂事", "没有日期", "积压任务"],
    ]);
  });

  it("takes instants in the workspace zone, and the device zone when the workspace has none", () => {
    expect(workspaceZone(snapshot([]), "Europe/Berlin")).toBe(ZONE);
    expect(workspaceZone(snapshot([], { settings: [] }), "Europe/Berlin")).toBe("Europe/Berlin");
    const instant = { kind: "instant" as const, atUtc: "2026-01-04T17:00:00Z" };
    expect(localDateOfTimeValue(instant, ZONE)).toBe("2026-01-05");
    expect(localDateOfTimeValue(instant, "Europe/Berlin")).toBe("2026-01-04");
    expect(localDateOfTimeValue({ kind: "instant", atUtc: "soon" }, ZONE)).toBeNull();
  });
});

describe("the part of the snapshot the day screen keeps", () => {
  it("suggests on every day what the whole snapshot suggests, without the closed tasks", () => {
    // A task in progress below a completed parent of an open top task, one
    // below a waiting parent, a loop of parents, focus ids on two days, and closed tasks.
    const top = task({ id: "top" });
    const middle = task({ id: "middle", status: "completed", parentId: "top" });
    const working = task({ id: "working", status: "in_progress", parentId: "middle" });
    const waiting = task({ id: "waiting", status: "waiting" });
    const below = task({ id: "below", status: "in_progress", parentId: "waiting" });
    const loopA = task({ id: "loop-a", status: "in_progress", parentId: "loop-b" });
    const loopB = task({ id: "loop-b", status: "blocked", parentId: "loop-a" });
    const orphan = task({ id: "orphan", status: "in_progress", parentId: "gone" });
    const closed = [task({ status: "completed" }), task({ status: "cancelled" }), task({ status: "blocked" })];
    const open = [task({ deadline: date("2026-01-06") }), task({ projectId: "active", priority: 1 }), task({ projectId: "paused" })];
    const whole = snapshot([...closed, top, middle, working, waiting, below, loopA, loopB, orphan, ...open], {
      days: [
        { date: DAY, focusIds: [open[0].id] },
        { date: "2026-01-06", focusIds: [open[1].id, "top"] },
      ],
    });
    const kept = suggestionSnapshot(whole);
    expect(kept.tasks.map((t) => t.id)).toEqual(
      [top, middle, working, waiting, below, loopA, loopB, orphan, ...open].map((t) => t.id),
    );
    expect(kept.settings).toBe(whole.settings);
    for (const day of ["2026-01-04", DAY, "2026-01-06"]) {
      const listed = [row({ taskId: open[2].id })];
      expect(buildSuggestions(kept, day, listed, ZONE)).toEqual(buildSuggestions(whole, day, listed, ZONE));
    }
    expect(buildSuggestions(kept, DAY, [], ZONE).find((s) => s.taskId === "top")?.reasons).toContain("进行中");
  });
});

describe("accepting a suggestion", () => {
  const deps = () => {
    let n = 0;
    return { now: () => Date.parse("2026-01-05T02:00:00.000Z"), newId: () => `id-${++n}` };
  };

  it("sends the task's id and version, the day, the zone, and fresh ids", async () => {
    const shell = installFakeShell();
    shell.script("accept_suggestion", { ok: null });
    await new SuggestionAcceptor(deps()).accept({ taskId: "t9", version: 4 }, DAY, "Europe/Berlin");
    expect(shell.calls).toEqual([
      {
        cmd: "accept_suggestion",
        args: {
          command: {
            operationId: "id-1",
            taskId: "t9",
            planId: "id-2",
            expectedVersion: 4,
            executionDate: DAY,
            timeZone: "Europe/Berlin",
            occurredAt: "2026-01-05T02:00:00.000Z",
          },
        },
      },
    ]);
  });

  it("refuses an invalid day, a second acceptance while saving, and resends after an unknown outcome", async () => {
    const shell = installFakeShell();
    const gate = deferred();
    const stale = "未能确认操作结果，请重试；相同操作不会重复保存。";
    shell.script("accept_suggestion", () => gate.promise, { ok: null });
    const acceptor = new SuggestionAcceptor(deps());
    await expect(acceptor.accept({ taskId: "t9", version: 4 }, "2026-02-30", ZONE)).rejects.toMatchObject({ text: "请选择安排日期" });
    const first = acceptor.accept({ taskId: "t9", version: 4 }, DAY, ZONE);
    await expect(acceptor.accept({ taskId: "t9", version: 4 }, DAY, ZONE)).rejects.toMatchObject({ text: "正在保存，请稍候" });
    gate.reject(stale);
    await expect(first).rejects.toMatchObject({ text: stale });
    await acceptor.accept({ taskId: "t9", version: 4 }, DAY, ZONE);
    const [a, b] = shell.callsOf("accept_suggestion");
    expect(b.args).toEqual(a.args);
  });
});
