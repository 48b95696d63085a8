// The dialog "确认完成子任务": completing a task here also completes its unfinished subtasks.
import { useRef } from "preact/hooks";
import { useDialogFocus } from "../workspace/dialogFocus";

export interface SubtaskDialogProps {
  title: string;
  count: number;
  saving: boolean;
  onConfirm(): void;
  onCancel(): void;
}

export function SubtaskDialog({ title, count, saving, onConfirm, onCancel }: SubtaskDialogProps) {
  const root = useRef<HTMLDialogElement>(null);
  useDialogFocus(root, onCancel);
  return (
    <dialog open class="inbox-dialog" aria-label="确认完成子任务" ref={root}>
      <h2>确认完成子任务</h2>
      <p>{`完成「${title}」？`}</p>
      <p>{`将同时完成 ${count} 个未结束的子任务。`}</p>
      <div class="inbox-dialog-buttons">
        <button type="button" disabled={saving} onClick={onConfirm}>
          完成任务和子任务
        </button>
        <button type="button" disabled={saving} onClick={onCancel}>
          取消
        </button>
      </div>
    </dialog>
  );
}
