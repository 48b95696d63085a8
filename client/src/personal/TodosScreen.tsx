// The personal task list "杂事" (and, given a project, the project's task list): a capture field,
// one row per task with its status choice, delete button and row menu, the alert and the short
// offers to undo a status change or restore a deletion. State and actions come from
// `useTodosScreen`; this component only draws. Every text from the core is rendered as text.
import { memo } from "../lib/memo";
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { AssistantDialog } from "../ai/assistant/AssistantDialog";
import type { SnapshotTask, SnapshotTimeValue } from "../core/commands";
import type { TodosScreenProps } from "../frame/screens";
import { CompletionToggle } from "../day/DayList";
import { RowMenu } from "../day/RowMenu";
import { TaskDrawer } from "../tasks/panels/TaskDrawer";
import { useLatestCallbacks } from "../lib/latestCallbacks";
import { WindowedList } from "../lib/windowing";
import { STATUS_NAMES } from "../workspace/taskFacts";
import { isFinished, useTodosScreen, type TodosOwnProps } from "./useTodosScreen";
import "../day/day.css";

const CHOICES = ["todo", "in_progress", "completed"];

function timeText(value: SnapshotTimeValue | null): string | null {
  if (value === null) return null;
  return value.kind === "date" ? value.date : value.atUtc;
}

/** What a row does; one object for the whole list, so a row re-renders only when its task changed. */
interface RowHandlers {
  status(task: SnapshotTask, status: string): void;
  remove(task: SnapshotTask): void;
  open(task: SnapshotTask): void;
  menu(task: SnapshotTask, x: number, y: number): void;
}

const TaskRow = memo(function TaskRow(props: {
  task: SnapshotTask;
  labelNames: Map<string, string>;
  disabled: boolean;
  handlers: RowHandlers;
}) {
  const { task, handlers } = props;
  const labels = Array.isArray(task.labels) ? (task.labels as string[]) : [];
  const times: [string, SnapshotTimeValue | null][] = [
    ["计划", task.plan],
    ["截止", task.deadline],
    ["跟进", task.followUp],
  ];
  const important = task.important === true || task.important === 1;
  const completed = task.status === "completed";
  const classes = ["day-row", "todo-row", task.parentId !== null ? "todo-subtask" : "", isFinished(task) ? "is-completed" : ""];
  return (
    <li
      class={classes.filter(Boolean).join(" ")}
      data-task={task.id}
      data-status={task.status}
      onContextMenu={(event) => {
        event.preventDefault();
        handlers.menu(task, event.clientX, event.clientY);
      }}
    >
      {/* The status choice below stays the keyboard's way; the toggle is the pointer's. */}
      <CompletionToggle
        title={task.title}
        completed={completed}
        tabIndex={-1}
        disabled={props.disabled}
        onToggle={() => handlers.status(task, completed ? "todo" : "completed")}
      />
      <button type="button" class="todo-title" onClick={() => handlers.open(task)}>
        {task.title}
      </button>
      <span class="row-chip todo-priority">P{task.priority ?? 4}</span>
      <span class="row-chip todo-status">{STATUS_NAMES[task.status] ?? task.status}</span>
      {important ? <span class="row-chip todo-important">旧重要标记</span> : null}
      {labels.map((id) => (
        <span class="row-chip todo-label" key={id}>
          #{props.labelNames.get(id) ?? id}
        </span>
      ))}
      {times.map(([name, value]) =>
        timeText(value) !== null ? (
          <span class="row-chip todo-time" key={name}>
            {name} {timeText(value)}
          </span>
        ) : null,
      )}
      {task.status === "waiting" ? (
        <span class="row-chip todo-waiting">
          {"等待 "}
          {typeof task.waitingFor === "string" && task.waitingFor !== "" ? task.waitingFor : "未指定对象"}
          {"："}
          {typeof task.waitingNote === "string" && task.waitingNote !== "" ? task.waitingNote : "未填写说明"}
        </span>
      ) : null}
      <select
        class="row-control"
        aria-label="状态"
        disabled={props.disabled}
        value={CHOICES.includes(task.status) ? task.status : ""}
        onChange={(event) => handlers.status(task, (event.currentTarget as HTMLSelectElement).value)}
      >
        {CHOICES.includes(task.status) ? null : <option value="">{STATUS_NAMES[task.status] ?? task.status}</option>}
        {CHOICES.map((status) => (
          <option key={status} value={status}>
            {STATUS_NAMES[status]}
          </option>
        ))}
      </select>
      <button type="button" class="todo-delete row-control" disabled={props.disabled} onClick={() => handlers.remove(task)}>
        删除
      </button>
    </li>
  );
});

/** The capture field keeps its own text: typing re-renders the field alone, never the list. */
const CaptureField = memo(function CaptureField(props: { focusCounter: number; onCapture(title: string): Promise<boolean> }) {
  const [text, setText] = useState("");
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), [props.focusCounter]);
  return (
    <form
      class="todos-capture day-capture"
      onSubmit={(event) => {
        event.preventDefault();
        void props.onCapture(text).then((done) => {
          if (done) setText("");
        });
      }}
    >
      <input
        ref={input}
        type="text"
        aria-label="添加任务"
        placeholder="添加任务"
        value={text}
        onInput={(event) => setText((event.currentTarget as HTMLInputElement).value)}
      />
    </form>
  );
});

export function TodosList(props: TodosOwnProps) {
  const { state, rows, actions } = useTodosScreen(props);
  const read = state.read;
  const labels = read?.work.labels as { id: string; name: string }[] | undefined;
  const labelNames = useMemo(() => new Map((labels ?? []).map((label) => [label.id, label.name])), [labels]);
  const disabled = state.saving > 0;
  const handlers = useLatestCallbacks<RowHandlers & { capture(title: string): Promise<boolean> }>({
    status: (task, status) => void actions.setStatus(task, status),
    remove: (task) => void actions.remove(task),
    open: (task) => actions.open(task),
    menu: (task, x, y) => actions.openMenu(task, x, y),
    capture: (title) => actions.capture(title),
  });
  const [assistantOpen, setAssistantOpen] = useState(false);
  return (
    <section class="todos-screen" aria-label={props.projectId ? "列表" : "杂事"}>
      {props.projectId ? null : (
        <header class="todos-head">
          <h1>杂事</h1>
          <button type="button" onClick={() => setAssistantOpen(true)}>
            行动助手
          </button>
        </header>
      )}
      <CaptureField focusCounter={props.focusCounter} onCapture={handlers.capture} />
      {state.alert !== null ? (
        <p role="alert" class="todos-alert">
          {state.alert}
        </p>
      ) : null}
      {read?.prepareError ? (
        <p role="alert" class="todos-prepare-error">
          {read.prepareError}
        </p>
      ) : null}
      {state.undo !== null ? (
        <button type="button" class="todos-undo" disabled={disabled} onClick={() => void actions.undoStatus()}>
          撤销状态更改
        </button>
      ) : null}
      {state.restore !== null ? (
        <button type="button" class="todos-restore" disabled={disabled} onClick={() => void actions.restore()}>
          恢复任务
        </button>
      ) : null}
      <WindowedList
        class="day-rows todos-list"
        items={rows}
        row={(task) => <TaskRow key={task.id} task={task} labelNames={labelNames} disabled={disabled} handlers={handlers} />}
      />
      {state.menu !== null ? (
        <RowMenu
          x={state.menu.x}
          y={state.menu.y}
          onClose={actions.closeMenu}
          onFocusTimer={
            state.menu.task.status === "completed" || state.menu.task.status === "cancelled"
              ? undefined
              : () => actions.focusTimer(state.menu!.task)
          }
          onDelete={() => void actions.remove(state.menu!.task)}
        />
      ) : null}
      {assistantOpen ? <AssistantDialog projectId={null} onClose={() => setAssistantOpen(false)} /> : null}
      {state.openTask !== null && read !== null ? (
        <TaskDrawer
          task={state.openTask}
          snapshot={read.work}
          onClose={() => {
            actions.open(null);
            actions.reload();
          }}
          onChanged={() => {
            props.onChanged();
            actions.reload();
          }}
        />
      ) : null}
    </section>
  );
}

/** The frame's screen "todos": the tasks without a project. */
export function TodosScreen(props: TodosScreenProps) {
  return <TodosList revision={props.revision} focusCounter={props.focusCounter} onChanged={props.onChanged} />;
}
