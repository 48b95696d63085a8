// A scripted stand-in for the desktop shell's `window.__TAVRIN__`: records every call and
// answers from per-command scripts (a queue of answers, or a function of the arguments).
import { redetectRunModeForTests } from "../core/bridge";

export type Answer =
  | { ok: unknown }
  | { fail: unknown }
  | { pending: true }
  | ((args: Record<string, unknown>) => Promise<unknown> | unknown);

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface Deferred<T = unknown> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

export function deferred<T = unknown>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export const NOT_BUILT_TEXT = "该功能尚未提供。";

export class FakeShell {
  readonly calls: RecordedCall[] = [];
  private readonly scripts = new Map<string, Answer[]>();
  private readonly fallbacks = new Map<string, Answer>();
  private readonly listeners = new Map<string, Set<(payload: unknown) => void>>();

  /** Answers the next calls of `cmd` in turn; then `always`, else the last answer repeats. */
  script(cmd: string, ...answers: Answer[]): this {
    this.scripts.set(cmd, [...(this.scripts.get(cmd) ?? []), ...answers]);
    return this;
  }

  /** Answers every call of `cmd` that no queued answer serves. */
  always(cmd: string, answer: Answer): this {
    this.fallbacks.set(cmd, answer);
    return this;
  }

  callsOf(cmd: string): RecordedCall[] {
    return this.calls.filter((call) => call.cmd === cmd);
  }

  /** Sends a shell event to the page's `listen` callbacks. */
  emit(event: string, payload: unknown = null): void {
    for (const listener of [...(this.listeners.get(event) ?? [])]) listener(payload);
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  private readonly lastQueued = new Map<string, Answer>();

  private nextAnswer(cmd: string): Answer {
    const queued = this.scripts.get(cmd)?.shift();
    if (queued !== undefined) {
      this.lastQueued.set(cmd, queued);
      return queued;
    }
    return this.fallbacks.get(cmd) ?? this.lastQueued.get(cmd) ?? { fail: NOT_BUILT_TEXT };
  }

  readonly bridge = {
    isDesktopShell: true as const,
    invoke: (cmd: string, args: Record<string, unknown>): Promise<unknown> => {
      this.calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {})) });
      const answer = this.nextAnswer(cmd);
      if (typeof answer === "function") {
        try {
          return Promise.resolve(answer(args));
        } catch (error) {
          return Promise.reject(error);
        }
      }
      if ("pending" in answer) return new Promise(() => {});
      if ("fail" in answer) return Promise.reject(answer.fail);
      return Promise.resolve(structuredClone(answer.ok));
    },
    listen: (event: string, callback: (payload: unknown) => void): (() => void) => {
      const set = this.listeners.get(event) ?? new Set();
      set.add(callback);
      this.listeners.set(event, set);
      return () => set.delete(callback);
    },
  };
}

/** Installs a fresh fake as `window.__TAVRIN__` and re-decides the run mode. */
export function installFakeShell(): FakeShell {
  const shell = new FakeShell();
  window.__TAVRIN__ = shell.bridge;
  redetectRunModeForTests();
  return shell;
}

/** Removes the bridge: the page runs as a browser preview. */
export function useBrowserPreview(): void {
  delete window.__TAVRIN__;
  redetectRunModeForTests();
}
