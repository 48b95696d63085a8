// Small builders of AI contexts and proposals for the tests of the AI screens.
import type { AiContext, AiContextTask } from "../ai/types";
import type { SnapshotTask } from "../core/commands";
import type { ProjectTaskRow } from "../core/generated/commandTypes";
import type { FakeShell } from "./fakeShell";

export const PROJECT_ID = "7d444840-9dc0-11d1-b245-5ffdce74fad2";

export function contextTask(id: string, overrides: Partial<AiContextTask> = {}): AiContextTask {
  return {
    id,
    title: "任务 " + id.slice(0, 4),
    status: "todo",
    version: 0,
    parentId: null,
    dependencies: [],
    estimatedMinutes: null,
    plannedStart: null,
    executionDate: null,
    ...overrides,
  };
}

/** A context on 2026-01-05 with no project, tasks, source, recovery card or records. */
export function aiContext(overrides: Partial<AiContext> = {}): AiContext {
  return {
    date: "2026-01-05",
    timeZone: "Asia/Shanghai",
    project: null,
    tasks: [],
    source: null,
    recovery: null,
    recentRecords: [],
    truncated: false,
    ...overrides,
  };
}

/** A valid proposal with two steps, s2 depending on s1. */
export function proposal(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    summary: "先整理桌面",
    projectName: "",
    outcome: "",
    assumptions: [],
    question: null,
    nextAction: "",
    tasks: [
      { key: "s1", title: "清空桌面", criteria: "桌面上没有杂物", estimatedMinutes: 20, dependsOn: [] },
      { key: "s2", title: "分类文件", criteria: "文件各归其位", estimatedMinutes: null, dependsOn: ["s1"] },
    ],
    reward: null,
    suggestedTaskId: null,
    ...overrides,
  };
}

/** A task of the workspace snapshot in project `projectId`, open and unplanned. */
export function snapshotTask(id: string, projectId: string | null, overrides: Partial<SnapshotTask> = {}): SnapshotTask {
  return {
    id,
    title: "任务",
    projectId,
    parentId: null,
    status: "todo",
    rawStatus: "todo",
    version: 0,
    plan: null,
    deadline: null,
    followUp: null,
    priority: null,
    important: false,
    createdAt: "2026-01-01T00:00:00+00:00",
    ...overrides,
  };
}

/** A row of `project_tasks` with no schedule, predecessors, plan day or estimate. */
export function projectTaskRow(taskId: string, overrides: Partial<ProjectTaskRow> = {}): ProjectTaskRow {
  return {
    taskId,
    title: "任务",
    version: 0,
    createdAt: "2026-01-01T00:00:00+00:00",
    status: "todo",
    statusReason: "",
    plannedStart: null,
    plannedEnd: null,
    dependencies: [],
    parentTaskId: null,
    taskRank: 0,
    hasSummaryPlan: false,
    important: false,
    executionDate: null,
    completionDate: null,
    estimatedMinutes: null,
    ...overrides,
  };
}

/**
 * Answers the AI gateway by request: `generate` for a new run, `cancel` for a cancel, and one
 * of `polls` per poll in turn (the last repeats).
 */
export function serveGateway(shell: FakeShell, generate: unknown, polls: unknown[] = [], cancel?: unknown): void {
  const queue = [...polls];
  shell.always("ai_gateway_request", (args) => {
    const request = args.request as { method: string; path: string };
    if (request.path === "/v1/ai/runs") return generate;
    if (request.path.endsWith("/cancel")) return cancel;
    return queue.length > 1 ? queue.shift() : queue[0];
  });
}
