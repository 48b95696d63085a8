// The personal task list "杂事" (and, given a project, the project's task list): a capture field,
// one row per task with its status choice, delete button and row menu, the alert and the short
// offers to undo a status change or restore a deletion. State and actions come from
// `useTodosScreen`; this component only draws. Every text from the core is rendered as text.
import { useEffect, useRef, useState } from "preact/hooks";
import { AssistantDialog } from "../ai/assistant/AssistantDialog";
import type { SnapshotTask, SnapshotTimeValue } from "../core/commands";
import type { TodosScreenProps } from "../frame/screens";
import { RowMenu } from "../day/RowMenu";
import { TaskDrawer } from "../tasks/panels/TaskDrawer";
import { STATUS_NAMES } from "../workspace/taskFacts";
import { useTodosScreen, type TodosOwnProps } from "./useTodosScreen";

const CHOICES = ["todo", "in_progress", "completed"];

function timeText(value: SnapshotTimeValue | null): string | null {
  if (value === null) return null;
  return value.kind === "date" ? value.date : value.atUtc;
}

function TaskRow(props: {
  task: SnapshotTask;
  labelNames: Map<string, string>;
  disabled: boolean;
  onStatus(status: string): void;
  onDelete(): void;
  onOpen(): void;
  onMenu(x: number, y: number): void;
}) {
  const { task } = props;
  const labels = Array.isArray(task.labels) ? (task.labels as string[]) : [];
  const times: [string, SnapshotTimeValue | null][] = [
    ["计划", task.plan],
    ["截止", task.deadline],
    ["跟进", task.followUp],
  ];
  const important = task.important === true || task.important === 1;
  return (
    <li
      class={task.parentId !== null ? "todo-row todo-subtask" : "todo-row"}
      data-task={task.id}
      onContextMenu={(event) => {
        event.preventDefault();
        props.onMenu(event.clientX, event.clientY);
      }}
    >
      <button type="button" class="todo-title" onClick={props.onOpen}>
        {task.title}
      </button>
      <span class="todo-priority">P{task.priority ?? 4}</span>
      <span class="todo-status">{STATUS_NAMES[task.status] ?? task.status}</span>
      {important ? <span class="todo-important">旧重要标记</span> : null}
      {labels.map((id) => (
        <span class="todo-label" key={id}>
          #{props.labelNames.get(id) ?? id}
        </span>
      ))}
      {times.map(([name, value]) =>
        timeText(value) !== null ? (
          <span class="todo-time" key={name}>
            {name} {timeText(value)}
          </span>
        ) : null,
      )}
      {task.status === "waiting" ? (
        <span class="todo-waiting">
          {"等待 "}
          {typeof task.waitingFor === "string" && task.waitingFor !== "" ? task.waitingFor : "未指定对象"}
          {"："}
          {typeof task.waitingNote === "string" && task.waitingNote !== "" ? task.waitingNote : "未填写说明"}
        </span>
      ) : null}
      <select
        aria-label="状态"
        disabled={props.disabled}
        value={CHOICES.includes(task.status) ? task.status : ""}
        onChange={(event) => props.onStatus((event.currentTarget as HTMLSelectElement).value)}
      >
        {CHOICES.includes(task.status) ? null : <option value="">{STATUS_NAMES[task.status] ?? task.status}</option>}
        {CHOICES.map((status) => (
          <option key={status} value={status}>
            {STATUS_NAMES[status]}
          </option>
        ))}
      </select>
      <button type="button" class="todo-delete" disabled={props.disabled} onClick={props.onDelete}>
        删除
      </button>
    </li>
  );
}

export function TodosList(props: TodosOwnProps) {
  const { state, rows, actions } = useTodosScreen(props);
  const capture = useRef<HTMLInputElement>(null);
  useEffect(() => capture.current?.focus(), [props.focusCounter]);
  const read = state.read;
  const labelNames = new Map<string, string>();
  for (const label of (read?.work.labels as { id: string; name: string }[] | undefined) ?? []) {
    labelNames.set(label.id, label.name);
  }
  const disabled = state.saving > 0;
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
      <form
        class="todos-capture"
        onSubmit={(event) => {
          event.preventDefault();
          void actions.capture();
        }}
      >
        <input
          ref={capture}
          type="text"
          aria-label="添加任务"
          placeholder="添加任务"
          value={state.captureText}
          onInput={(event) => actions.setCaptureText((event.currentTarget as HTMLInputElement).value)}
        />
      </form>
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
      <ul class="todos-list">
        {rows.map((task) => (
          <TaskRow
            key={task.id}
            task={task}
            labelNames={labelNames}
            disabled={disabled}
            onStatus={(status) => void actions.setStatus(task, status)}
            onDelete={() => void actions.remove(task)}
            onOpen={() => actions.open(task)}
            onMenu={(x, y) => actions.openMenu(task, x, y)}
          />
        ))}
      </ul>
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
