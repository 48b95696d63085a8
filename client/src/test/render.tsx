// Renders a Preact tree into the test document and lets pending work settle.
import { render, type ComponentChild } from "preact";
import { act } from "preact/test-utils";
import { vi } from "vitest";
import { nextTask } from "../lib/nextTask";

export interface Mounted {
  container: HTMLElement;
  unmount(): void;
}

const mounted = new Set<Mounted>();

export function mount(tree: ComponentChild): Mounted {
  const container = document.createElement("div");
  document.body.appendChild(container);
  act(() => {
    render(tree, container);
  });
  const handle: Mounted = {
    container,
    unmount: () => {
      if (!mounted.delete(handle)) return;
      act(() => {
        render(null, container);
      });
      container.remove();
    },
  };
  mounted.add(handle);
  return handle;
}

/** Unmounts every tree a test left, so no listener outlives its test. */
export function unmountAll(): void {
  for (const handle of [...mounted]) handle.unmount();
}

/** Lets promise callbacks, the page's own turns of its event loop and the renders they cause run. */
export async function flush(rounds = 5): Promise<void> {
  for (let i = 0; i < rounds; i += 1) {
    await act(async () => {
      await Promise.resolve();
      await nextTask();
    });
  }
}

/** Advances fake timers inside act, then settles promises. */
export async function advance(ms: number): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
  await flush();
}

export function byText(root: ParentNode, text: string, selector = "*"): HTMLElement | undefined {
  return [...root.querySelectorAll<HTMLElement>(selector)].find(
    (el) => el.textContent?.trim() === text,
  );
}

export function byLabel(root: ParentNode, label: string): HTMLElement | undefined {
  return root.querySelector<HTMLElement>(`[aria-label="${label}"]`) ?? undefined;
}

export async function click(el: Element | undefined | null): Promise<void> {
  if (!el) throw new Error("element to click is missing");
  await act(async () => {
    (el as HTMLElement).click();
  });
  await flush();
}
