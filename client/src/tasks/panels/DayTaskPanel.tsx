// The day task editor as the frame's overlay beside the day list: it takes the chosen row from
// the day screen's view, and after a save it has the day screen read its day again, or move to
// the row's new day when an edit moved it.
import { useState } from "preact/hooks";
import type { PanelProps } from "../../frame/screens";
import { useDayView } from "../../day/dayView";
import { CLOSE_LABEL, CLOSE_TOOLTIP } from "./TaskPanelView";
import { DayTaskEditor } from "./TaskPanels";
import { shownDay } from "./panelValues";

export const ROW_CHANGED_TEXT = "任务安排已变化，请重新读取后再编辑。";
export const REREAD_TEXT = "重新读取";

/** The panel that stands in for the editor when the chosen row cannot be found. */
export function RowMissing({ text, onReread, onClose }: { text: string; onReread(): void; onClose(): void }) {
  return (
    <aside class="task-panel" aria-label="任务详情">
      <header class="task-panel-toolbar">
        <h2>任务详情</h2>
        <button type="button" class="task-panel-close" aria-label={CLOSE_LABEL} title={CLOSE_TOOLTIP} onClick={onClose}>
          ×
        </button>
      </header>
      <div class="task-panel-error">
        <p role="alert">{text}</p>
        <button type="button" onClick={onReread}>
          {REREAD_TEXT}
        </button>
        <button type="button" onClick={onClose}>
          {CLOSE_LABEL}
        </button>
      </div>
    </aside>
  );
}

export function DayTaskPanel({ id, onClose }: PanelProps) {
  const view = useDayView();
  const find = () => view?.rows.find((row) => row.taskId === id) ?? null;
  // The row is taken once: the editor then keeps its own copy, updated from each answer. After
  // "重新读取" it is looked up in the day's rows as they arrive.
  const [taken] = useState(find);
  const [rereading, setRereading] = useState(false);
  const item = taken ?? (rereading ? find() : null);
  if (view === null || item === null) {
    return (
      <RowMissing
        text={ROW_CHANGED_TEXT}
        onReread={() => {
          setRereading(true);
          view?.reload();
        }}
        onClose={onClose}
      />
    );
  }
  return (
    <DayTaskEditor
      key={id}
      taskId={id}
      item={item}
      zone={view.zone}
      onClose={onClose}
      onEdited={(edited) => {
        view.changed();
        const day = shownDay(edited);
        if (day !== view.date) view.moveTo(day, id);
        else view.reload();
      }}
      onSaved={() => {
        view.changed();
        view.reload();
      }}
      onMoved={view.changed}
      onDeleted={() => {
        view.changed();
        view.reload();
        onClose();
      }}
    />
  );
}
