// Day rows for the tests: every key of the core's answer, with overrides.
import type { PlanItemView } from "../core/planning";

export function row(over: Partial<PlanItemView> = {}): PlanItemView {
  return {
    statusReason: "",
    projectStatus: null,
    important: false,
    deadline: null,
    taskId: "t1",
    planId: "p1",
    title: "买菜",
    executionDate: "2026-01-06",
    createdAt: "2026-01-05T08:00:00.000Z",
    projectId: null,
    status: "todo",
    version: 0,
    activeCompletionId: null,
    completionDate: null,
    source: "temporary",
    isFocus: false,
    focusRank: 0,
    dayPeriod: "morning",
    dayRank: 0,
    estimatedMinutes: null,
    ...over,
  };
}
