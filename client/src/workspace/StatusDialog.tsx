// The dialog "确认影响": what a status change will also do, before it is sent. Other
// confirmations of the view use it under their own title.
import { useRef } from "preact/hooks";
import { useDialogFocus } from "./dialogFocus";

export interface StatusDialogProps {
  text: string;
  saving: boolean;
  /** The dialog's heading and name; "确认影响" unless given. */
  title?: string;
  onConfirm(): void;
  onCancel(): void;
}

export function StatusDialog({ text, saving, title = "确认影响", onConfirm, onCancel }: StatusDialogProps) {
  const root = useRef<HTMLDialogElement>(null);
  useDialogFocus(root, onCancel);
  return (
    <dialog open class="work-dialog" aria-label={title} ref={root}>
      <h2>{title}</h2>
      <p class="work-impact">{text}</p>
      <div class="work-dialog-buttons">
        <button type="button" disabled={saving} onClick={onConfirm}>
          确认执行
        </button>
        <button type="button" disabled={saving} onClick={onCancel}>
          返回检查
        </button>
      </div>
    </dialog>
  );
}
