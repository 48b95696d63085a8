// The tabs of the workspace view and the texts around them.
import type { DayTab } from "../frame/screens";

export type WorkspaceTab = DayTab;

export interface TabEntry {
  key: WorkspaceTab;
  title: string;
}

/** Every tab of the view, in the order the tab strip shows them. */
export const WORKSPACE_TABS: readonly TabEntry[] = [
  { key: "today", title: "今日与近期" },
  { key: "all", title: "全部任务" },
  { key: "projects", title: "项目与分区" },
  { key: "settings", title: "时区与标签" },
  { key: "repeat", title: "重复任务" },
  { key: "habits", title: "习惯" },
  { key: "trash", title: "回收站" },
  { key: "search", title: "搜索与筛选" },
  { key: "review", title: "项目回顾" },
  { key: "notes", title: "策略与专注" },
];

export function tabTitle(tab: WorkspaceTab): string {
  return WORKSPACE_TABS.find((entry) => entry.key === tab)?.title ?? tab;
}

export const VIEW_DESCRIPTION = "聚焦重要的事，让每一步更清晰。";
/** Shown in place of the workspace zone while the workspace has none. */
export const ZONE_UNSET_TEXT = "待确认";

/** The time switcher of the "today and upcoming" tab. */
export type TimeMode = "today" | "upcoming";
export const TIME_MODES: readonly { key: TimeMode; title: string }[] = [
  { key: "today", title: "今日" },
  { key: "upcoming", title: "近期" },
];
