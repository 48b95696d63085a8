// Closing the window always goes through the close request, from the title bar and from the
// window manager alike. In order: every registered flush runs (a panel with unsaved edits saves
// them) and any failure keeps the window open; while a form or dialog holds unsaved input the user
// is asked; then commands still awaited get a few seconds to answer before the window goes.
import { useEffect } from "preact/hooks";
import { busyState, subscribeBusy } from "./busy";

export const CLOSE_QUESTION_TEXT = "有未保存的内容，仍要关闭窗口吗？";
/** How long a close waits for the answers of commands in flight. */
export const CLOSE_ANSWER_WAIT_MS = 5000;

type Flush = () => Promise<boolean> | boolean;

const flushes = new Set<Flush>();
const holders = new Set<object>();

export function registerCloseFlush(flush: Flush): () => void {
  flushes.add(flush);
  return () => flushes.delete(flush);
}

/** True when every flush succeeded and the window may close. */
export async function runCloseFlushes(): Promise<boolean> {
  for (const flush of [...flushes]) {
    try {
      if (!(await flush())) return false;
    } catch {
      return false;
    }
  }
  return true;
}

const askBeforeLeaving = (event: BeforeUnloadEvent) => {
  event.preventDefault();
  event.returnValue = "";
};

/**
 * The one registration of a form or dialog: while `holds` is true it holds unsaved input, so a
 * close request asks before the window closes, and leaving the page asks too.
 */
export function useUnsavedInput(holds: boolean): void {
  useEffect(() => {
    if (!holds) return;
    const holder = {};
    holders.add(holder);
    window.addEventListener("beforeunload", askBeforeLeaving);
    return () => {
      holders.delete(holder);
      window.removeEventListener("beforeunload", askBeforeLeaving);
    };
  }, [holds]);
}

/** Whether a form's draft of plain values differs from the one it opened with. */
export function draftChanged<T>(opened: T, draft: T): boolean {
  return JSON.stringify(opened) !== JSON.stringify(draft);
}

export function holdsUnsavedInput(): boolean {
  return holders.size > 0;
}

/** Settles once no command is in flight, or after `limit` ms. */
export function commandsAnswered(limit = CLOSE_ANSWER_WAIT_MS): Promise<void> {
  return new Promise((resolve) => {
    let unsubscribe = () => {};
    const timer = setTimeout(finish, limit);
    function finish() {
      clearTimeout(timer);
      unsubscribe();
      resolve();
    }
    if (busyState().inFlight.size === 0) return finish();
    unsubscribe = subscribeBusy(() => {
      if (busyState().inFlight.size === 0) finish();
    });
  });
}

/**
 * Decides one close request: true when the window may close. `ask` shows the question and
 * answers true for "关闭".
 */
export async function decideClose(ask: () => Promise<boolean>): Promise<boolean> {
  if (!(await runCloseFlushes())) return false;
  if (holdsUnsavedInput() && !(await ask())) return false;
  await commandsAnswered();
  return true;
}
