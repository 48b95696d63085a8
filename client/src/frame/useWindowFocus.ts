import { useEffect, useRef } from "preact/hooks";

/** Calls `onFocus` on every focus of the window. */
export function useWindowFocus(onFocus: () => void): void {
  const latest = useRef(onFocus);
  latest.current = onFocus;
  useEffect(() => {
    const handler = () => latest.current();
    window.addEventListener("focus", handler);
    return () => window.removeEventListener("focus", handler);
  }, []);
}
