// Re-reads a screen after "tavrin-lan-sync": at once when the screen is free, otherwise within
// a second after it stops being busy. The screen does its own first read.
import { useEffect, useRef } from "preact/hooks";
import { listenPageEvent } from "./events";

export const LIVE_REFRESH_TICK_MS = 1000;

export function useLiveRefresh<T>(
  read: () => Promise<T>,
  apply: (value: T) => void,
  blocked: boolean,
  resetKey: unknown,
): void {
  const latest = useRef({ read, apply, blocked });
  latest.current = { read, apply, blocked };
  const state = useRef({ owed: false, sequence: 0, pending: null as number | null, alive: true });

  // A new key voids reads under way and clears the owed mark.
  const firstKey = useRef(true);
  useEffect(() => {
    if (firstKey.current) {
      firstKey.current = false;
      return;
    }
    state.current.sequence += 1;
    state.current.owed = false;
  }, [resetKey]);

  useEffect(() => {
    const own = state.current;
    own.alive = true;
    const start = () => {
      if (latest.current.blocked) return;
      own.sequence += 1;
      const sequence = own.sequence;
      own.pending = sequence;
      const settle = () => {
        if (own.pending === sequence) own.pending = null;
      };
      latest.current.read().then(
        (value) => {
          settle();
          if (!own.alive || sequence !== own.sequence || latest.current.blocked) return;
          latest.current.apply(value);
          own.owed = false;
        },
        () => {
          // A failed read stays owed and is retried on the next tick.
          settle();
        },
      );
    };
    const unlisten = listenPageEvent("tavrin-lan-sync", () => {
      own.owed = true;
      start();
    });
    // A tick does not void the newest read while it is still under way, so a slow read
    // still gets applied.
    const timer = setInterval(() => {
      if (own.owed && own.pending !== own.sequence) start();
    }, LIVE_REFRESH_TICK_MS);
    return () => {
      own.alive = false;
      own.sequence += 1;
      unlisten();
      clearInterval(timer);
    };
  }, []);
}
