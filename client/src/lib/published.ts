// One value a mounted screen publishes for the overlays beside it: the screen sets it on every
// change and withdraws it when it leaves; readers re-render on each change.
import { useEffect, useReducer } from "preact/hooks";

export interface Published<T> {
  current(): T | null;
  publish(value: T | null): void;
  /** The value, re-rendering the caller whenever it changes. */
  use(): T | null;
}

export function publishedValue<T>(): Published<T> {
  let shown: T | null = null;
  const listeners = new Set<() => void>();
  return {
    current: () => shown,
    publish(value) {
      shown = value;
      for (const listener of [...listeners]) listener();
    },
    use() {
      const [, rerender] = useReducer((n: number) => n + 1, 0);
      useEffect(() => {
        const listener = rerender as () => void;
        listeners.add(listener);
        return () => void listeners.delete(listener);
      }, []);
      return shown;
    },
  };
}
