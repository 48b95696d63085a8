// The recurring-task screens' fixed texts and the pure rules behind them: the card lines, the
// weekday choice, the rule in force on a date, the effect lines of an edit preview, the project
// choice and the lines of the zone-change preview.
import type { SnapshotProject } from "../core/commands";
import type { EditAction, RecurrenceEditEffect, RuleView, TemplateEntry } from "./recurrenceClient";

export const PANEL_HEADING = "重复任务";
export const PANEL_DESCRIPTION =
  "固定日历规则只生成独立的顶层任务和计划日期，不自动设置期限。补齐包含离线遗漏和未来30天；完成某一次不移动后续日期。";
export const INTERVAL_NOTE = "选择星期时按指定星期执行；不选择则按每隔天数。";
export const EXPAND_TEXT = "补齐下一批（最多100项）";
export const EXPAND_BATCH = 100;
export const INDEPENDENT_TEXT = "独立任务";
export const NO_EFFECTS_TEXT = "没有已生成的受影响任务。";
export const INVALID_ZONE_TEXT = "请输入有效 IANA 时区";
export const ZONE_PREVIEW_INTRO =
  "以下启用模板从明日起使用新时区。已生成实例的原定日期、身份和历史完成记录不变；尚未展开的日期按新时区解释。";
export const MIN_INTERVAL = 1;
export const MAX_INTERVAL = 3650;

/** The labels of the weekday boxes, for the ISO numbers 1 to 7. */
export const WEEKDAYS: readonly { day: number; label: string }[] = [
  { day: 1, label: "周一" },
  { day: 2, label: "周二" },
  { day: 3, label: "周三" },
  { day: 4, label: "周四" },
  { day: 5, label: "周五" },
  { day: 6, label: "周六" },
  { day: 7, label: "周日" },
];

/** Ticking appends the day at the end of the list; unticking removes it. */
export function toggleWeekday(weekdays: readonly number[], day: number, on: boolean): number[] {
  const rest = weekdays.filter((d) => d !== day);
  return on ? [...rest, day] : rest;
}

export function stateLine(entry: TemplateEntry): string {
  const { template } = entry;
  return `${template.enabled ? "启用" : "已停止"} · ${template.timeZone} · 从 ${template.startDate} 开始`;
}

export function progressLine(entry: TemplateEntry): string {
  const mark = entry.template.expandedThrough ?? "尚未展开";
  return `已检查至 ${mark}；到 ${entry.through} 尚余 ${entry.remaining} 项`;
}

export function stopText(title: string): string {
  return `停止“${title}”后不再生成新任务。已生成的任务、历史与未来发生项全部保留；请在近期页面逐项处理未来任务，再结束项目。`;
}

/** The projects a template may belong to: not archived, not completed or cancelled. */
export function activeProjects(projects: readonly SnapshotProject[]): SnapshotProject[] {
  const closed = ["completed", "cancelled", "archived"];
  return projects.filter((p) => (p.archivedAt ?? null) === null && !closed.includes(p.status));
}

/** The rule in force on `date`: the last version that is not after it, else the first. */
export function ruleOn(rules: readonly RuleView[], date: string): RuleView | null {
  let found: RuleView | null = null;
  for (const rule of rules) if (rule.effectiveDate <= date) found = rule;
  return found ?? rules[0] ?? null;
}

export function latestEffectiveDate(rules: readonly RuleView[]): string {
  return rules.length === 0 ? "" : rules[rules.length - 1].effectiveDate;
}

export function zoneChangeLine(from: string, to: string): string {
  return `时区 ${from} → ${to}。已有发生键和完成记录不变；日期型实例仍显示原日期。下次补齐按新规则生成缺少的日期。`;
}

export function effectLine(effect: RecurrenceEditEffect, action: EditAction): string {
  const head = `${effect.occurrenceKey} · ${effect.title} → `;
  switch (effect.effect) {
    case "preserveHistory":
      return `${head}保留完成历史`;
    case "preserveOverride":
      return `${head}保留手动例外`;
    case "update":
      return `${head}标题改为 ${action.title}，恢复原定计划日期；保留进行状态（已取消项恢复待办）`;
    default:
      return `${head}取消此未来任务`;
  }
}

export function zoneTemplateSummary(entry: TemplateEntry, zone: string): string {
  return `${entry.template.title}：${entry.template.timeZone} → ${zone}（${entry.futureTasks.length} 个已生成未来实例保持原日期）`;
}
