// The action assistant's "decompose" command: built from its recovery record (a ready
// "decompose" run for a project, the unchanged goal, the kept steps as flat tasks), compared
// with the kept command before it is applied, and the check that a receipt belongs to it.
import type { AiApplyCommand, AiApplyReceipt, AiTask } from "../../core/ai";
import { cutText } from "../context";
import type { AssistantRecord, AssistantStep } from "../recovery";

export const VIEW_ONLY_TEXT = "此建议仅供查看，不能创建任务。";
export const GOAL_CHANGED_TEXT = "目标已修改，请重新生成后再确认。";
export const NOTHING_KEPT_TEXT = "请至少保留一项任务。";
export const READ_BOUND_TEXT = "当前项目超过100项安全读取边界，请手动管理或拆分项目。原草稿及回执仍可核对。";
export const APPLY_BOUND_TEXT = "当前项目超过100项安全采用边界，请手动管理或拆分项目；原草稿保留。";
export const PREVIEW_MISMATCH_TEXT = "原采用命令与预览不匹配，记录已保留但不执行写入。";
export const SCOPE_CHANGED_TEXT = "账号或工作空间已变化，原采用标识保留；请返回原作用域核对。";
export const RECEIPT_MISMATCH_TEXT = "采用回执与原预览不匹配，记录保留但不会继续写入。";
export const CREATED_TEXT = "已创建任务，正式任务按原方式同步。";
export const UNDONE_BEFORE_TEXT = "此批任务此前已撤销，保留原回执。";
export const UNCONFIRMED_SUFFIX = "。采用结果未确认，请核对并重试同一次采用。";

/** The most live tasks a project may have for the assistant to read or apply to it. */
export const MAX_PROJECT_TASKS = 100;

const DEFAULT_CRITERIA = "完成所述行动";
/** The most characters the core takes for a task's completion criteria. */
const MAX_CRITERIA = 1000;

function commandTask(step: AssistantStep): AiTask {
  const task: AiTask = {
    id: step.id,
    key: step.key,
    title: step.title.trim(),
    // Notes may run to 4,000 characters: the criteria keep their first 1,000.
    criteria: cutText(step.notes.trim(), MAX_CRITERIA).text || DEFAULT_CRITERIA,
    estimatedMinutes: null,
    dependsOn: [],
  };
  if (step.deadline) task.deadline = step.deadline;
  return task;
}

/** The command of the record's kept steps, or the sentence that refuses it. */
export function buildAssistantCommand(record: AssistantRecord, newId: () => string): { command: AiApplyCommand } | { error: string } {
  const { request, run } = record;
  const project = request?.context.project ?? null;
  if (record.mode !== "decompose" || !request || request.mode !== "decompose" || !run || run.status !== "ready" || !run.proposal || !project) {
    return { error: VIEW_ONLY_TEXT };
  }
  if (record.input !== request.input) return { error: GOAL_CHANGED_TEXT };
  const kept = record.tasks.filter((step) => step.selected);
  if (kept.length === 0) return { error: NOTHING_KEPT_TEXT };
  return {
    command: {
      operationId: newId(),
      runId: run.id,
      input: request.input,
      source: null,
      project: { id: project.id, version: project.version, planVersion: project.planVersion },
      newProject: null,
      basisTasks: request.context.tasks.map((task) => ({ id: task.id, version: task.version })),
      tasks: kept.map(commandTask),
      reward: null,
    },
  };
}

/** JSON with the keys of every object sorted, at every depth. */
export function sortedJson(value: unknown): string {
  return JSON.stringify(value, (_key, member: unknown) => {
    if (member === null || typeof member !== "object" || Array.isArray(member)) return member;
    const record = member as Record<string, unknown>;
    return Object.fromEntries(Object.keys(record).sort().map((key) => [key, record[key]]));
  });
}

/** Whether two commands carry the same content, their operation ids aside. */
export function sameCommand(kept: AiApplyCommand, fresh: AiApplyCommand): boolean {
  const { operationId: _kept, ...keptContent } = kept;
  const { operationId: _fresh, ...freshContent } = fresh;
  return sortedJson(keptContent) === sortedJson(freshContent);
}

/** A receipt belongs to the command: its operation id, its project and its task ids in order. */
export function receiptMatches(receipt: AiApplyReceipt, command: AiApplyCommand): boolean {
  const projectId = command.project?.id ?? command.newProject?.id ?? null;
  const taskIds = command.tasks.map((task) => task.id);
  return (
    receipt.operationId === command.operationId &&
    (receipt.projectId ?? null) === projectId &&
    receipt.taskIds.length === taskIds.length &&
    receipt.taskIds.every((id, index) => id === taskIds[index])
  );
}
