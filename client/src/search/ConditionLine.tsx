// One condition of a condition group: its field, its operator and, when the operator takes one,
// its value. A value the choices no longer hold stays selected as a deleted reference.
import { Picker } from "../lib/Picker";
import { valueOf } from "../workspace/tabFields";
import {
  defaultCondition,
  FIELD_NAMES,
  OPERATOR_NAMES,
  operatorsFor,
  takesValue,
  valueInput,
  withOperator,
  type NamedRef,
  type ViewCondition,
} from "./model";

export const DELETED_REFERENCE_TEXT = "已删除引用：";

export interface ConditionLineProps {
  /** Both counted from 1, for the field's accessible name. */
  groupNumber: number;
  conditionNumber: number;
  condition: ViewCondition;
  catalog: { projects: NamedRef[]; labels: NamedRef[] };
  disabled: boolean;
  onChange(condition: ViewCondition): void;
  onRemove(): void;
}

function ValueField({ condition, catalog, disabled, onChange }: Omit<ConditionLineProps, "groupNumber" | "conditionNumber" | "onRemove">) {
  const input = valueInput(condition.field, catalog);
  const set = (value: string) => onChange({ ...condition, value });
  if (input.kind === "number") {
    return (
      <input type="number" aria-label="条件值" min={1} max={1440} value={condition.value} disabled={disabled} onInput={(event) => set(valueOf(event))} />
    );
  }
  if (input.kind === "date") {
    return <input type="date" aria-label="条件值" value={condition.value} disabled={disabled} onInput={(event) => set(valueOf(event))} />;
  }
  const known = condition.value === "" || input.choices.some((choice) => choice.value === condition.value);
  if (condition.field === "project") {
    // Every project of the workspace: a picker of the matches of what is typed.
    const items = input.choices.map((choice) => ({ value: choice.value, label: choice.name }));
    if (!known) items.push({ value: condition.value, label: DELETED_REFERENCE_TEXT + condition.value });
    return <Picker label="条件值" items={items} value={condition.value} emptyLabel="请选择" disabled={disabled} onChoose={set} />;
  }
  return (
    <select aria-label="条件值" value={condition.value} disabled={disabled} onChange={(event) => set(valueOf(event))}>
      <option value="">请选择</option>
      {input.choices.map((choice) => (
        <option key={choice.value} value={choice.value}>
          {choice.name}
        </option>
      ))}
      {!known && <option value={condition.value}>{DELETED_REFERENCE_TEXT + condition.value}</option>}
    </select>
  );
}

export function ConditionLine(props: ConditionLineProps) {
  const { condition, disabled, onChange } = props;
  return (
    <div class="search-condition">
      <select
        aria-label={`条件 ${props.groupNumber}-${props.conditionNumber} 字段`}
        value={condition.field}
        disabled={disabled}
        onChange={(event) => onChange(defaultCondition(valueOf(event)))}
      >
        {Object.entries(FIELD_NAMES).map(([field, name]) => (
          <option key={field} value={field}>
            {name}
          </option>
        ))}
      </select>
      <select aria-label="比较方式" value={condition.op} disabled={disabled} onChange={(event) => onChange(withOperator(condition, valueOf(event)))}>
        {operatorsFor(condition.field).map((op) => (
          <option key={op} value={op}>
            {OPERATOR_NAMES[op]}
          </option>
        ))}
      </select>
      {takesValue(condition.op) && <ValueField condition={condition} catalog={props.catalog} disabled={disabled} onChange={onChange} />}
      <button type="button" disabled={disabled} onClick={props.onRemove}>
        移除条件
      </button>
    </div>
  );
}
