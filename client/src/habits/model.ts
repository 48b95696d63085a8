// The habit screens' fixed texts and the pure rules behind them: the card lines, the search,
// the rule history, the effective date of a rule change and its preview.
import { parseWeekdays } from "../recurrence/recurrenceClient";
import type { HabitEntryRecord, HabitRuleRecord, HabitSnapshotRow, RuleAction } from "./habitsClient";

export const PANEL_HEADING = "习惯";
export const PANEL_NOTE = "每周从周一开始。未记录不会变成逾期待办；每周次数由你选择执行日期。";
export const SEARCH_PLACEHOLDER = "名称、说明或实践版本";
export const EMPTY_TEXT = "暂无匹配习惯，可以创建一个小实践。";
export const COLLAPSED_HEADING = "本周已达标（仍可记录额外完成）";
export const INDEPENDENT_TEXT = "独立习惯";
export const DAY_SAVE_FAILED_TEXT = "习惯暂未保存，请再次勾选重试。";
/** What the habit list and the day's habit rows show for a version conflict. */
export const HABIT_LIST_CONFLICT_TEXT = "记录已改变，已刷新；请检查后重试。";
export const HABIT_ROW_CONFLICT_TEXT = "习惯记录已更新，请检查后重试。";

export type Frequency = "daily" | "weekdays" | "weekly";
export const FREQUENCIES: readonly { value: Frequency; label: string }[] = [
  { value: "daily", label: "每日" },
  { value: "weekdays", label: "指定星期" },
  { value: "weekly", label: "每周 N 次" },
];

export const weekdaysOf = (rule: HabitRuleRecord): number[] => parseWeekdays(rule.weekdays);

/** The rule without its interval: what the history and the preview show. */
export function frequencyText(frequency: string, weeklyTarget: number, weekdays: readonly number[]): string {
  if (frequency === "weekly") return `每周 ${weeklyTarget} 次`;
  if (frequency === "daily") return "每日";
  return `星期 ${weekdays.join("、")}`;
}

/** The rule of the date on a card; an interval above one day comes first. */
export function ruleText(rule: HabitRuleRecord | null): string {
  if (rule === null) return "该日尚未开始";
  if (rule.intervalDays > 1) return `每 ${rule.intervalDays} 天`;
  return frequencyText(rule.frequency, rule.weeklyTarget, weekdaysOf(rule));
}

export function statusText(row: HabitSnapshotRow): string {
  if (row.applicable) {
    if (row.entry?.status === "done") return "已完成";
    if (row.entry?.status === "skipped") return "已跳过";
    return "未记录";
  }
  return row.schedule?.paused ? "已暂停" : "该日不适用";
}

export function contextLine(row: HabitSnapshotRow): string | null {
  const { triggerContext, normalVersion, minimumVersion } = row.habit;
  if (triggerContext === "" && normalVersion === "" && minimumVersion === "") return null;
  const shown = (value: string) => (value === "" ? "—" : value);
  return `触发：${shown(triggerContext)}；正常版本：${shown(normalVersion)}；最低版本：${shown(minimumVersion)}`;
}

export function projectLine(projectId: string | null, projects: readonly { id: string; name: string }[]): string | null {
  if (projectId === null) return null;
  const name = projects.find((project) => project.id === projectId)?.name ?? "项目引用";
  return `关联项目：${name}（仅提供上下文）`;
}

export function weekLine(row: HabitSnapshotRow): string {
  const { week } = row;
  const line = `${week.from} ～ ${week.until}：${week.done}/${week.target}，跳过 ${week.skipped} 天 · ${week.state}`;
  return week.incomplete ? `${line} · 不完整周，不作完整周达标评价` : line;
}

export function remainingLine(row: HabitSnapshotRow): string {
  const dates = row.week.remainingDates;
  return `剩余可用日期 ${dates.length} 天：${dates.length === 0 ? "无" : dates.join("、")}`;
}

export const hasStatus = (entry: HabitEntryRecord | null): boolean => entry !== null && entry.status !== null;

export function entryLine(entry: HabitEntryRecord): string {
  return `原日期 ${entry.localDate} · ${entry.timezone} · 规则版本 ${entry.scheduleVersion + 1}`;
}

/** A habit is listed when its texts, joined by blanks, hold the search ignoring case. */
export function matchesSearch(row: HabitSnapshotRow, search: string): boolean {
  const { name, notes, triggerContext, normalVersion, minimumVersion } = row.habit;
  const haystack = [name, notes, triggerContext, normalVersion, minimumVersion].join(" ").toLowerCase();
  return haystack.includes(search.toLowerCase());
}

/** The version with the highest number, or null. */
export function latestRule(rules: readonly HabitRuleRecord[]): HabitRuleRecord | null {
  return rules.reduce<HabitRuleRecord | null>((best, rule) => (best === null || rule.version > best.version ? rule : best), null);
}

export function historyLines(rules: readonly HabitRuleRecord[]): string[] {
  return [...rules]
    .sort((a, b) => a.version - b.version)
    .map((rule) => {
      const until = rule.effectiveUntil === null ? "以后" : `${rule.effectiveUntil}（不含）`;
      const what = rule.paused ? "暂停" : frequencyText(rule.frequency, rule.weeklyTarget, weekdaysOf(rule));
      return `版本 ${rule.version + 1}：${rule.effectiveFrom} 至 ${until} · ${what}`;
    });
}

export type EffectiveChoice = "tomorrow" | "nextWeek";

/** "次日" is the day after today; "下周一" always the next Monday after today. */
export function effectiveDate(today: string, choice: EffectiveChoice): string {
  const noon = new Date(`${today}T12:00:00Z`);
  const weekday = noon.getUTCDay();
  const days = choice === "tomorrow" ? 1 : (8 - weekday) % 7 || 7;
  noon.setUTCDate(noon.getUTCDate() + days);
  return noon.toISOString().slice(0, 10);
}

export function previewText(action: RuleAction): string {
  const what = action.paused
    ? "暂停，不产生执行要求"
    : frequencyText(action.frequency, action.weeklyTarget, action.weekdays);
  return `${action.timeZone} 的 ${action.effectiveFrom} 起：${what}。原规则保留至生效日前一天；历史记录及其时区保持原样。跨规则或暂停的周标记为不完整周。`;
}
