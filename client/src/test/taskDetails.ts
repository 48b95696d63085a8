// Task details records for the tests: every key of the core's answer, with overrides.
import type { TaskDetailsRow } from "../core/generated/commandTypes";

export function detailsRecord(over: Partial<TaskDetailsRow> = {}): TaskDetailsRow {
  return {
    taskId: "3f0c8a52-1c1e-4d7e-9a51-0b1f2b6f7c01",
    title: "买菜",
    notes: "",
    completionCriteria: "",
    important: false,
    deadline: null,
    deadlineTimeZone: null,
    estimatedMinutes: null,
    version: 3,
    status: "todo",
    projectId: null,
    ...over,
  };
}
