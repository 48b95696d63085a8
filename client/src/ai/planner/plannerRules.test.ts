import { describe, expect, it } from "vitest";
import { buildAiContext } from "../context";
import { freshPlannerRecord, type PlannerRecord, type PlannerStep } from "../recovery";
import type { AiContext, Proposal } from "../types";
import { aiContext, contextTask, projectTaskRow, proposal, snapshotTask } from "../../test/aiContext";
import type { ProductivitySnapshot, SnapshotTask } from "../../core/commands";
import type { ContentSnapshot } from "../../core/generated/commandTypes";
import { buildPlannerCommand } from "./command";
import { contextOutdated } from "./outdated";
import { withSelection } from "./selection";
import { holdsEditedSteps } from "./usePlannerPanel";

const P = "7d444840-9dc0-11d1-b245-5ffdce74fad2";
const F = "8d444840-9dc0-11d1-b245-5ffdce74fad2";
const G = "9d444840-9dc0-11d1-b245-5ffdce74fad2";
const H = "bd444840-9dc0-11d1-b245-5ffdce74fad2";
const RUN = "6fa459ea-ee8a-3ca4-894e-db77e160355e";

const task = (id: string, overrides: Partial<SnapshotTask> = {}) =>
  snapshotTask(id, P, { waiting: false, waitingFor: "", waitingNote: "", statusReason: "", completionCriteria: "", ...overrides });
const row = projectTaskRow;

function snapshot(tasks: SnapshotTask[], zone: string | null = "Asia/Shanghai", project: Record<string, unknown> = {}): ProductivitySnapshot {
  return {
    settings: zone === null ? [] : [{ timeZone: zone, version: 1 }],
    tasks,
    projects: [{ id: P, name: "车库", outcome: "清爽", status: "active", archivedAt: null, version: 3, planVersion: 10, ...project }],
    days: [],
  };
}

// 2024-03-01T20:00:00Z: already 2 March in Shanghai.
const NOW = Date.parse("2024-03-01T20:00:00Z");

describe("the context the page builds", () => {
  it("takes the project, its tasks in creation order and each task's schedule, predecessors and plan day", () => {
    const tasks = [
      task(G, { createdAt: "2026-01-02T00:00:00+00:00", plan: { kind: "instant", atUtc: "2024-03-01T20:00:00Z" }, version: 2 }),
      task(F, {
        waiting: true,
        status: "waiting",
        waitingFor: "老王",
        waitingNote: "回电",
        statusReason: "不用",
        completionCriteria: "好了",
      }),
      task("a0000000-0000-4000-8000-000000000000", { projectId: null }),
    ];
    const rows = [
      row(F, { plannedStart: "2024-03-01", plannedEnd: "2024-03-09", executionDate: "2024-01-01" }),
      row(G, { dependencies: [F], executionDate: "2024-01-01" }),
    ];
    const result = buildAiContext(snapshot(tasks), P, rows, NOW);
    expect(result).toEqual({
      context: {
        date: "2024-03-02",
        timeZone: "Asia/Shanghai",
        project: { id: P, name: "车库", outcome: "清爽", version: 3, planVersion: 10 },
        tasks: [
          {
            id: F,
            title: "任务",
            status: "waiting",
            version: 0,
            parentId: null,
            dependencies: [],
            estimatedMinutes: null,
            completionCriteria: "好了",
            statusReason: "老王 回电",
            plannedStart: "2024-03-01",
            plannedEnd: "2024-03-09",
            executionDate: "2024-01-01",
          },
          expect.objectContaining({ id: G, version: 2, dependencies: [F], executionDate: "2024-03-02", status: "todo" }),
        ],
        source: null,
        recovery: null,
        recentRecords: [],
        truncated: false,
      },
    });
  });

  it("takes a plan date as it is and falls back to the plan item's day for a plan of another kind", () => {
    const tasks = [task(F, { plan: { kind: "date", date: "2024-05-05" } }), task(G, { plan: { kind: "other" } as never })];
    const result = buildAiContext(snapshot(tasks), P, [row(F, { executionDate: "2024-01-01" }), row(G, { executionDate: "2024-01-02" })], NOW);
    expect("context" in result && result.context.tasks.map((task) => task.executionDate)).toEqual(["2024-05-05", "2024-01-02"]);
  });

  it("cuts long texts by code points and marks the cut", () => {
    const exact = "汉".repeat(249) + "😀";
    const fits = buildAiContext(snapshot([task(F, { title: exact })]), P, [], NOW);
    expect("context" in fits && [fits.context.tasks[0].title, fits.context.truncated]).toEqual([exact, false]);
    const cases: [Partial<SnapshotTask>, keyof AiContext["tasks"][number], number][] = [
      [{ title: "题".repeat(251) }, "title", 250],
      [{ completionCriteria: "准".repeat(201) }, "completionCriteria", 200],
      [{ statusReason: "因".repeat(301) }, "statusReason", 300],
    ];
    for (const [overrides, member, length] of cases) {
      const cut = buildAiContext(snapshot([task(F, overrides)]), P, [], NOW);
      if (!("context" in cut)) throw new Error("no context");
      expect([Array.from(cut.context.tasks[0][member] as string).length, cut.context.truncated]).toEqual([length, true]);
    }
    const longName = buildAiContext(snapshot([], "UTC", { name: "名".repeat(251) }), P, [], NOW);
    expect("context" in longName && longName.context.truncated).toBe(true);
  });

  it("carries each task's estimate from its row", () => {
    const tasks = [task(F), task(G, { createdAt: "2026-01-02T00:00:00+00:00" }), task(H, { createdAt: "2026-01-03T00:00:00+00:00" })];
    const result = buildAiContext(snapshot(tasks), P, [row(F, { estimatedMinutes: 30 }), row(G, { estimatedMinutes: 90 }), row(H)], NOW);
    expect("context" in result && result.context.tasks.map((task) => task.estimatedMinutes)).toEqual([30, 90, null]);
  });

  describe("the recovery card and recent records", () => {
    const OTHER = "ad444840-9dc0-11d1-b245-5ffdce74fad2";
    const record = (n: number, links: { targetType: string; targetId: string }[], overrides: Record<string, unknown> = {}) => ({
      id: `0000000${n}-0000-4000-8000-000000000000`,
      title: `记录 ${n}`,
      body: `正文 ${n}`,
      recordType: "note",
      weeklyReview: false,
      version: n,
      sourceCaptureId: null,
      updatedAt: `2026-01-0${n}T00:00:00.000Z`,
      links,
      ...overrides,
    });
    const toProject = [{ targetType: "project", targetId: P }];
    const toTask = [{ targetType: "task", targetId: F }];
    const contextRow = {
      projectId: P,
      definitionOfDone: "完",
      blockerText: "😀".repeat(1001),
      reviewDate: "2026-02-01",
      nextActionTaskId: F,
      lastContext: "上次".repeat(500),
      restartHint: "",
      waitingNote: "等",
      updatedAt: "2026-01-04T00:00:00.000Z",
      version: 7,
      nextActionCleared: 0,
    };
    function content(records: unknown[], contexts: unknown[] = [contextRow]): ContentSnapshot {
      const tasks = [
        { id: F, title: "任务", projectId: P, status: "todo", version: 0, sourceCaptureId: null, leaf: 1 },
        { id: G, title: "别处", projectId: OTHER, status: "todo", version: 0, sourceCaptureId: null, leaf: 1 },
      ];
      return { captures: [], records, tasks, contexts, events: [], resolutions: [] };
    }
    const build = (snap: ContentSnapshot) => {
      const result = buildAiContext(snapshot([task(F)]), P, [row(F)], NOW, snap);
      if (!("context" in result)) throw new Error(result.error);
      return result.context;
    };

    it("takes the card with its texts cut to 1,000 code points and the five newest records in scope", () => {
      const records = [
        record(1, toProject),
        record(2, toTask, { title: "题".repeat(121), body: "😀".repeat(501) }),
        record(3, toProject),
        record(4, [...toProject, { targetType: "task", targetId: G }]),
        record(5, toTask),
        record(6, toProject, { title: "题".repeat(120), body: "文".repeat(500) }),
        record(7, []),
        record(8, [{ targetType: "capture", targetId: F }]),
        record(9, toProject),
      ];
      const context = build(content(records));
      expect(context.recovery).toEqual({
        version: 7,
        updatedAt: "2026-01-04T00:00:00.000Z",
        definitionOfDone: "完",
        blockerText: "😀".repeat(1000),
        lastContext: "上次".repeat(500),
        restartHint: "",
        waitingNote: "等",
        reviewDate: "2026-02-01",
        nextActionTaskId: F,
        nextActionCleared: false,
      });
      expect(context.recentRecords.map((item) => item.version)).toEqual([9, 6, 5, 3, 2]);
      expect(context.recentRecords[1]).toEqual({
        id: record(6, []).id,
        version: 6,
        title: "题".repeat(120),
        recordType: "note",
        bodyExcerpt: "文".repeat(500),
        updatedAt: "2026-01-06T00:00:00.000Z",
        truncated: false,
      });
      expect(context.recentRecords[4]).toMatchObject({ title: "题".repeat(120), bodyExcerpt: "😀".repeat(500), truncated: true });
      expect(context.truncated).toBe(true);
    });

    it("leaves out a sixth, older record without marking a cut, and has no card without a context row", () => {
      const records = [1, 2, 3, 4, 5, 6].map((n) => record(n, toProject));
      const context = build(content(records, []));
      expect(context.recovery).toBeNull();
      expect(context.recentRecords.map((item) => item.version)).toEqual([6, 5, 4, 3, 2]);
      expect(context.truncated).toBe(false);
    });

    it("orders records of one time by id and reads a cleared next action", () => {
      const same = { updatedAt: "2026-01-01T00:00:00.000Z" };
      const records = [record(2, toProject, same), record(1, toProject, same)];
      const context = build(content(records, [{ ...contextRow, blockerText: "", nextActionCleared: 1 }]));
      expect(context.recentRecords.map((item) => item.version)).toEqual([1, 2]);
      expect([context.recovery?.nextActionCleared, context.truncated]).toEqual([true, false]);
    });
  });

  it("has no project in a clarify context and takes the device zone without a workspace zone", () => {
    const device = Intl.DateTimeFormat().resolvedOptions().timeZone;
    const result = buildAiContext(snapshot([task(F)], null), null, [], NOW);
    expect(result).toEqual({ context: aiContext({ date: expect.any(String), timeZone: device }) });
  });

  it("refuses a project that is gone, paused or archived", () => {
    for (const project of [{ id: "other" }, { status: "paused" }, { archivedAt: "2026-01-01T00:00:00+00:00" }]) {
      expect(buildAiContext(snapshot([], "UTC", project), P, [], NOW)).toEqual({
        error: "项目已变化、暂停或归档，请重新打开进行中的项目。",
      });
    }
  });
});

describe("the outdated mark", () => {
  const base = aiContext({
    project: { id: P, name: "车库", outcome: "", version: 3, planVersion: 10 },
    tasks: [contextTask(F)],
    source: null,
  });
  it.each<[string, Partial<AiContext>]>([
    ["the project's version", { project: { ...base.project!, version: 4 } }],
    ["the plan version", { project: { ...base.project!, planVersion: 11 } }],
    ["a task added", { tasks: [contextTask(F), contextTask(G)] }],
    ["a task's version", { tasks: [contextTask(F, { version: 1 })] }],
    ["a task gone", { tasks: [] }],
    ["the source's version", { source: { id: G, version: 2, rawText: "x" } }],
    ["the recovery version", { recovery: { version: 1 } }],
    ["a record's version", { recentRecords: [{ id: G, version: 1 }] }],
  ])("is set by %s", (_name, change) => {
    expect(contextOutdated(base, { ...base, ...change })).toBe(true);
  });

  it("is not set by a new date, titles or task order", () => {
    const moved = { ...base, date: "2026-02-01", tasks: [contextTask(F, { title: "新标题" })], project: { ...base.project!, name: "新名" } };
    expect(contextOutdated(base, moved)).toBe(false);
    const two = { ...base, tasks: [contextTask(F), contextTask(G)] };
    expect(contextOutdated(two, { ...two, tasks: [contextTask(G), contextTask(F)] })).toBe(false);
  });
});

const step = (key: string, dependsOn: string[], selected = true, overrides: Partial<PlannerStep> = {}): PlannerStep => ({
  id: `id-${key}`,
  key,
  title: key,
  criteria: "c",
  estimatedMinutes: null,
  dependsOn,
  selected,
  ...overrides,
});

describe("selecting steps", () => {
  const chain = [step("s1", [], false), step("s2", ["s1"], false), step("s3", ["s2"], false), step("s4", [], false)];
  const selected = (steps: PlannerStep[]) => steps.filter((s) => s.selected).map((s) => s.key);

  it("selects every prerequisite of a selected step, transitively", () => {
    expect(selected(withSelection(chain, "id-s3", true))).toEqual(["s1", "s2", "s3"]);
  });

  it("deselects every step left depending on an unselected one", () => {
    const all = chain.map((s) => ({ ...s, selected: true }));
    expect(selected(withSelection(all, "id-s1", false))).toEqual(["s4"]);
    expect(selected(withSelection(all, "id-s3", false))).toEqual(["s1", "s2", "s4"]);
  });
});

describe("building the command", () => {
  const context = aiContext({
    project: { id: P, name: "车库", outcome: "", version: 3, planVersion: 10 },
    tasks: [contextTask(F, { version: 0 })],
  });
  const s1 = step("s1", [], true, { id: "11111111-1111-4111-8111-111111111111", title: "  清点工具 ", criteria: " 工具清单 ", estimatedMinutes: 30 });
  const s2 = step("s2", ["s1"], true, { id: "22222222-2222-4222-8222-222222222222", title: "买收纳箱", criteria: "箱子到货", notes: "两个" });

  function fixture(overrides: Partial<PlannerRecord> = {}, ctx: AiContext = context): PlannerRecord {
    const record = freshPlannerRecord({ mode: "decompose", context: ctx }, () => "33333333-3333-4333-8333-333333333333", "整理车库");
    return {
      ...record,
      request: { id: RUN, mode: "decompose", input: "整理车库", constraints: "", context: { ...ctx, availableMinutes: null } },
      run: { id: RUN, status: "ready", proposal: proposal() },
      tasks: [s1, s2],
      ...overrides,
    };
  }
  const OP = "44444444-4444-4444-8444-444444444444";
  const build = (record: PlannerRecord) => buildPlannerCommand(record, () => OP);

  it("takes the request's context and the selected steps, trimmed, without their selection", () => {
    expect(build(fixture())).toEqual({
      command: {
        operationId: OP,
        runId: RUN,
        input: "整理车库",
        source: null,
        project: { id: P, version: 3, planVersion: 10 },
        newProject: null,
        basisTasks: [{ id: F, version: 0 }],
        tasks: [
          { id: s1.id, key: "s1", title: "清点工具", criteria: "工具清单", estimatedMinutes: 30, dependsOn: [] },
          { id: s2.id, key: "s2", title: "买收纳箱", criteria: "箱子到货", estimatedMinutes: null, dependsOn: ["s1"], notes: "两个" },
        ],
        reward: null,
      },
    });
  });

  it("uses a kept command unchanged", () => {
    const kept = (build(fixture()) as { command: never }).command;
    expect(buildPlannerCommand(fixture({ pendingApply: kept, run: null }), () => "other")).toEqual({ command: kept });
  });

  it("creates the new project under the record's id without a context project, and keeps a reward", () => {
    const inbox = aiContext();
    const result = build(
      fixture(
        { createProject: true, projectName: " 车库整理 ", outcome: " 清爽 ", keepReward: true, rewardTitle: " 奶茶 ", rewardCondition: " 做完 " },
        inbox,
      ),
    );
    expect(result).toMatchObject({
      command: {
        project: null,
        newProject: { id: "33333333-3333-4333-8333-333333333333", name: "车库整理", outcome: "清爽" },
        basisTasks: [],
        reward: { title: "奶茶", condition: "做完" },
      },
    });
    expect("command" in result && "basisRecovery" in result.command).toBe(false);
  });

  it("carries the recovery basis only when the context has a card or records", () => {
    const withCard = { ...context, recovery: { version: 2 }, recentRecords: [{ id: G, version: 5 }] };
    expect(build(fixture({}, withCard))).toMatchObject({ command: { basisRecovery: { version: 2, records: [{ id: G, version: 5 }] } } });
  });

  const noProject = aiContext();
  it.each<[string, Partial<PlannerRecord>, AiContext, string]>([
    ["no ready run", { run: { id: RUN, status: "running" } }, context, "请先生成可采用的步骤。"],
    ["no run at all", { run: null, request: null }, context, "请先生成可采用的步骤。"],
    ["the goal edited", { input: "整理车库 " }, context, "输入已修改，请先重新生成建议。"],
    ["the constraints edited", { constraints: "快" }, context, "输入已修改，请先重新生成建议。"],
    ["the minutes edited", { availableMinutes: 30 }, context, "输入已修改，请先重新生成建议。"],
    ["nothing selected", { tasks: [{ ...s1, selected: false }, { ...s2, selected: false }] }, context, "请至少选择一个步骤。"],
    ["s2 without s1", { tasks: [{ ...s1, selected: false }, s2] }, context, "所选步骤缺少前置步骤，请一并选择。"],
    ["blank criteria", { tasks: [{ ...s1, criteria: "  " }, s2] }, context, "请填写所选步骤的标题和完成标准。"],
    ["blank title", { tasks: [s1, { ...s2, title: "" }] }, context, "请填写所选步骤的标题和完成标准。"],
    ["an estimate of 0", { tasks: [{ ...s1, estimatedMinutes: 0 }, s2] }, context, "预估时长请填写 1—480 分钟，或留空。"],
    ["an estimate of 481", { tasks: [{ ...s1, estimatedMinutes: 481 }, s2] }, context, "预估时长请填写 1—480 分钟，或留空。"],
    ["an estimate of 1.5", { tasks: [{ ...s1, estimatedMinutes: 1.5 }, s2] }, context, "预估时长请填写 1—480 分钟，或留空。"],
    ["a prerequisite without a project", { createProject: false }, noProject, "有前置依赖的步骤需要归属项目，请启用创建项目。"],
    ["a new project without a name", { createProject: true, projectName: " " }, noProject, "请填写项目名称，或取消创建项目。"],
    ["a kept reward without a condition", { keepReward: true, rewardTitle: "奶茶", rewardCondition: "" }, context, "请填写奖励想法与约定条件，或取消保留奖励。"],
  ])("refuses %s", (_name, overrides, ctx, text) => {
    expect(build(fixture(overrides, ctx))).toEqual({ error: text });
  });

  it("checks in order: the first failing rule answers", () => {
    const many = fixture({ input: "改了", tasks: [{ ...s1, selected: false }, { ...s2, selected: false }] });
    expect(build(many)).toEqual({ error: "输入已修改，请先重新生成建议。" });
  });
});

describe("edited steps that a window close asks about", () => {
  const proposed = proposal({
    tasks: [
      { key: "s1", title: "清点工具", criteria: "工具清单", estimatedMinutes: 30, dependsOn: [] },
      { key: "s2", title: "买收纳箱", criteria: "箱子到货", estimatedMinutes: null, dependsOn: ["s1"] },
    ],
  });
  const steps = (proposed as unknown as Proposal).tasks.map((proposedStep, index): PlannerStep => ({ ...proposedStep, id: `id-${index}`, selected: true }));
  const record = (overrides: Partial<PlannerRecord>): PlannerRecord => ({
    ...freshPlannerRecord({ mode: "clarify", context: aiContext({}) }, () => "33333333-3333-4333-8333-333333333333", "整理车库"),
    run: { id: RUN, status: "ready", proposal: proposed },
    tasks: steps,
    ...overrides,
  });

  it.each([
    ["the steps as proposed", {}, false],
    ["a retitled step", { tasks: [{ ...steps[0], title: "清点全部工具" }, steps[1]] }, true],
    ["a deselected step", { tasks: [steps[0], { ...steps[1], selected: false }] }, true],
    ["edited steps already applied", { tasks: [{ ...steps[0], title: "x" }, steps[1]], receipt: {} as PlannerRecord["receipt"] }, false],
    ["no proposal", { run: null, tasks: [] }, false],
  ])("%s: %s", (_, overrides, expected) => {
    expect(holdsEditedSteps(record(overrides as Partial<PlannerRecord>))).toBe(expected);
  });
});
