// The form fields the settings and projects tabs share: a captioned text or number input, a
// captioned choice between a new entry and the existing ones, and a check box.
export function valueOf(event: Event): string {
  return (event.currentTarget as HTMLInputElement).value;
}

export function TextField({ caption, value, disabled, type = "text", onInput }: {
  caption: string;
  value: string | number;
  disabled: boolean;
  type?: "text" | "number";
  onInput(text: string): void;
}) {
  return (
    <label class="work-field">
      <span class="work-field-caption">{caption}</span>
      <input
        type={type}
        aria-label={caption}
        min={type === "number" ? 0 : undefined}
        step={type === "number" ? 1 : undefined}
        value={value}
        disabled={disabled}
        onInput={(event) => onInput(valueOf(event))}
      />
    </label>
  );
}

/** A choice of "" (the new entry, named `newText`) or one of the rows. */
export function EntryChoice({ caption, newText, value, rows, disabled, onChoose }: {
  caption: string;
  newText: string;
  value: string;
  rows: readonly { id: string; name: string }[];
  disabled: boolean;
  onChoose(id: string): void;
}) {
  return (
    <label class="work-field">
      <span class="work-field-caption">{caption}</span>
      <select aria-label={caption} value={value} disabled={disabled} onChange={(event) => onChoose(valueOf(event))}>
        <option value="">{newText}</option>
        {rows.map((row) => (
          <option key={row.id} value={row.id}>
            {row.name}
          </option>
        ))}
      </select>
    </label>
  );
}

export function CheckField({ caption, checked, disabled, onChange }: {
  caption: string;
  checked: boolean;
  disabled: boolean;
  onChange(checked: boolean): void;
}) {
  return (
    <label class="work-check">
      <input
        type="checkbox"
        checked={checked}
        disabled={disabled}
        onChange={(event) => onChange((event.currentTarget as HTMLInputElement).checked)}
      />
      {caption}
    </label>
  );
}
