// The frequency choice that the create form and the rule editor share: the three frequencies,
// the weekday boxes for "weekdays" and the weekly target for "weekly".
import { toggleWeekday } from "../recurrence/model";
import { FREQUENCIES, type Frequency } from "./model";

export interface FrequencyValue {
  frequency: Frequency;
  weekdays: number[];
  weeklyTarget: number;
}

export interface FrequencyFieldsProps extends FrequencyValue {
  /** The caption of each weekday box, for the ISO numbers 1 to 7. */
  dayLabel(day: number): string;
  /** The caption of the weekday group, if it has one. */
  daysCaption?: string;
  targetLabel: string;
  onChange(change: Partial<FrequencyValue>): void;
}

const DAYS = [1, 2, 3, 4, 5, 6, 7];

export function FrequencyFields(props: FrequencyFieldsProps) {
  const { frequency, weekdays, weeklyTarget, onChange } = props;
  return (
    <>
      <label class="work-field">
        <span class="work-field-caption">频率</span>
        <select
          aria-label="频率"
          value={frequency}
          onChange={(event) => onChange({ frequency: event.currentTarget.value as Frequency })}
        >
          {FREQUENCIES.map(({ value, label }) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </label>
      {frequency === "weekdays" && (
        <div class="habit-weekdays" role="group" aria-label={props.daysCaption ?? "星期"}>
          {props.daysCaption !== undefined && <span class="work-field-caption">{props.daysCaption}</span>}
          {DAYS.map((day) => (
            <label key={day}>
              <input
                type="checkbox"
                aria-label={props.dayLabel(day)}
                checked={weekdays.includes(day)}
                onChange={(event) => onChange({ weekdays: toggleWeekday(weekdays, day, event.currentTarget.checked) })}
              />
              {props.dayLabel(day)}
            </label>
          ))}
        </div>
      )}
      {frequency === "weekly" && (
        <label class="work-field">
          <span class="work-field-caption">{props.targetLabel}</span>
          <input
            type="number"
            aria-label={props.targetLabel}
            required
            min={1}
            max={7}
            step={1}
            value={String(weeklyTarget)}
            onInput={(event) => {
              const value = event.currentTarget.valueAsNumber;
              // A field being cleared keeps the last number until a new one is typed.
              if (Number.isFinite(value)) onChange({ weeklyTarget: Math.trunc(value) });
            }}
          />
        </label>
      )}
    </>
  );
}
