// The inbox task panel: the task's title and a day for it. Choosing a day schedules the task.
import { useRef, useState } from "preact/hooks";
import { errorText } from "../core/errors";
import type { InboxItemView } from "../core/planning";
import type { ScheduleController } from "./inboxControllers";

export interface TaskPanelProps {
  item: InboxItemView;
  controller: ScheduleController;
  onClose(): void;
  onScheduled(date: string): void;
}

export function TaskPanel({ item, controller, onClose, onScheduled }: TaskPanelProps) {
  const [date, setDate] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const alive = useRef(true);

  const schedule = () => {
    setError(null);
    const sending = controller.schedule(item, date);
    setSaving(controller.isSaving(item.taskId));
    sending.then(
      () => {
        if (!alive.current) return;
        alive.current = false;
        onScheduled(date);
      },
      (failure) => {
        if (!alive.current) return;
        setError(errorText(failure));
        setSaving(controller.isSaving(item.taskId));
      },
    );
  };

  return (
    <aside class="inbox-panel" aria-label="任务详情">
      <header class="inbox-panel-head">
        <h2 class="inbox-panel-title">{item.title}</h2>
        <button
          type="button"
          aria-label="关闭"
          onClick={() => {
            alive.current = false;
            onClose();
          }}
        >
          ×
        </button>
      </header>
      <form
        class="inbox-panel-form"
        onSubmit={(event) => {
          event.preventDefault();
          schedule();
        }}
      >
        <label>
          安排日期
          <input type="date" value={date} onInput={(event) => setDate((event.currentTarget as HTMLInputElement).value)} />
        </label>
        <button type="submit" disabled={saving}>
          安排
        </button>
      </form>
      {error !== null ? <p role="alert">{error}</p> : null}
    </aside>
  );
}
