// The drawer of the personal task list: it decides which panel a task opens, reads the day's
// list for the day task editor's row, and shows the panel; while deciding it reads as loading,
// and a failure offers to read again or to close.
import { useCallback, useEffect, useReducer, useRef } from "preact/hooks";
import type { PlanItemView, ProductivitySnapshot, SnapshotTask } from "../../core/commands";
import { errorText } from "../../core/errors";
import { refusal } from "../../core/failure";
import { readDay } from "../../core/planning";
import { readSnapshot } from "../../day/suggestions";
import { deviceZone } from "../values";
import { ROW_CHANGED_TEXT, RowMissing } from "./DayTaskPanel";
import { chooseDrawer } from "./drawer";
import { DayTaskEditor, UnplannedTaskPanel, type UnplannedContext } from "./TaskPanels";
import { READING_TEXT } from "./useTaskPanel";

type DrawerState =
  | { phase: "deciding" }
  | { phase: "failed"; text: string }
  | { phase: "day"; item: PlanItemView; zone: string }
  | { phase: "unplanned"; context: UnplannedContext };

type DrawerAction = { type: "deciding" } | { type: "failed"; text: string } | { type: "decided"; state: DrawerState };

function drawerReducer(state: DrawerState, action: DrawerAction): DrawerState {
  switch (action.type) {
    case "deciding":
      return state.phase === "deciding" ? state : { phase: "deciding" };
    case "failed":
      return { phase: "failed", text: action.text };
    case "decided":
      return action.state;
  }
}

export interface TaskDrawerProps {
  task: Pick<SnapshotTask, "id" | "status" | "projectId"> & { completedAt?: unknown };
  snapshot: ProductivitySnapshot;
  onClose(): void;
  /** A save changed the task: the list refreshes. */
  onChanged(): void;
  now?(): number;
}

/** Decides the panel, reading the day's row for the day task editor. */
async function decide(props: TaskDrawerProps, snapshot: ProductivitySnapshot): Promise<DrawerState> {
  const choice = chooseDrawer(props.task, snapshot, (props.now ?? Date.now)(), deviceZone());
  if (choice.kind === "unplanned") return { phase: "unplanned", context: choice.context };
  const rows = await readDay(choice.date);
  const item = rows.find((row) => row.taskId === props.task.id);
  if (!item) throw refusal(ROW_CHANGED_TEXT);
  return { phase: "day", item, zone: choice.zone };
}

export function TaskDrawer(props: TaskDrawerProps) {
  const [state, dispatch] = useReducer(drawerReducer, { phase: "deciding" });
  const latest = useRef(props);
  latest.current = props;
  const sequence = useRef(0);

  const open = useCallback((fresh: boolean) => {
    sequence.current += 1;
    const mine = sequence.current;
    dispatch({ type: "deciding" });
    const snapshot = fresh ? readSnapshot() : Promise.resolve(latest.current.snapshot);
    snapshot
      .then((read) => decide(latest.current, read))
      .then(
        (next) => {
          if (mine === sequence.current) dispatch({ type: "decided", state: next });
        },
        (failure) => {
          if (mine === sequence.current) dispatch({ type: "failed", text: errorText(failure) });
        },
      );
  }, []);

  useEffect(() => {
    open(false);
    return () => {
      sequence.current += 1;
    };
  }, [open]);

  if (state.phase === "deciding") {
    return (
      <aside class="task-panel" aria-label="任务详情">
        <p role="status">{READING_TEXT}</p>
      </aside>
    );
  }
  if (state.phase === "failed") {
    return <RowMissing text={state.text} onReread={() => open(true)} onClose={props.onClose} />;
  }
  if (state.phase === "day") {
    return (
      <DayTaskEditor
        key={state.item.planId}
        taskId={props.task.id}
        item={state.item}
        zone={state.zone}
        onClose={props.onClose}
        // The drawer keeps the edited row in its editor; the list refreshes.
        onEdited={() => latest.current.onChanged()}
        onSaved={() => latest.current.onChanged()}
        onMoved={() => latest.current.onChanged()}
      />
    );
  }
  return (
    <UnplannedTaskPanel
      taskId={props.task.id}
      context={state.context}
      onClose={props.onClose}
      onMoved={() => latest.current.onChanged()}
      onScheduled={() => {
        latest.current.onChanged();
        // Now planned, the task opens in the day task editor.
        open(true);
      }}
    />
  );
}
