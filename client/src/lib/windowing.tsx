// Windowed lists: a list that grows with the workspace puts in the page only the rows near the
// part of the window its scrolling ancestors show, and stands in for the others with its own top and bottom
// padding, so the scroll height and the scroll bar stay those of the whole list. Every row stays
// reachable: by scrolling, by Tab (the rows just outside the viewport are in the page, and a
// focused row is scrolled into view, which moves the window), and by the up and down arrows,
// which move the focus to the same control of the row above or below.
import type { JSX, VNode } from "preact";
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";

/** Rows drawn beyond each edge of the viewport. */
export const OVERSCAN_ROWS = 8;

/** A row's height before one is measured, in CSS pixels. */
export const ESTIMATED_ROW_PX = 40;

const FOCUSABLE = "button, a[href], input, select, textarea, [tabindex]";

/** Targets whose arrow keys are their own (choosing, typing). */
const OWN_ARROWS = "input, select, textarea, [contenteditable]";

export interface RowWindow {
  start: number;
  end: number;
  /** The distance from one row's top to the next one's, measured from the drawn rows. */
  pitch: number;
}

const CLIPPING = new Set(["auto", "scroll", "hidden", "clip", "overlay"]);

/** The part of the window that `list`'s clipping ancestors leave visible, in client coordinates. */
function viewport(list: HTMLElement): [number, number] {
  let top = 0;
  let bottom = window.innerHeight;
  for (let node = list.parentElement; node !== null; node = node.parentElement) {
    if (!CLIPPING.has(getComputedStyle(node).overflowY)) continue;
    const inner = node.getBoundingClientRect().top + node.clientTop;
    top = Math.max(top, inner);
    bottom = Math.min(bottom, inner + node.clientHeight);
  }
  return [top, Math.max(top, bottom)];
}

/** The nearest ancestor that scrolls `list` vertically, or null for the window. */
function scroller(list: HTMLElement): HTMLElement | null {
  for (let node = list.parentElement; node !== null; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if ((overflow === "auto" || overflow === "scroll") && node.scrollHeight > node.clientHeight) return node;
  }
  return null;
}

/**
 * The rows of a list starting at `origin` that the viewport shows, with the overscan. The end is
 * not cut to the row count, so rows that arrive later are drawn at once.
 */
export function rowsInView(count: number, origin: number, pitch: number, view: [number, number]): [number, number] {
  const first = Math.floor((view[0] - origin) / pitch);
  const last = Math.ceil((view[1] - origin) / pitch);
  const start = Math.min(count, Math.max(0, first - OVERSCAN_ROWS));
  return [start, Math.max(start, last + OVERSCAN_ROWS)];
}

/** The pitch of the drawn rows, or null when the page has no layout to measure them by. */
function measuredPitch(list: HTMLElement): number | null {
  const rows = list.children;
  if (rows.length === 0) return null;
  const first = rows[0].getBoundingClientRect();
  if (rows.length === 1) return first.height > 0 ? first.height : null;
  const last = rows[rows.length - 1].getBoundingClientRect();
  const pitch = (last.top - first.top) / (rows.length - 1);
  return pitch > 0 ? pitch : null;
}

/** The direct child of `list` holding `target`. */
function rowElementOf(list: HTMLElement, target: Element): Element | null {
  let node: Element | null = target;
  while (node !== null && node.parentElement !== list) node = node.parentElement;
  return node;
}

/**
 * The window of a list of `count` rows drawn into the element `listRef` points at. The list's
 * own vertical padding is the window's: give the list no padding of its own in CSS.
 */
export function useRowWindow(count: number, listRef: { current: HTMLElement | null }) {
  const [win, setWin] = useState<RowWindow>({ start: 0, end: OVERSCAN_ROWS * 4, pitch: ESTIMATED_ROW_PX });
  const latest = useRef({ count, win });
  latest.current = { count, win };
  /** A row the keyboard moved to before it was drawn: its index and which control takes the focus. */
  const pendingFocus = useRef<{ index: number; slot: number } | null>(null);

  const update = useCallback(() => {
    const list = listRef.current;
    if (list === null) return;
    const { count: rows, win: now } = latest.current;
    const pitch = measuredPitch(list) ?? now.pitch;
    const origin = list.getBoundingClientRect().top;
    const [start, end] = rowsInView(rows, origin, pitch, viewport(list));
    if (start !== now.start || end !== now.end || Math.abs(pitch - now.pitch) > 0.5) {
      setWin({ start, end, pitch: Math.abs(pitch - now.pitch) > 0.5 ? pitch : now.pitch });
    }
  }, [listRef]);

  useLayoutEffect(() => {
    update();
    const pending = pendingFocus.current;
    const list = listRef.current;
    if (pending === null || list === null) return;
    const { start, end } = latest.current.win;
    if (pending.index < start || pending.index >= end) return;
    pendingFocus.current = null;
    focusSlot(list.children[pending.index - start], pending.slot);
  });

  // Scroll events do not bubble; caught on their way down, any scrolling ancestor's count.
  useEffect(() => {
    window.addEventListener("scroll", update, { capture: true, passive: true });
    window.addEventListener("resize", update);
    return () => {
      window.removeEventListener("scroll", update, { capture: true });
      window.removeEventListener("resize", update);
    };
  }, [update]);

  /** Moves the focus to row `index`, drawing it first when it is not in the page. */
  const focusRow = useCallback(
    (index: number, slot: number) => {
      const list = listRef.current;
      if (list === null) return;
      const { start, end, pitch } = latest.current.win;
      if (index >= start && index < end) {
        focusSlot(list.children[index - start], slot);
        return;
      }
      pendingFocus.current = { index, slot };
      const offset = list.getBoundingClientRect().top + index * pitch - viewport(list)[0];
      const parent = scroller(list);
      if (parent !== null) parent.scrollTop += offset;
      else window.scrollBy(0, offset);
      update();
    },
    [listRef, update],
  );

  /** The list's key handler: the up and down arrows move between rows. */
  const onKeyDown = useCallback(
    (event: KeyboardEvent) => {
      if (event.defaultPrevented || (event.key !== "ArrowDown" && event.key !== "ArrowUp")) return;
      const list = listRef.current;
      const target = event.target;
      if (list === null || !(target instanceof Element) || target.closest(OWN_ARROWS) !== null) return;
      const row = rowElementOf(list, target);
      if (row === null) return;
      const index = latest.current.win.start + Array.prototype.indexOf.call(list.children, row);
      const next = index + (event.key === "ArrowDown" ? 1 : -1);
      event.preventDefault();
      if (next < 0 || next >= latest.current.count) return;
      const slot = row === target ? -1 : [...row.querySelectorAll(FOCUSABLE)].indexOf(target);
      focusRow(next, slot);
    },
    [listRef, focusRow],
  );

  const start = Math.min(win.start, count);
  const end = Math.min(Math.max(win.end, start), count);
  return {
    start,
    end,
    style: { paddingTop: `${start * win.pitch}px`, paddingBottom: `${(count - end) * win.pitch}px` },
    onKeyDown,
  };
}

/** Focuses the `slot`-th focusable control of `row`, or the row itself for -1 or a missing one. */
function focusSlot(row: Element | undefined, slot: number): void {
  if (!(row instanceof HTMLElement)) return;
  const controls = row.querySelectorAll<HTMLElement>(FOCUSABLE);
  const control = slot >= 0 ? (controls[slot] ?? controls[0]) : row.tabIndex >= 0 ? row : controls[0];
  control?.focus();
}

export interface WindowedListProps<T> {
  items: readonly T[];
  /** Draws the row of `item`: one keyed element, the list's direct child. */
  row(item: T, index: number): VNode;
  tag?: "ul" | "ol" | "div";
  class?: string;
  label?: string;
  role?: string;
}

/** A list that draws only the rows near the viewport; see `useRowWindow`. */
export function WindowedList<T>(props: WindowedListProps<T>) {
  const listRef = useRef<HTMLElement>(null);
  const { start, end, style, onKeyDown } = useRowWindow(props.items.length, listRef);
  const Tag = (props.tag ?? "ul") as "ul";
  const rows: VNode[] = [];
  for (let index = start; index < end; index += 1) rows.push(props.row(props.items[index], index));
  return (
    <Tag
      ref={listRef as { current: HTMLUListElement | null }}
      class={props.class}
      aria-label={props.label}
      role={props.role as JSX.AriaRole | undefined}
      style={style}
      data-rows={props.items.length}
      onKeyDown={onKeyDown}
    >
      {rows}
    </Tag>
  );
}
