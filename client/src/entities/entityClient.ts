// The client of the strategy and focus page: the mirrored entities read with the snapshot, the
// edit request, and what the page makes of an entity (its card, its form texts, a new record).
import { invokeCommand, type CommandArgs } from "../core/commands";
import type { Entity } from "../core/generated/commandTypes";
import { isoInstant } from "../core/planning";
import { isPlainObject, memberText } from "../lib/json";

export type { Entity };

/** The argument object of one save; kept whole as the pending request until it succeeds. */
export type EditRequest = CommandArgs["lan_entity_edit"];

export type ListedKind = "strategy" | "decision" | "focus";
export type CreatableKind = Exclude<ListedKind, "focus">;

export const KIND_LABELS: Record<ListedKind, string> = {
  strategy: "策略",
  decision: "决策",
  focus: "专注记录",
};

/** The kinds the page can start a new record of, in the order of their buttons. */
export const CREATABLE_KINDS: readonly CreatableKind[] = ["strategy", "decision"];

const TEMPLATE_LABELS: Record<CreatableKind, readonly string[]> = {
  strategy: ["问题：", "指导方针：", "一致行动：", "明确不做：", "调整或停止条件："],
  decision: ["事实：", "解释：", "替代解释：", "预期：", "检查日期：", "实际结果：", "更新："],
};

/** A kind's starting body: its labels separated by one empty line, without a final line break. */
export function templateOf(kind: CreatableKind): string {
  return TEMPLATE_LABELS[kind].join("\n\n");
}

export const BLANK_RECORD_TEXT = "请填写标题或正文";

/**
 * The page's own refusal of a record before it is sent, or null: a strategy or decision is stored
 * as a record, which needs a title or a body that is not all blank.
 */
export function checkRecord(entity: Entity): string | null {
  if (!(CREATABLE_KINDS as readonly string[]).includes(entity.kind)) return null;
  const { title, body } = formTextsOf(entity);
  return title.trim() === "" && body.trim() === "" ? BLANK_RECORD_TEXT : null;
}

function isListedKind(kind: string): kind is ListedKind {
  return Object.prototype.hasOwnProperty.call(KIND_LABELS, kind);
}

/** The snapshot's entities that are shaped as entities; anything else from the core is skipped. */
function entitiesOf(answer: unknown): Entity[] {
  if (!Array.isArray(answer)) return [];
  return answer.filter(
    (value): value is Entity =>
      isPlainObject(value) && typeof value.id === "string" && typeof value.kind === "string",
  );
}

export async function readEntities(): Promise<Entity[]> {
  return entitiesOf(await invokeCommand("lan_entity_snapshot", {}));
}

export async function sendEdit(request: EditRequest): Promise<void> {
  await invokeCommand("lan_entity_edit", request);
}

/** The entities the page lists: live strategies, decisions and focus records, in the snapshot's order. */
export function listedEntities(entities: readonly Entity[]): Entity[] {
  return entities.filter((entity) => entity.deleted !== true && isListedKind(entity.kind));
}

function dataOf(entity: Entity): Record<string, unknown> {
  return isPlainObject(entity.data) ? entity.data : {};
}

export interface EntityCard {
  title: string;
  /** The kind's label, with the minutes for a focus record. */
  line: string;
  body: string;
}

function minutesOf(data: Record<string, unknown>): number {
  const seconds = data.durationSeconds;
  return typeof seconds === "number" && Number.isFinite(seconds) ? Math.round(seconds / 60) : 0;
}

export function cardOf(entity: Entity): EntityCard {
  const data = dataOf(entity);
  const label = isListedKind(entity.kind) ? KIND_LABELS[entity.kind] : entity.kind;
  return {
    title: memberText(data, "title") ?? label,
    line: entity.kind === "focus" ? `${label} · ${minutesOf(data)} 分钟` : label,
    body: memberText(data, "body") ?? memberText(data, "notes") ?? "",
  };
}

export interface FormTexts {
  title: string;
  body: string;
}

/** What the form shows of a record: its title, and its body, else its notes. */
export function formTextsOf(entity: Entity): FormTexts {
  const data = dataOf(entity);
  return {
    title: memberText(data, "title") ?? "",
    body: memberText(data, "body") ?? memberText(data, "notes") ?? "",
  };
}

/** The record with one typed text put into its data; every other member stays as it was. */
export function withText(entity: Entity, member: keyof FormTexts, text: string): Entity {
  return { ...entity, data: { ...dataOf(entity), [member]: text } };
}

/** A new record of `kind`, created at `nowMs`, with the kind's template as its body. */
export function newEntity(kind: CreatableKind, id: string, nowMs: number): Entity {
  const at = isoInstant(nowMs);
  return {
    id,
    kind,
    version: 1,
    data: { title: "", body: templateOf(kind) },
    deleted: false,
    createdAt: at,
    updatedAt: at,
  };
}
