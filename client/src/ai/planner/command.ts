// Building the planner's apply command from its recovery record: the checks, in their order,
// and the command made of the request's context and the selected steps. A command the record
// already keeps is used unchanged, so a retry sends the same operation id.
import type { AiApplyCommand, AiTask } from "../../core/ai";
import type { PlannerRecord, PlannerStep } from "../recovery";

export const NO_READY_RUN_TEXT = "请先生成可采用的步骤。";
export const INPUT_CHANGED_TEXT = "输入已修改，请先重新生成建议。";
export const NOTHING_SELECTED_TEXT = "请至少选择一个步骤。";
export const MISSING_PREREQUISITE_TEXT = "所选步骤缺少前置步骤，请一并选择。";
export const TITLE_CRITERIA_TEXT = "请填写所选步骤的标题和完成标准。";
export const ESTIMATE_TEXT = "预估时长请填写 1—480 分钟，或留空。";
export const NEEDS_PROJECT_TEXT = "有前置依赖的步骤需要归属项目，请启用创建项目。";
export const PROJECT_NAME_TEXT = "请填写项目名称，或取消创建项目。";
export const REWARD_TEXT = "请填写奖励想法与约定条件，或取消保留奖励。";

export type CommandResult = { command: AiApplyCommand } | { error: string };

function estimateValid(minutes: number | null): boolean {
  return minutes === null || (Number.isInteger(minutes) && minutes >= 1 && minutes <= 480);
}

/** The first refusal of the record's state, or null. */
function refusal(record: PlannerRecord): string | null {
  const { request, run } = record;
  if (!request || !run || run.status !== "ready" || !run.proposal) return NO_READY_RUN_TEXT;
  if (
    record.input !== request.input ||
    record.constraints !== request.constraints ||
    record.availableMinutes !== (request.context.availableMinutes ?? null)
  ) {
    return INPUT_CHANGED_TEXT;
  }
  const selected = record.tasks.filter((step) => step.selected);
  if (selected.length === 0) return NOTHING_SELECTED_TEXT;
  const selectedKeys = new Set(selected.map((step) => step.key));
  if (selected.some((step) => step.dependsOn.some((key) => !selectedKeys.has(key)))) return MISSING_PREREQUISITE_TEXT;
  if (selected.some((step) => step.title.trim() === "" || step.criteria.trim() === "")) return TITLE_CRITERIA_TEXT;
  if (!selected.every((step) => estimateValid(step.estimatedMinutes))) return ESTIMATE_TEXT;
  if (request.context.project === null) {
    const hasPrerequisites = selected.some((step) => step.dependsOn.length > 0);
    if (hasPrerequisites && !record.createProject) return NEEDS_PROJECT_TEXT;
    if (record.createProject && record.projectName.trim() === "") return PROJECT_NAME_TEXT;
  }
  if (record.keepReward && (record.rewardTitle.trim() === "" || record.rewardCondition.trim() === "")) return REWARD_TEXT;
  return null;
}

/** A selected step as the command carries it: no `selected`, title and criteria trimmed. */
function commandTask(step: PlannerStep): AiTask {
  const task: AiTask = {
    id: step.id,
    key: step.key,
    title: step.title.trim(),
    criteria: step.criteria.trim(),
    estimatedMinutes: step.estimatedMinutes,
    dependsOn: [...step.dependsOn],
  };
  if (step.notes !== undefined) task.notes = step.notes;
  if (step.deadline !== undefined) task.deadline = step.deadline;
  return task;
}

/** The command to apply, or the sentence that refuses it. */
export function buildPlannerCommand(record: PlannerRecord, newId: () => string): CommandResult {
  if (record.pendingApply) return { command: record.pendingApply };
  const refused = refusal(record);
  if (refused) return { error: refused };
  const request = record.request!;
  const context = request.context;
  const command: AiApplyCommand = {
    operationId: newId(),
    runId: record.run!.id,
    input: request.input,
    source: context.source,
    project: context.project
      ? { id: context.project.id, version: context.project.version, planVersion: context.project.planVersion }
      : null,
    newProject:
      context.project === null && record.createProject
        ? { id: record.newProjectId, name: record.projectName.trim(), outcome: record.outcome.trim() }
        : null,
    basisTasks: context.tasks.map((task) => ({ id: task.id, version: task.version })),
    tasks: record.tasks.filter((step) => step.selected).map(commandTask),
    reward: record.keepReward ? { title: record.rewardTitle.trim(), condition: record.rewardCondition.trim() } : null,
  };
  if (context.recovery !== null || context.recentRecords.length > 0) {
    command.basisRecovery = {
      version: context.recovery?.version ?? null,
      records: context.recentRecords.map((item) => ({ id: item.id, version: item.version })),
    };
  }
  return { command };
}
