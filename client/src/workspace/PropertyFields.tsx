// The property fields of a task: "优先级", the three times "计划", "真实截止" and "跟进" (each
// unset, a date or a moment), the labels, "等待对象" and "等待说明". The task editor shows them,
// and the task panels show them as their properties block.
import type { ProductivitySnapshot } from "../core/commands";
import { TIME_FIELDS, type PropertyDraft, type TimeDraft, type TimeField, type TimeKind } from "./editor";

export const NO_LABELS_TEXT = "可在“时区与标签”中创建可复用标签。";
export const PRIORITIES = [1, 2, 3, 4] as const;

const TIME_KINDS: readonly { key: TimeKind; title: string }[] = [
  { key: "none", title: "未设置" },
  { key: "date", title: "日期" },
  { key: "instant", title: "确定时刻" },
];

export interface PropertyFieldsProps {
  draft: PropertyDraft;
  work: ProductivitySnapshot;
  disabled: boolean;
  onEdit(change: Partial<PropertyDraft>): void;
  onTime(field: TimeField, change: Partial<TimeDraft>): void;
  onLabel(id: string, on: boolean): void;
  /** Text fields report on every keystroke unless this is set; then only when they lose focus. */
  commitTextOnBlur?: boolean;
}

function TimeInput({ label, value, disabled, onChange }: {
  label: string;
  value: TimeDraft;
  disabled: boolean;
  onChange(change: Partial<TimeDraft>): void;
}) {
  return (
    <div class="work-time-field" role="group" aria-label={label}>
      <span class="work-field-caption">{label}</span>
      <select
        aria-label={`${label}方式`}
        value={value.kind}
        disabled={disabled}
        onChange={(event) => onChange({ kind: event.currentTarget.value as TimeKind })}
      >
        {TIME_KINDS.map((kind) => (
          <option key={kind.key} value={kind.key}>
            {kind.title}
          </option>
        ))}
      </select>
      {value.kind === "date" ? (
        <input
          type="date"
          aria-label={`${label}日期`}
          value={value.date}
          disabled={disabled}
          onChange={(event) => onChange({ date: event.currentTarget.value })}
        />
      ) : null}
      {value.kind === "instant" ? (
        <input
          type="datetime-local"
          aria-label={`${label}时刻`}
          value={value.local}
          disabled={disabled}
          onChange={(event) => onChange({ local: event.currentTarget.value })}
        />
      ) : null}
    </div>
  );
}

export function PropertyFields(props: PropertyFieldsProps) {
  const { draft, disabled } = props;
  const labels = (props.work.labels as { id: string; name: string }[] | undefined) ?? [];
  const textHandlers = (key: "waitingFor" | "waitingNote") =>
    props.commitTextOnBlur
      ? { onChange: (event: Event) => props.onEdit({ [key]: (event.currentTarget as HTMLInputElement).value }) }
      : { onInput: (event: Event) => props.onEdit({ [key]: (event.currentTarget as HTMLInputElement).value }) };
  return (
    <div class="work-properties">
      <label class="work-field">
        <span class="work-field-caption">优先级</span>
        <select
          aria-label="优先级"
          value={String(draft.priority)}
          disabled={disabled}
          onChange={(event) => props.onEdit({ priority: Number(event.currentTarget.value) })}
        >
          {PRIORITIES.map((priority) => (
            <option key={priority} value={String(priority)}>
              P{priority}
            </option>
          ))}
        </select>
      </label>
      {TIME_FIELDS.map(({ key, label }) => (
        <TimeInput key={key} label={label} value={draft[key]} disabled={disabled} onChange={(change) => props.onTime(key, change)} />
      ))}
      {labels.length === 0 ? (
        <p class="work-no-labels">{NO_LABELS_TEXT}</p>
      ) : (
        <fieldset class="work-labels" disabled={disabled}>
          <legend>标签</legend>
          {labels.map((label) => (
            <label key={label.id}>
              <input
                type="checkbox"
                checked={draft.labels.includes(label.id)}
                onChange={(event) => props.onLabel(label.id, event.currentTarget.checked)}
              />
              {label.name}
            </label>
          ))}
        </fieldset>
      )}
      <label class="work-field">
        <span class="work-field-caption">等待对象</span>
        <input type="text" aria-label="等待对象" value={draft.waitingFor} disabled={disabled} {...textHandlers("waitingFor")} />
      </label>
      <label class="work-field">
        <span class="work-field-caption">等待说明</span>
        <textarea aria-label="等待说明" value={draft.waitingNote} disabled={disabled} {...textHandlers("waitingNote")} />
      </label>
    </div>
  );
}
