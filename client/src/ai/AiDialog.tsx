// The frame the AI screens share: a modal dialog over a dimmed backdrop, with its title, a close
// button, and Escape to close.
import type { ComponentChildren } from "preact";
import "./planner/planner.css";

export interface AiDialogProps {
  title: string;
  /** Classes beside "planner-panel". */
  className?: string;
  /** Keys typed in the dialog do not reach the screen around it (a panel with keys of its own). */
  isolateKeys?: boolean;
  onClose(): void;
  children: ComponentChildren;
}

export function AiDialog({ title, className, isolateKeys, onClose, children }: AiDialogProps) {
  return (
    <div class="planner-backdrop">
      <dialog
        open
        class={className ? `planner-panel ${className}` : "planner-panel"}
        aria-label={title}
        aria-modal="true"
        onKeyDown={(event) => {
          if (isolateKeys) event.stopPropagation();
          if (event.key !== "Escape") return;
          event.preventDefault();
          onClose();
        }}
      >
        <header class="planner-head">
          <h2>{title}</h2>
          <button type="button" onClick={onClose}>
            关闭
          </button>
        </header>
        {children}
      </dialog>
    </div>
  );
}
