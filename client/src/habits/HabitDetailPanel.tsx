// The read-only detail of a habit selected in the day list, beside the list: its state on the
// shown day, its rule and its practice texts. Every text from the core is rendered as text.
import { useEffect, useLayoutEffect, useState } from "preact/hooks";
import type { SnapshotProject } from "../core/commands";
import type { PanelProps } from "../frame/screens";
import { PERIOD_LABELS } from "../day/DayList";
import { isDayPeriod } from "../core/planning";
import { dayHabitsView } from "./dayHabitsView";
import { readProjects, type HabitSnapshotRow } from "./habitsClient";
import { isDone } from "./useDayHabits";
import "./habits.css";

const WEEKDAY_NAMES = ["", "周一", "周二", "周三", "周四", "周五", "周六", "周日"];

/** While one of these is open, Escape belongs to it. */
const ESCAPE_OWNERS = ".date-picker-popover, .task-action-popover, dialog[open]";

/** The listed days as names, or null when the stored list does not read as ISO weekdays. */
function weekdayNames(text: string): string | null {
  try {
    const days: unknown = JSON.parse(text);
    if (!Array.isArray(days) || days.length === 0) return null;
    if (!days.every((day) => Number.isInteger(day) && day >= 1 && day <= 7)) return null;
    return days.map((day: number) => WEEKDAY_NAMES[day]).join("、");
  } catch {
    return null;
  }
}

export function repeatText(row: HabitSnapshotRow): string {
  const rule = row.schedule;
  if (rule === null) return "每天";
  if (rule.intervalDays > 1) return `每 ${rule.intervalDays} 天`;
  if (rule.frequency === "weekly") return `每周 ${rule.weeklyTarget} 次`;
  if (rule.frequency === "weekdays") return weekdayNames(rule.weekdays) ?? "指定星期";
  return "每天";
}

function projectText(projectId: string | null, projects: SnapshotProject[] | null): string {
  if (projectId === null) return "";
  if (projects === null) return "读取中…";
  return projects.find((project) => project.id === projectId)?.name ?? "项目已不可用";
}

export function HabitDetailPanel({ id, onClose }: PanelProps) {
  const view = dayHabitsView.use();
  const row = view?.rows.find((r) => r.habit.id === id) ?? null;
  const [projects, setProjects] = useState<SnapshotProject[] | null>(null);

  useEffect(() => {
    let alive = true;
    readProjects().then(
      (list) => alive && setProjects(list),
      () => alive && setProjects([]),
    );
    return () => void (alive = false);
  }, []);

  // Installed as the panel is drawn, so an Escape pressed the moment it shows still closes it.
  useLayoutEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.isComposing || event.defaultPrevented) return;
      if (document.querySelector(ESCAPE_OWNERS) !== null) return;
      event.preventDefault();
      onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  const period = row !== null && isDayPeriod(row.placement.dayPeriod) ? PERIOD_LABELS[row.placement.dayPeriod] : "";
  const fields: [string, string][] =
    row === null || view === null
      ? []
      : [
          ["日期与时段", period === "" ? view.date : `${view.date} · ${period}`],
          ["重复频率", repeatText(row)],
          ["触发情境", row.habit.triggerContext],
          ["正常版本", row.habit.normalVersion],
          ["最低版本", row.habit.minimumVersion],
          ["本次备注", row.entry?.note ?? ""],
          ["关联项目", projectText(row.habit.projectId, projects)],
        ];

  return (
    <aside class="habit-detail" aria-label="习惯详情">
      <header class="habit-detail-head">
        <span class="habit-pill">习惯</span>
        <span class="habit-pill">只读</span>
        <button type="button" class="habit-detail-close" aria-label="关闭习惯详情" title="收起详情" onClick={onClose}>
          ×
        </button>
      </header>
      {row !== null && (
        <>
          <h2>{row.habit.name}</h2>
          <p class="habit-detail-state">{isDone(row) ? "已完成" : "待完成"}</p>
          {row.habit.notes !== "" && <p class="habit-notes">{row.habit.notes}</p>}
          <dl class="habit-detail-fields">
            {fields
              .filter(([, value]) => value !== "")
              .map(([label, value]) => (
                <div key={label}>
                  <dt>{label}</dt>
                  <dd>{value}</dd>
                </div>
              ))}
          </dl>
        </>
      )}
    </aside>
  );
}
