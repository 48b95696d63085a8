// The sentences the AI screens show for the codes of the apply and undo commands and for the
// steps of a generation. The service's own codes are in the AI client (core/ai.ts).

export type ApplyCode =
  | "AI_INVALID_COMMAND"
  | "AI_INVALID_DEPENDENCIES"
  | "AI_OPERATION_CHANGED"
  | "AI_ALREADY_APPLIED"
  | "AI_STALE_PROJECT"
  | "AI_STALE_SOURCE"
  | "AI_APPLY_UNCONFIRMED";

/** What the planner shows for each code of `ai_apply`. */
export const APPLY_CODE_TEXTS: Readonly<Record<ApplyCode, string>> = {
  AI_INVALID_COMMAND: "所选内容未通过检查，请检查标题、完成标准与时长后再采用。",
  AI_INVALID_DEPENDENCIES: "步骤依赖未通过检查。请一并选择前置步骤，并将它们归入项目。",
  AI_OPERATION_CHANGED: "本次保存内容与恢复记录不一致，已停止写入。请重新打开面板核对。",
  AI_ALREADY_APPLIED: "这份建议已被采用，请返回项目查看任务。",
  AI_STALE_PROJECT: "项目、任务或恢复资料已更新。请关闭后重新打开项目，再生成建议，避免覆盖新进展。",
  AI_STALE_SOURCE: "原文已更新，请关闭后重新打开这条原文，再生成建议。",
  AI_APPLY_UNCONFIRMED: "保存结果尚未确认。请查询结果或重试同一批采用，草稿已锁定以防重复创建。",
};

/** The codes that end an attempt: the saved command is dropped. */
export const FINAL_APPLY_CODES: ReadonlySet<string> = new Set([
  "AI_INVALID_COMMAND",
  "AI_INVALID_DEPENDENCIES",
  "AI_OPERATION_CHANGED",
  "AI_ALREADY_APPLIED",
  "AI_STALE_PROJECT",
  "AI_STALE_SOURCE",
]);

/** The codes after which the context counts as outdated until the panel is reopened. */
export const STALE_APPLY_CODES: ReadonlySet<string> = new Set(["AI_STALE_PROJECT", "AI_STALE_SOURCE"]);

export const APPLY_SAVE_FAILED_TEXT = "无法保存恢复记录，尚未创建任务。请检查设备存储后重试。";
export const APPLIED_TEXT = "所选步骤已保存。你可以回到项目或收件箱继续安排。";
export const UNDONE_TEXT = "已撤销本次采用，原文已保留。";
export const NO_RECEIPT_YET_TEXT = "尚未找到保存回执。请重试同一批采用；恢复记录与任务编号已保留。";

export const UNDO_SAVE_FAILED_TEXT = "无法保存撤销的恢复记录，尚未执行撤销。";
export const UNDO_CONFLICT_TEXT = "任务已有后续修改、安排或关联内容，已保留这些内容，本次不能直接撤销。";
export const UNDO_UNCONFIRMED_TEXT = "撤销结果尚未确认，请重试原撤销；不会重新创建任务。";

export const GOAL_REQUIRED_TEXT = "先写下你想实现的目标或需要整理的想法。";
export const INPUT_TOO_LONG_TEXT = "原文最多 8,000 个字符，补充条件最多 2,000 个字符。内容没有被截断。";
export const AVAILABLE_MINUTES_TEXT = "本次可用时间请填写 1–1440 分钟，或留空。";
export const REQUEST_TOO_LARGE_TEXT =
  "本次项目资料超过 120,000 字节，请缩小项目范围后重新打开。输入与草稿已保留，尚未发送请求。";
export const GENERATION_SAVE_FAILED_TEXT = "无法保存本次生成的恢复记录，尚未发送请求。请检查设备存储后重试。";
export const POLL_LIMIT_TEXT = "生成结果仍未确认，请主动查询或停止；手动任务管理不受影响。";
export const RUN_NOT_FOUND_TEXT = "未找到仍在运行的生成，输入已保留。";

export const UNREADABLE_ASSISTANT_RECORD_TEXT =
  "保存的个人草稿格式无法读取，原记录未覆盖。请使用原高级助手或保留副本后重新开始。";

/**
 * The planner's sentence for a failed `ai_apply`: the sentence of a known code, else the text as
 * it came (a core text such as the database handle's), else the unconfirmed sentence.
 */
export function applyFailureText(text: string | null): string {
  if (text === null) return APPLY_CODE_TEXTS.AI_APPLY_UNCONFIRMED;
  return (APPLY_CODE_TEXTS as Record<string, string>)[text] ?? text;
}
