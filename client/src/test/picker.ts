// Driving a picker of client/src/lib/Picker.tsx as a person does: click its field, read the
// options it lists, click one.
import { act } from "preact/test-utils";
import { flush } from "./render";

function field(root: ParentNode, label: string): HTMLInputElement {
  const input = root.querySelector<HTMLInputElement>(`input[role="combobox"][aria-label="${label}"]`);
  if (!input) throw new Error(`picker ${label} missing`);
  return input;
}

async function open(input: HTMLInputElement): Promise<void> {
  await act(async () => {
    input.focus();
    input.click();
  });
  await flush();
}

async function blur(input: HTMLInputElement): Promise<void> {
  await act(async () => {
    input.blur();
    input.dispatchEvent(new FocusEvent("blur"));
  });
  await flush();
}

function listed(input: HTMLInputElement): HTMLElement[] {
  const list = document.getElementById(input.getAttribute("aria-controls") ?? "");
  return list ? [...list.querySelectorAll<HTMLElement>('[role="option"]')] : [];
}

/** The labels the picker lists with nothing typed; leaves it closed. */
export async function pickerOptions(root: ParentNode, label: string): Promise<string[]> {
  const input = field(root, label);
  await open(input);
  const texts = listed(input).map((option) => option.textContent ?? "");
  await blur(input);
  return texts;
}

/** Opens the picker, types `typed` when given, and clicks the option of `value`. */
export async function pick(root: ParentNode, label: string, value: string, typed?: string): Promise<void> {
  const input = field(root, label);
  await open(input);
  if (typed !== undefined) {
    await act(async () => {
      input.value = typed;
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await flush();
  }
  const option = listed(input).find((candidate) => candidate.dataset.value === value);
  if (!option) throw new Error(`picker ${label} lists no ${value}`);
  await act(async () => {
    option.click();
  });
  await flush();
  await blur(input);
}

/** The text the closed picker shows: the chosen item's label, "" for none. */
export function pickerText(root: ParentNode, label: string): string {
  return field(root, label).value;
}

export function pickerDisabled(root: ParentNode, label: string): boolean {
  return field(root, label).disabled;
}
