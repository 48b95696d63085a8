// One object of callbacks that keeps its identity across renders and always calls the newest
// given ones: memoized children that take it re-render only when their own data changes.
import { useRef } from "preact/hooks";

export function useLatestCallbacks<T extends { [K in keyof T]: (...args: any[]) => unknown }>(callbacks: T): T {
  const latest = useRef(callbacks);
  latest.current = callbacks;
  const stable = useRef<T | null>(null);
  if (stable.current === null) {
    const forwarding: Record<string, unknown> = {};
    for (const name of Object.keys(callbacks) as (keyof T & string)[]) {
      forwarding[name] = (...args: unknown[]) => (latest.current[name] as (...a: unknown[]) => unknown)(...args);
    }
    stable.current = forwarding as T;
  }
  return stable.current;
}
