// A choice among many items (every task or project of the workspace): a text field that lists
// the items whose label holds what is typed, at most PICKER_LIMIT at a time, so that the page
// holds a few options however large the workspace is. Every item stays choosable by typing part
// of its label; the value handed to onChoose is the item's own. The list opens on a click, on
// typing or on an arrow key; the arrows move through the listed options, Enter chooses, Escape
// closes and restores the field.
import { useId, useMemo, useRef, useState } from "preact/hooks";
import "./picker.css";

export const PICKER_LIMIT = 50;
// The room the list needs beneath the field (its greatest height and the focus dock's); with less
// the list opens above the field.
const LIST_ROOM = 320;

export interface PickerItem {
  value: string;
  label: string;
}

export interface PickerProps {
  /** The field's accessible name. */
  label: string;
  items: readonly PickerItem[];
  /** The chosen value; "" for none. */
  value: string;
  /** The label of the "" choice, listed first; without it there is no empty choice. */
  emptyLabel?: string;
  disabled?: boolean;
  class?: string;
  title?: string;
  onChoose(value: string): void;
}

/** The items whose label holds `query` (ignoring case), in order, at most `limit`, and how many matched. */
export function matchingItems(items: readonly PickerItem[], query: string, limit = PICKER_LIMIT) {
  const needle = query.trim().toLowerCase();
  const shown: PickerItem[] = [];
  let count = 0;
  for (const item of items) {
    if (needle !== "" && !item.label.toLowerCase().includes(needle)) continue;
    count += 1;
    if (shown.length < limit) shown.push(item);
  }
  return { shown, count };
}

function labelOf(items: readonly PickerItem[], value: string): string {
  if (value === "") return "";
  return items.find((item) => item.value === value)?.label ?? "";
}

export function Picker(props: PickerProps) {
  const { items, value, emptyLabel } = props;
  const id = useId();
  const listId = `${id}-list`;
  const [query, setQuery] = useState<string | null>(null); // null: not editing, the field shows the choice
  const [active, setActive] = useState(0);
  const list = useRef<HTMLUListElement>(null);
  const field = useRef<HTMLInputElement>(null);
  const [above, setAbove] = useState(false);
  const open = query !== null && !props.disabled;
  const chosenLabel = useMemo(() => labelOf(items, value), [items, value]);
  const { shown, count } = useMemo(() => matchingItems(items, query ?? ""), [items, query]);
  const options: PickerItem[] = useMemo(() => {
    const empty = emptyLabel !== undefined && (query ?? "").trim() === "" ? [{ value: "", label: emptyLabel }] : [];
    return [...empty, ...shown];
  }, [shown, emptyLabel, query]);
  const activeIndex = Math.min(active, options.length - 1);

  const close = () => {
    setQuery(null);
    setActive(0);
  };
  const place = () => {
    const bottom = field.current?.getBoundingClientRect().bottom ?? 0;
    setAbove(window.innerHeight - bottom < LIST_ROOM && bottom > LIST_ROOM);
  };
  const begin = () => {
    if (query !== null) return;
    place();
    setQuery("");
  };
  const choose = (item: PickerItem) => {
    close();
    if (item.value !== value) props.onChoose(item.value);
  };
  const move = (step: number) => {
    if (!open) {
      begin();
      setActive(0);
      return;
    }
    if (options.length === 0) return;
    const next = (activeIndex + step + options.length) % options.length;
    setActive(next);
    list.current?.children[next]?.scrollIntoView?.({ block: "nearest" });
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      move(event.key === "ArrowDown" ? 1 : -1);
    } else if (event.key === "Enter" && open) {
      event.preventDefault();
      const item = options[activeIndex];
      if (item) choose(item);
    } else if (event.key === "Escape" && open) {
      event.preventDefault();
      event.stopPropagation();
      close();
    }
  };

  const optionId = (index: number) => `${id}-option-${index}`;
  return (
    <span class={`picker ${props.class ?? ""}`.trim()}>
      <input
        type="text"
        role="combobox"
        aria-label={props.label}
        title={props.title}
        aria-autocomplete="list"
        aria-expanded={open}
        aria-controls={listId}
        aria-activedescendant={open && options.length > 0 ? optionId(activeIndex) : undefined}
        autocomplete="off"
        spellcheck={false}
        placeholder={emptyLabel}
        disabled={props.disabled}
        value={query ?? chosenLabel}
        ref={field}
        onClick={begin}
        onInput={(event) => {
          if (query === null) place();
          setQuery(event.currentTarget.value);
          setActive(0);
        }}
        onKeyDown={onKeyDown}
        onBlur={close}
      />
      {open ? (
        <ul class={above ? "picker-list picker-above" : "picker-list"} role="listbox" id={listId} aria-label={props.label} ref={list}>
          {options.map((item, index) => (
            <li
              key={item.value}
              id={optionId(index)}
              role="option"
              data-value={item.value}
              aria-selected={index === activeIndex}
              class={index === activeIndex ? "picker-option picker-active" : "picker-option"}
              // Keeps the focus in the field, so that the click chooses before the field closes;
              // and keeps a label around the picker from handing the click on to the field.
              onMouseDown={(event) => event.preventDefault()}
              onClick={(event) => {
                event.preventDefault();
                choose(item);
              }}
            >
              {item.label}
            </li>
          ))}
        </ul>
      ) : null}
      {open && count > shown.length ? (
        <span class="picker-more" role="status">{`显示 ${shown.length} / ${count} 项，输入更多文字以缩小范围`}</span>
      ) : null}
    </span>
  );
}
