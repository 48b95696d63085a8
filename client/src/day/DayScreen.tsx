// The day screen: the capture field, the suggestions, the day list in its three parts of the day
// and the error line. Its state and actions come from `useDayScreen`; this component only draws.
import { useEffect, useMemo, useState } from "preact/hooks";
import { isDesktopShell } from "../core/bridge";
import { dayHabitsView } from "../habits/dayHabitsView";
import { isDone, useDayHabits } from "../habits/useDayHabits";
import type { DayHabit } from "./arrangement";
import { offersFocusTimer, useDayScreen, type DayScreenOwnProps } from "./useDayScreen";
import { DayList } from "./DayList";
import { RowMenu } from "./RowMenu";
import { SuggestionList } from "./SuggestionList";
import "./day.css";

export { COMPLETION_ANIMATION_MS, PLAN_CONFLICT_TEXT, type DayScreenOwnProps } from "./useDayScreen";

export function DayScreen(props: DayScreenOwnProps) {
  // The habits follow the day and the busy state the day screen showed last.
  const [shown, setShown] = useState({ date: props.chosenDate ?? props.today, busy: false });
  const habits = useDayHabits(shown.date, isDesktopShell(), shown.busy);
  const openHabits = useMemo<DayHabit[]>(
    () =>
      habits.rows
        .filter((row) => !isDone(row))
        .map((row) => ({ habitId: row.habit.id, title: row.habit.name, createdAt: row.habit.createdAt, placement: row.placement })),
    [habits.rows],
  );
  const { state, date, isToday, rows, items, suggestions, planSaving, arrangeBlocked, actions } = useDayScreen({
    ...props,
    habits: props.habits ?? openHabits,
  });
  const { data, loading, menu } = state;
  const dayBusy = loading || planSaving || arrangeBlocked;
  useEffect(() => {
    if (shown.date !== date || shown.busy !== dayBusy) setShown({ date, busy: dayBusy });
  }, [date, dayBusy, shown]);
  useEffect(() => dayHabitsView.publish({ date, rows: habits.rows }), [date, habits.rows]);
  useEffect(() => () => dayHabitsView.publish(null), []);

  return (
    <section class="day-screen" aria-label="日程">
      <header class="day-head">
        <h1>{isToday ? "今日" : date}</h1>
      </header>
      <form
        class="day-capture"
        onSubmit={(event) => {
          event.preventDefault();
          actions.capture();
        }}
      >
        <input
          type="text"
          aria-label="添加任务"
          placeholder="添加任务"
          value={state.captureText}
          onInput={(event) => actions.setCaptureText((event.currentTarget as HTMLInputElement).value)}
        />
        {state.captureError !== null ? <p role="alert" class="day-capture-error">{state.captureError}</p> : null}
      </form>
      <SuggestionList
        suggestions={suggestions}
        loadError={data.snapshotError}
        actionError={state.suggestionError}
        buttonText={isToday ? "加入今日" : "加入当天"}
        onAccept={actions.accept}
      />
      {data.prepareError !== null ? <p role="alert" class="day-prepare-error">{data.prepareError}</p> : null}
      {data.listError !== null ? <p role="alert" class="day-list-error">{data.listError}</p> : null}
      {loading && rows.length === 0 && data.listError === null ? <p role="status">正在读取…</p> : null}
      <DayList
        rows={rows}
        items={items}
        animating={state.animating}
        arrangeBlocked={arrangeBlocked}
        onToggle={actions.toggle}
        onStar={actions.toggleStar}
        onEstimate={actions.estimate}
        onMove={actions.move}
        onMenu={actions.openMenu}
        onSelect={actions.selectTask}
        habits={{
          rows: habits.rows,
          disabled: dayBusy || habits.busy || habits.future,
          onToggle: (row) => void habits.toggle(row),
          onSelect: props.onSelectHabit,
        }}
      />
      <div class="day-error-line">
        {state.errorLine !== null ? <p role="alert">{state.errorLine}</p> : null}
        {state.planError !== null ? <p role="alert">{state.planError}</p> : null}
        {habits.error !== null ? <p role="alert">{habits.error}</p> : null}
        {state.planKept ? (
          <div class="day-plan-retry">
            <button type="button" disabled={planSaving} onClick={actions.retryPlan}>
              重试保存排序与星标
            </button>
            <button type="button" disabled={planSaving} onClick={actions.rereadPlan}>
              重新读取
            </button>
          </div>
        ) : null}
      </div>
      {menu !== null ? (
        <RowMenu
          x={menu.x}
          y={menu.y}
          onClose={actions.closeMenu}
          onFocusTimer={offersFocusTimer(menu.row) ? actions.focusTimer : undefined}
          onDelete={actions.deleteTask}
        />
      ) : null}
    </section>
  );
}
