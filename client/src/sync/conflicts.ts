// What the sync detail dialog makes of the core's entity conflicts: the entity cards, the
// hand-merged list, the request that settles a conflict, and how an answer is read.
import { invokeCommand, type CommandArgs, type CommandResult } from "../core/commands";
import type { Entity } from "../core/generated/commandTypes";
import { isPlainObject, memberText } from "../lib/json";
import { shownDateTime } from "../lib/shownTime";

export type EntityConflict = CommandResult<"lan_entity_conflicts">[number];

/** The argument object of one resolution; kept whole as the pending request until it succeeds. */
export type ResolveRequest = CommandArgs["lan_entity_resolve"];

export type Decision = "local" | "remote" | "merge";

export const MERGE_INVALID_TEXT = "合并内容不是有效 JSON 对象列表，请检查后重试。";

export const CONFIRM_TEXTS: Readonly<Record<Decision, string>> = {
  remote: "采用服务端这一批关联内容？本机版本会保存在同步历史。",
  local: "将选择的内容作为这一批关联对象的新版本上传？双方旧版本会保存在同步历史。",
  merge: "将选择的内容作为这一批关联对象的新版本上传？双方旧版本会保存在同步历史。",
};

const KIND_LABELS: ReadonlyMap<string, string> = new Map([
  ["task", "任务"],
  ["project", "项目"],
  ["section", "分区"],
  ["plan", "每日安排"],
  ["capture", "收件箱"],
  ["record", "记录"],
  ["habit", "习惯"],
  ["habit_check", "习惯记录"],
  ["recurrence", "重复规则"],
  ["review", "回顾"],
  ["view", "保存视图"],
  ["settings", "设置"],
  ["strategy", "策略"],
  ["decision", "决策"],
  ["focus", "专注"],
  ["desktop_row", "关联数据"],
]);

/** A kind's label; a kind without one is shown by its name. */
export function kindLabel(kind: string): string {
  return KIND_LABELS.get(kind) ?? kind;
}

export interface EntityCardView {
  heading: string;
  versionLine: string;
  /** `data` as JSON with two-space indentation. */
  dataText: string;
}

export function prettyJson(value: unknown): string {
  return JSON.stringify(value ?? null, null, 2);
}

export function entityCard(entity: Entity): EntityCardView {
  const data = isPlainObject(entity.data) ? entity.data : {};
  const name = memberText(data, "title") ?? memberText(data, "rawText") ?? entity.id;
  const deleted = entity.deleted ? " · 已删除" : "";
  return {
    heading: `${kindLabel(entity.kind)} · ${name}`,
    versionLine: `版本 ${entity.version}${deleted} · ${shownDateTime(entity.updatedAt)}`,
    dataText: prettyJson(entity.data),
  };
}

function isConflict(value: unknown): value is EntityConflict {
  return (
    isPlainObject(value) &&
    typeof value.operationId === "string" &&
    typeof value.token === "string" &&
    Array.isArray(value.local) &&
    Array.isArray(value.remote)
  );
}

/** The entries of a conflict list that are shaped as conflicts, in list order. */
export function conflictsOf(list: readonly unknown[]): EntityConflict[] {
  return list.filter(isConflict);
}

/** A merge text as the list to send: any JSON array, its elements left to the core to check. */
export function parseMerged(text: string): unknown[] | null {
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

export async function sendResolution(request: ResolveRequest): Promise<void> {
  await invokeCommand("lan_entity_resolve", request);
}

/** The conflict list read again after an answer; null when the read fails. */
export async function rereadConflicts(): Promise<unknown[] | null> {
  try {
    const list = await invokeCommand("lan_entity_conflicts", {});
    return Array.isArray(list) ? list : null;
  } catch {
    return null;
  }
}
