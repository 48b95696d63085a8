import { describe, expect, it, vi } from "vitest";
import { act } from "preact/test-utils";
import { useState } from "preact/hooks";
import { flush, mount } from "../test/render";
import { pick, pickerOptions, pickerText } from "../test/picker";
import { press } from "../test/workspace";
import { matchingItems, Picker, PICKER_LIMIT, type PickerItem } from "./Picker";

const ITEMS: PickerItem[] = Array.from({ length: 120 }, (_, i) => ({ value: `id-${i}`, label: `Task ${i}` }));

function Chooser({ items = ITEMS, onChoose }: { items?: PickerItem[]; onChoose(value: string): void }) {
  const [value, setValue] = useState("");
  return (
    <Picker
      label="选择内容"
      items={items}
      value={value}
      emptyLabel="请选择"
      onChoose={(next) => {
        setValue(next);
        onChoose(next);
      }}
    />
  );
}

function setUp(items?: PickerItem[]) {
  const onChoose = vi.fn();
  // Inside a label, as the screens place it.
  const root = mount(
    <label>
      <Chooser items={items} onChoose={onChoose} />
    </label>,
  ).container;
  const input = root.querySelector<HTMLInputElement>('input[role="combobox"]')!;
  const listed = () => [...root.querySelectorAll<HTMLElement>('[role="option"]')].map((option) => option.textContent);
  const active = () => document.getElementById(input.getAttribute("aria-activedescendant") ?? "");
  const type = async (text: string) => {
    await act(async () => {
      input.focus();
      input.value = text;
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await flush();
  };
  return { root, input, onChoose, listed, active, type };
}

describe("picker", () => {
  it.each([
    ["nothing typed: the first items", "", PICKER_LIMIT, 120, "Task 0"],
    ["a part of labels, any case", "TASK 11", 11, 11, "Task 11"],
    ["the whole label of the last item", "Task 119", 1, 1, "Task 119"],
    ["no match", "写周报", 0, 0, undefined],
  ])("matches %s", (_name, query, shown, count, first) => {
    const found = matchingItems(ITEMS, query);
    expect(found.shown).toHaveLength(shown);
    expect(found.count).toBe(count);
    expect(found.shown[0]?.label).toBe(first);
  });

  it("lists at most 50 options with the empty choice first, says how many matched, and narrows as one types", async () => {
    const { root, input, listed, type } = setUp();
    expect(root.querySelector('[role="listbox"]')).toBeNull();
    const shown = await pickerOptions(root, "选择内容");
    expect(shown).toHaveLength(PICKER_LIMIT + 1);
    expect(shown.slice(0, 3)).toEqual(["请选择", "Task 0", "Task 1"]);
    await type("task 11");
    expect(listed()).toEqual(["Task 11", ...Array.from({ length: 10 }, (_, i) => `Task ${110 + i}`)]);
    expect(input.getAttribute("aria-expanded")).toBe("true");
    await type("");
    expect(root.querySelector('[role="status"]')?.textContent).toBe("显示 50 / 120 项，输入更多文字以缩小范围");
  });

  it("chooses an item beyond the first 50 by a part of its label and sends its own value", async () => {
    const { root, onChoose } = setUp();
    await pick(root, "选择内容", "id-117", "k 117");
    expect(onChoose).toHaveBeenCalledWith("id-117");
    expect(pickerText(root, "选择内容")).toBe("Task 117");
    expect(root.querySelector('[role="listbox"]')).toBeNull();
    await pick(root, "选择内容", "");
    expect(onChoose).toHaveBeenLastCalledWith("");
    expect(pickerText(root, "选择内容")).toBe("");
  });

  it("moves with the arrows, chooses with Enter and closes with Escape, keeping the choice", async () => {
    const { input, onChoose, active, listed, type } = setUp(ITEMS.slice(0, 3));
    await act(async () => input.focus());
    expect(listed()).toEqual([]);
    await press(input, "ArrowDown");
    expect(active()?.textContent).toBe("请选择");
    await press(input, "ArrowDown");
    expect(active()?.textContent).toBe("Task 0");
    expect(active()?.getAttribute("aria-selected")).toBe("true");
    await press(input, "ArrowUp");
    await press(input, "ArrowUp");
    expect(active()?.textContent).toBe("Task 2");
    await press(input, "ArrowDown");
    expect(active()?.textContent).toBe("请选择");
    await press(input, "ArrowDown");
    await press(input, "Enter");
    expect(onChoose).toHaveBeenCalledWith("id-0");
    expect(input.value).toBe("Task 0");
    expect(listed()).toEqual([]);

    await type("Task 2");
    expect(listed()).toEqual(["Task 2"]);
    await press(input, "Escape");
    expect(listed()).toEqual([]);
    expect(input.value).toBe("Task 0");
    expect(onChoose).toHaveBeenCalledTimes(1);
  });

  it("shows labels as text and lists nothing while disabled", async () => {
    const root = mount(
      <Picker label="父任务" items={[{ value: "a", label: "<b>x</b>" }]} value="a" disabled onChoose={() => undefined} />,
    ).container;
    const input = root.querySelector<HTMLInputElement>('input[role="combobox"]')!;
    expect(input.value).toBe("<b>x</b>");
    expect(input.disabled).toBe(true);
    await act(async () => input.focus());
    await flush();
    expect(root.querySelector('[role="listbox"]')).toBeNull();
  });
});
