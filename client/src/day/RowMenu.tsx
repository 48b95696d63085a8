// The row menu of the day list, at the pointer: Escape or a press outside closes it.
import { useEffect, useRef } from "preact/hooks";

export interface RowMenuProps {
  x: number;
  y: number;
  onClose(): void;
  /** Absent for a finished task, which is not offered for a focus phase. */
  onFocusTimer?(): void;
  onDelete(): void;
}

export function RowMenu({ x, y, onClose, onFocusTimer, onDelete }: RowMenuProps) {
  const box = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") close.current();
    };
    const onPress = (event: Event) => {
      if (box.current && event.target instanceof Node && !box.current.contains(event.target)) close.current();
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("pointerdown", onPress);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("pointerdown", onPress);
    };
  }, []);
  return (
    <div ref={box} class="row-menu" role="menu" style={{ left: `${x}px`, top: `${y}px` }}>
      {onFocusTimer ? (
        <button type="button" role="menuitem" onClick={onFocusTimer}>
          用番茄钟执行
        </button>
      ) : null}
      <button type="button" role="menuitem" onClick={onDelete}>
        删除任务
      </button>
    </div>
  );
}
