import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act } from "preact/test-utils";
import { flush, mount } from "../test/render";
import { WindowedList } from "./windowing";

const ROW_PX = 40;
const VIEW_PX = 400;

/**
 * A layout for the page without one: a scroller of 400 px at the top of the window holds the
 * list at its top; every row is 40 px and knows its index.
 */
function fakeLayout() {
  const original = HTMLElement.prototype.getBoundingClientRect;
  let scroller: HTMLElement | null = null;
  HTMLElement.prototype.getBoundingClientRect = function (this: HTMLElement) {
    const scrolled = scroller?.scrollTop ?? 0;
    const rect = (top: number, height: number) => ({ top, height, bottom: top + height, left: 0, right: 0, width: 0, x: 0, y: top, toJSON() {} });
    if (this === scroller) return rect(0, VIEW_PX) as DOMRect;
    if (this.dataset.index !== undefined) return rect(Number(this.dataset.index) * ROW_PX - scrolled, ROW_PX) as DOMRect;
    if (this.tagName === "UL") return rect(-scrolled, 0) as DOMRect;
    return original.call(this);
  };
  return {
    attach(element: HTMLElement) {
      scroller = element;
      Object.defineProperty(element, "clientHeight", { configurable: true, value: VIEW_PX });
      Object.defineProperty(element, "scrollHeight", { configurable: true, get: () => 1e9 });
    },
    restore() {
      HTMLElement.prototype.getBoundingClientRect = original;
    },
  };
}

const items = Array.from({ length: 10_000 }, (_, i) => i);

function List() {
  return (
    <div class="scroller" style="overflow-y: auto">
      <WindowedList
        items={items}
        row={(i) => (
          <li key={i} data-index={String(i)}>
            <button type="button">{`行${i}`}</button>
            <select aria-label="状态" />
          </li>
        )}
      />
    </div>
  );
}

async function mountList(layout: ReturnType<typeof fakeLayout>) {
  const { container } = mount(<div />);
  const host = container.firstElementChild as HTMLElement;
  const root = mount(<List />).container;
  host.remove();
  const scroller = root.querySelector<HTMLElement>(".scroller")!;
  layout.attach(scroller);
  await act(async () => {
    window.dispatchEvent(new Event("resize"));
  });
  await flush();
  return { root, scroller, list: root.querySelector("ul")! };
}

const shown = (list: HTMLElement) => [...list.children].map((row) => Number((row as HTMLElement).dataset.index));

async function press(key: string) {
  await act(async () => {
    document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  });
  await flush();
}

describe("windowed list", () => {
  let layout: ReturnType<typeof fakeLayout>;
  beforeEach(() => {
    layout = fakeLayout();
  });
  afterEach(() => layout.restore());

  it("puts only the rows near the viewport in the page and stands in for the rest with its padding", async () => {
    const { scroller, list } = await mountList(layout);
    const first = shown(list);
    expect(first[0]).toBe(0);
    expect(first.length).toBeLessThan(30);
    expect(list.style.paddingTop).toBe("0px");
    expect(list.style.paddingBottom).toBe(`${(10_000 - first.length) * ROW_PX}px`);
    expect(list.dataset.rows).toBe("10000");

    scroller.scrollTop = 5000 * ROW_PX;
    await act(async () => {
      scroller.dispatchEvent(new Event("scroll"));
    });
    await flush();
    const middle = shown(list);
    expect(middle).toContain(5000);
    expect(middle).toContain(5000 + VIEW_PX / ROW_PX);
    expect(middle.length).toBeLessThan(30);
    expect(list.style.paddingTop).toBe(`${middle[0] * ROW_PX}px`);
  });

  it("moves the focus to the same control of the next or previous row, drawing a row not yet in the page", async () => {
    const { list } = await mountList(layout);
    const button = (i: number) => list.querySelector<HTMLElement>(`[data-index="${i}"] button`);
    button(0)!.focus();
    await press("ArrowDown");
    expect(document.activeElement).toBe(button(1));
    await press("ArrowUp");
    await press("ArrowUp");
    expect(document.activeElement).toBe(button(0));

    const last = Math.max(...shown(list));
    button(last)!.focus();
    await press("ArrowDown");
    expect(document.activeElement).toBe(button(last + 1));
    expect(document.activeElement!.textContent).toBe(`行${last + 1}`);
  });

  it("leaves the arrows of a choice inside a row to the choice", async () => {
    const { list } = await mountList(layout);
    const select = list.querySelector<HTMLElement>('[data-index="0"] select')!;
    select.focus();
    await press("ArrowDown");
    expect(document.activeElement).toBe(select);
  });
});
