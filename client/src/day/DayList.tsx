// The day list: its rows grouped into the three parts of the day in arrangement order, each with
// a completion toggle, a focus star and an estimate. Open rows move by drag and by arrow keys.
import { useEffect, useRef, useState } from "preact/hooks";
import { compareArranged, isArrangeable, rowItem, type ArrangedItem, type Move } from "./arrangement";
import { DAY_PERIODS, isDayPeriod, type DayPeriod, type PlanItemView } from "../core/planning";
import type { HabitSnapshotRow } from "../core/generated/commandTypes";
import { HabitDayRow } from "../habits/HabitDayRow";

export const PERIOD_LABELS: Record<DayPeriod, string> = {
  morning: "上午",
  afternoon: "下午",
  evening: "晚上",
};

const ARROW_MOVES: Record<string, Move["kind"]> = {
  ArrowUp: "up",
  ArrowDown: "down",
  ArrowLeft: "left",
  ArrowRight: "right",
};

export interface DayListProps {
  rows: PlanItemView[];
  /** The arranged items with the placements of moves not yet read back. */
  items: ArrangedItem[];
  animating: ReadonlySet<string>;
  arrangeBlocked: boolean;
  onToggle(row: PlanItemView): void;
  onStar(row: PlanItemView): void;
  onEstimate(row: PlanItemView, minutes: number | null): void;
  onMove(move: Move): void;
  onMenu(row: PlanItemView, x: number, y: number): void;
  /** Opens the row's task in the editor beside the list. */
  onSelect(row: PlanItemView): void;
  /** The day's habits: open ones are placed through `items`, done ones sit in the folded section. */
  habits?: DayListHabits;
}

export interface DayListHabits {
  rows: readonly HabitSnapshotRow[];
  /** The toggles wait while the day is busy or lies in the future. */
  disabled: boolean;
  onToggle(row: HabitSnapshotRow): void;
  onSelect(habitId: string): void;
}

/** The rows and open habits of each part of the day, in the order of the arrangement. */
export function groupItems(rows: readonly PlanItemView[], items: readonly ArrangedItem[]): Record<DayPeriod, ArrangedItem[]> {
  const placed = new Map(items.map((item) => [item.key, item]));
  const groups: Record<DayPeriod, ArrangedItem[]> = { morning: [], afternoon: [], evening: [] };
  const add = (item: ArrangedItem) => groups[isDayPeriod(item.period) ? item.period : "morning"].push(item);
  for (const row of rows) add({ ...(placed.get(row.planId) ?? rowItem(row)), row });
  for (const item of items) if (item.habit !== null) add(item);
  for (const period of DAY_PERIODS) groups[period].sort(compareArranged);
  return groups;
}

/** The round completion toggle of a day row, also worn by the rows of the lists drawn like it. */
export function CompletionToggle(props: { title: string; completed: boolean; disabled?: boolean; tabIndex?: number; onToggle(): void }) {
  return (
    <button
      type="button"
      class="day-toggle"
      role="checkbox"
      aria-checked={props.completed ? "true" : "false"}
      aria-label={`完成：${props.title}`}
      tabIndex={props.tabIndex}
      disabled={props.disabled}
      onClick={props.onToggle}
    />
  );
}

function EstimateField({ row, disabled, onSave }: { row: PlanItemView; disabled: boolean; onSave(minutes: number | null): void }) {
  const stored = row.estimatedMinutes == null ? "" : String(row.estimatedMinutes);
  const [text, setText] = useState(stored);
  useEffect(() => setText(stored), [stored]);
  const commit = () => {
    const trimmed = text.trim();
    if (trimmed === stored) return;
    onSave(trimmed === "" ? null : Number(trimmed));
  };
  return (
    <input
      class="day-estimate"
      type="text"
      inputMode="numeric"
      aria-label={`预计投入（分钟）：${row.title}`}
      placeholder="待估"
      value={text}
      disabled={disabled}
      onInput={(event) => setText((event.currentTarget as HTMLInputElement).value)}
      onBlur={commit}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          commit();
        }
      }}
    />
  );
}

export function DayList(props: DayListProps) {
  const dragKey = useRef<string | null>(null);
  const groups = groupItems(props.rows, props.items);
  const habitRows = new Map((props.habits?.rows ?? []).map((row) => [row.habit.id, row]));
  const doneHabits = (props.habits?.rows ?? []).filter((row) => row.entry?.status === "done");

  /** Drag and arrow-key moves of one arranged item. */
  const moveProps = (key: string, movable: boolean) => ({
    draggable: movable,
    onDragStart: (event: DragEvent) => {
      dragKey.current = key;
      event.dataTransfer?.setData("text/plain", key);
    },
    onDragEnd: () => {
      dragKey.current = null;
    },
    onDragOver: (event: DragEvent) => {
      if (dragKey.current !== null && arranged.has(key)) event.preventDefault();
    },
    onDrop: (event: DragEvent) => dropOnRow(event, key),
    onKeyDown: (event: KeyboardEvent) => {
      const kind = ARROW_MOVES[event.key];
      if (kind === undefined || event.target !== event.currentTarget || !movable) return;
      event.preventDefault();
      props.onMove({ kind, key } as Move);
    },
  });
  const arranged = new Set(props.items.map((item) => item.key));

  const dropOnRow = (event: DragEvent, key: string) => {
    const moving = dragKey.current;
    if (moving === null || !arranged.has(key)) return;
    event.preventDefault();
    event.stopPropagation();
    dragKey.current = null;
    const box = (event.currentTarget as HTMLElement).getBoundingClientRect();
    const after = event.clientY > box.top + box.height / 2;
    props.onMove({ kind: after ? "after" : "before", key: moving, targetKey: key });
  };

  return (
    <div class="day-list">
      {DAY_PERIODS.map((period) => (
        <section
          key={period}
          class="day-period"
          aria-label={PERIOD_LABELS[period]}
          data-period={period}
          onDragOver={(event) => {
            if (dragKey.current !== null) event.preventDefault();
          }}
          onDrop={(event) => {
            const moving = dragKey.current;
            if (moving === null) return;
            event.preventDefault();
            dragKey.current = null;
            props.onMove({ kind: "into", key: moving, period });
          }}
        >
          <h2>{PERIOD_LABELS[period]}</h2>
          <ul class="day-rows">
            {groups[period].map((item) => {
              const habitRow = item.habit !== null ? habitRows.get(item.habit.habitId) : undefined;
              if (habitRow !== undefined && props.habits !== undefined) {
                const { disabled, onToggle, onSelect } = props.habits;
                return (
                  <HabitDayRow
                    key={item.key}
                    row={habitRow}
                    disabled={disabled}
                    itemProps={{ tabIndex: 0, ...moveProps(item.key, !props.arrangeBlocked) }}
                    onToggle={onToggle}
                    onSelect={onSelect}
                  />
                );
              }
              const row = item.row;
              if (row === null) return null;
              const open = isArrangeable(row);
              const movable = open && !props.arrangeBlocked;
              const completed = row.status === "completed";
              const classes = ["day-row", completed ? "is-completed" : "", props.animating.has(row.planId) ? "is-celebrating" : ""];
              return (
                <li
                  key={row.planId}
                  class={classes.filter(Boolean).join(" ")}
                  data-key={row.planId}
                  data-status={row.status}
                  tabIndex={open ? 0 : -1}
                  {...moveProps(row.planId, movable)}
                  onContextMenu={(event) => {
                    event.preventDefault();
                    props.onMenu(row, event.clientX, event.clientY);
                  }}
                >
                  <CompletionToggle title={row.title} completed={completed} onToggle={() => props.onToggle(row)} />
                  <button type="button" class="day-row-title" onClick={() => props.onSelect(row)}>
                    {row.title}
                  </button>
                  <button
                    type="button"
                    class="day-star"
                    aria-pressed={row.isFocus ? "true" : "false"}
                    aria-label={`当日重点：${row.title}`}
                    disabled={!movable}
                    onClick={() => props.onStar(row)}
                  >
                    {row.isFocus ? "★" : "☆"}
                  </button>
                  <EstimateField row={row} disabled={!movable} onSave={(minutes) => props.onEstimate(row, minutes)} />
                </li>
              );
            })}
          </ul>
        </section>
      ))}
      {doneHabits.length > 0 && props.habits !== undefined ? (
        <details class="day-done" open>
          <summary>{`已完成 · ${doneHabits.length}`}</summary>
          <ul class="day-rows">
            {doneHabits.map((row) => (
              <HabitDayRow
                key={row.habit.id}
                row={row}
                disabled={props.habits!.disabled}
                onToggle={props.habits!.onToggle}
                onSelect={props.habits!.onSelect}
              />
            ))}
          </ul>
        </details>
      ) : null}
    </div>
  );
}
