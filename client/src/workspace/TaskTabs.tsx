// The task tabs of the workspace view: "今日与近期" (the day content, or the seven days after
// today) and "全部任务" (every live task).
import { useEffect, useRef, useState } from "preact/hooks";
import { DayScreen } from "../day/DayScreen";
import { dayLabel } from "../tasks/labels";
import type { WorkspaceTabProps } from "./tabScreens";
import { TaskRows } from "./TaskRows";
import { upcomingDays } from "./taskFacts";
import { TIME_MODES, type TimeMode } from "./tabs";

export const ADD_TASK_TEXT = "添加任务";
export const MANAGE_REPEAT_TEXT = "管理重复规则与补齐实例";
export const REPEAT_NOTE = "重复任务可在规则页预览并按批次补齐。";

function rowsProps(props: WorkspaceTabProps) {
  return {
    work: props.work!,
    zone: props.zone,
    disabled: props.busy,
    onOpen: (taskId: string) => props.openEditor({ kind: "task", taskId }),
    onStatus: props.chooseStatus,
  };
}

function Upcoming(props: WorkspaceTabProps) {
  if (props.work === null) return null;
  const days = upcomingDays(props.work, props.today, props.zone);
  return (
    <section class="work-upcoming" aria-label="近期">
      {days.map((day) => (
        <section class="work-day" key={day.date} aria-label={day.date}>
          <header class="work-day-head">
            <h3>{dayLabel(day.date)}</h3>
            <button
              type="button"
              disabled={props.busy}
              onClick={() => props.openEditor({ kind: "new", plan: day.date })}
            >
              {ADD_TASK_TEXT}
            </button>
          </header>
          <TaskRows {...rowsProps(props)} tasks={day.tasks} label={day.date} />
        </section>
      ))}
      <div class="work-repeat-link">
        <button type="button" onClick={() => props.openTab("repeat")}>
          {MANAGE_REPEAT_TEXT}
        </button>
        <p>{REPEAT_NOTE}</p>
      </div>
    </section>
  );
}

export function TodayTab(props: WorkspaceTabProps) {
  const [mode, setMode] = useState<TimeMode>("today");
  const { host } = props;
  // Showing a day from the navigation shows the day content again.
  const shownDay = `${host.searchCounter}:${host.chosenDate ?? ""}`;
  const lastShownDay = useRef(shownDay);
  useEffect(() => {
    if (lastShownDay.current === shownDay) return;
    lastShownDay.current = shownDay;
    setMode("today");
  }, [shownDay]);
  const onUpcoming = props.onUpcoming;
  useEffect(() => {
    onUpcoming?.(mode === "upcoming");
    return () => onUpcoming?.(false);
  }, [mode, onUpcoming]);
  return (
    <div class="work-today">
      <div class="work-time-switch" role="group" aria-label="时间">
        {TIME_MODES.map((entry) => (
          <button
            key={entry.key}
            type="button"
            aria-pressed={mode === entry.key}
            onClick={() => setMode(entry.key)}
          >
            {entry.title}
          </button>
        ))}
      </div>
      {mode === "today" ? <DayScreen {...host} /> : <Upcoming {...props} />}
    </div>
  );
}

export function AllTasksTab(props: WorkspaceTabProps) {
  return (
    <section class="work-all" aria-label="全部任务">
      <div class="work-all-head">
        <button type="button" disabled={props.busy} onClick={() => props.openEditor({ kind: "new", plan: null })}>
          {ADD_TASK_TEXT}
        </button>
      </div>
      {props.work !== null ? <TaskRows {...rowsProps(props)} tasks={props.work.tasks} label="全部任务" /> : null}
    </section>
  );
}
