// A habit among the day's tasks: its completion toggle, a drag handle while it is open, its name
// (which opens the read-only detail beside the list) and the tag "习惯".
import type { JSX } from "preact";
import { HABIT_KEY_PREFIX } from "../day/arrangement";
import type { HabitSnapshotRow } from "./habitsClient";
import { isDone } from "./useDayHabits";

export interface HabitDayRowProps {
  row: HabitSnapshotRow;
  /** The day view is busy or the day lies in the future. */
  disabled: boolean;
  /** What makes the row movable in the list: drag and arrow-key handlers and attributes. */
  itemProps?: JSX.HTMLAttributes<HTMLLIElement>;
  onToggle(row: HabitSnapshotRow): void;
  onSelect(habitId: string): void;
}

export function HabitDayRow({ row, disabled, itemProps, onToggle, onSelect }: HabitDayRowProps) {
  const done = isDone(row);
  const { name } = row.habit;
  return (
    <li class={done ? "day-row habit-day-row is-completed" : "day-row habit-day-row"} data-key={HABIT_KEY_PREFIX + row.habit.id} {...(done ? {} : itemProps)}>
      {!done && (
        <span class="habit-drag" aria-label={`拖动排序：${name}`} title="拖动排序；方向键调整顺序与时段">
          ⋮⋮
        </span>
      )}
      <button
        type="button"
        class="day-toggle"
        aria-pressed={done ? "true" : "false"}
        aria-label={`${done ? "撤销完成" : "完成习惯"}：${name}`}
        disabled={disabled}
        onClick={() => onToggle(row)}
      />
      <button type="button" class="day-row-title" onClick={() => onSelect(row.habit.id)}>
        {name}
      </button>
      <span class="habit-tag">习惯</span>
    </li>
  );
}
