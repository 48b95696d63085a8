// The habit panel: the record date, the search, the create form and one card per habit with its
// rule and status of the date, its week, the check-in buttons and the rule editor; habits that
// reached their weekly target sit in a folded section. Every text from the core is rendered as text.
import type { SnapshotProject } from "../core/commands";
import type { HabitSnapshot, HabitSnapshotRow } from "./habitsClient";
import { HabitCreateForm } from "./HabitCreateForm";
import { HabitRuleEditor } from "./HabitRuleEditor";
import {
  COLLAPSED_HEADING,
  contextLine,
  EMPTY_TEXT,
  entryLine,
  hasStatus,
  matchesSearch,
  PANEL_HEADING,
  PANEL_NOTE,
  projectLine,
  remainingLine,
  ruleText,
  SEARCH_PLACEHOLDER,
  statusText,
  weekLine,
} from "./model";
import { noteOf, useHabitsPanel, type HabitsModel } from "./useHabitsPanel";
import { WindowedList } from "../lib/windowing";
import "./habits.css";

function HabitCard({ model, row, snapshot }: { model: HabitsModel; row: HabitSnapshotRow; snapshot: HabitSnapshot }) {
  const { state } = model;
  const { habit, entry } = row;
  const context = contextLine(row);
  const project = projectLine(habit.projectId, state.projects as SnapshotProject[]);
  const cannotRecord = state.busy || !row.applicable || state.date > snapshot.today;
  return (
    <article class="habit-card" aria-label={habit.name}>
      <h3>{habit.name}</h3>
      <p class="habit-status">{`${ruleText(row.schedule)} · ${statusText(row)}`}</p>
      {context !== null && <p>{context}</p>}
      {habit.notes !== "" && <p class="habit-notes">{habit.notes}</p>}
      {project !== null && <p>{project}</p>}
      <p>{weekLine(row)}</p>
      <p>{remainingLine(row)}</p>
      {(row.applicable || hasStatus(entry)) && (
        <div class="habit-check">
          <label class="work-field">
            <span class="work-field-caption">本次备注 / 跳过理由</span>
            <input
              aria-label={`${habit.name}备注`}
              value={noteOf(state, row)}
              onInput={(event) => model.setNote(habit.id, event.currentTarget.value)}
            />
          </label>
          <div class="work-dialog-buttons">
            <button type="button" disabled={cannotRecord} onClick={() => void model.record(row, "done")}>
              完成
            </button>
            <button type="button" disabled={cannotRecord} onClick={() => void model.record(row, "skipped")}>
              跳过
            </button>
            <button type="button" disabled={state.busy || !hasStatus(entry)} onClick={() => void model.record(row, null)}>
              撤销记录
            </button>
          </div>
        </div>
      )}
      <HabitRuleEditor
        key={habit.version}
        row={row}
        today={snapshot.today}
        timeZone={snapshot.timeZone}
        busy={state.busy}
        save={model.run}
      />
      {entry !== null && hasStatus(entry) && <p class="habit-entry">{entryLine(entry)}</p>}
    </article>
  );
}

export function HabitsPanel() {
  const model = useHabitsPanel();
  const { state } = model;
  const { snapshot } = state;
  const listed = (snapshot?.habits ?? []).filter((row) => matchesSearch(row, state.search));
  const open = listed.filter((row) => !row.collapsed);
  const collapsed = listed.filter((row) => row.collapsed);
  return (
    <section class="habits-panel" aria-label={PANEL_HEADING}>
      <div class="habits-head">
        <h2>{PANEL_HEADING}</h2>
        <button type="button" disabled={state.busy} onClick={() => model.setCreating(!state.creating)}>
          创建习惯
        </button>
      </div>
      <p class="workspace-description">{PANEL_NOTE}</p>
      <label class="work-field">
        <span class="work-field-caption">记录日期</span>
        <input
          type="date"
          aria-label="记录日期"
          value={state.date}
          onInput={(event) => {
            const value = event.currentTarget.value;
            // An emptied field keeps the previous date.
            if (value === "") event.currentTarget.value = state.date;
            model.setDate(value);
          }}
        />
      </label>
      <label class="work-field">
        <span class="work-field-caption">搜索习惯</span>
        <input
          type="search"
          aria-label="搜索习惯"
          placeholder={SEARCH_PLACEHOLDER}
          value={state.search}
          onInput={(event) => model.setSearch(event.currentTarget.value)}
        />
      </label>
      {state.error !== null && <p role="alert">{state.error}</p>}
      {state.creating && (
        <HabitCreateForm
          startDate={snapshot?.today ?? state.date}
          projects={state.projects}
          busy={state.busy}
          save={model.run}
          onClose={() => model.setCreating(false)}
        />
      )}
      {snapshot !== null && (
        <div class="habit-cards">
          <WindowedList
            tag="div"
            class="habit-card-rows"
            items={open}
            row={(row) => <HabitCard key={row.habit.id} model={model} row={row} snapshot={snapshot} />}
          />
          {collapsed.length > 0 && (
            <details class="habit-collapsed">
              <summary>{COLLAPSED_HEADING}</summary>
              <WindowedList
                tag="div"
                class="habit-card-rows"
                items={collapsed}
                row={(row) => <HabitCard key={row.habit.id} model={model} row={row} snapshot={snapshot} />}
              />
            </details>
          )}
          {listed.length === 0 && <p class="work-note">{EMPTY_TEXT}</p>}
        </div>
      )}
    </section>
  );
}
