// The fields that the create form and the rule editor share: a captioned text field, the
// interval in days, its note and the seven weekday boxes.
import type { SnapshotProject } from "../core/commands";
import { activeProjects, INTERVAL_NOTE, MAX_INTERVAL, MIN_INTERVAL, toggleWeekday, WEEKDAYS } from "./model";

/** A captioned text or date field whose accessible name is its caption. */
export function Field({ label, type = "text", value, onValue }: { label: string; type?: "text" | "date"; value: string; onValue(value: string): void }) {
  return (
    <label class="work-field">
      <span class="work-field-caption">{label}</span>
      <input type={type} aria-label={label} value={value} onInput={(event) => onValue(event.currentTarget.value)} />
    </label>
  );
}

/** A captioned choice of no project (`none`, value "") or one of the open projects. */
export function ProjectChoice(props: { label: string; none: string; projects: readonly SnapshotProject[]; value: string; onValue(value: string): void }) {
  return (
    <label class="work-field">
      <span class="work-field-caption">{props.label}</span>
      <select aria-label={props.label} value={props.value} onChange={(event) => props.onValue(event.currentTarget.value)}>
        <option value="">{props.none}</option>
        {activeProjects(props.projects).map((project) => (
          <option key={project.id} value={project.id}>
            {project.name}
          </option>
        ))}
      </select>
    </label>
  );
}

export interface RuleFieldsProps {
  intervalDays: number;
  weekdays: number[];
  onChange(change: { intervalDays?: number; weekdays?: number[] }): void;
}

export function RuleFields({ intervalDays, weekdays, onChange }: RuleFieldsProps) {
  return (
    <>
      <label class="work-field">
        <span class="work-field-caption">每隔天数</span>
        <input
          type="number"
          aria-label="每隔天数"
          min={MIN_INTERVAL}
          max={MAX_INTERVAL}
          step={1}
          value={String(intervalDays)}
          onInput={(event) => {
            const value = event.currentTarget.valueAsNumber;
            // A field being cleared keeps the last number until a new one is typed.
            if (Number.isFinite(value)) onChange({ intervalDays: Math.trunc(value) });
          }}
        />
      </label>
      <p class="work-note">{INTERVAL_NOTE}</p>
      <div class="recurrence-weekdays" role="group" aria-label="执行星期">
        {WEEKDAYS.map(({ day, label }) => (
          <label key={day}>
            <input
              type="checkbox"
              aria-label={label}
              checked={weekdays.includes(day)}
              onChange={(event) => onChange({ weekdays: toggleWeekday(weekdays, day, event.currentTarget.checked) })}
            />
            {label}
          </label>
        ))}
      </div>
    </>
  );
}
