// The inbox task panel: the task's title and a day for it. Choosing a day schedules the task.
import type { InboxItemView } from "../core/planning";

export interface TaskPanelProps {
  item: InboxItemView;
  date: string;
  error: string | null;
  saving: boolean;
  onDate(date: string): void;
  onSchedule(): void;
  onClose(): void;
}

export function TaskPanel({ item, date, error, saving, onDate, onSchedule, onClose }: TaskPanelProps) {
  return (
    <aside class="inbox-panel" aria-label="任务详情">
      <header class="inbox-panel-head">
        <h2 class="inbox-panel-title">{item.title}</h2>
        <button type="button" aria-label="关闭" onClick={onClose}>
          ×
        </button>
      </header>
      <form
        class="inbox-panel-form"
        onSubmit={(event) => {
          event.preventDefault();
          onSchedule();
        }}
      >
        <label>
          安排日期
          <input type="date" value={date} onInput={(event) => onDate((event.currentTarget as HTMLInputElement).value)} />
        </label>
        <button type="submit" disabled={saving}>
          安排
        </button>
      </form>
      {error !== null ? <p role="alert">{error}</p> : null}
    </aside>
  );
}
