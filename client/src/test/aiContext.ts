// Small builders of AI contexts and proposals for the tests of the AI screens.
import type { AiContext, AiContextTask } from "../ai/types";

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
