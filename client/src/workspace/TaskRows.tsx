// One task row of the workspace view: its facts and the status choice. Every text from the
// workspace is rendered as text.
import { memo } from "../lib/memo";
import { useMemo } from "preact/hooks";
import type { ProductivitySnapshot, SnapshotTask } from "../core/commands";
import { useLatestCallbacks } from "../lib/latestCallbacks";
import { WindowedList } from "../lib/windowing";
import { projectStatusName, statusName, TASK_STATUSES, timeText } from "./taskFacts";

/** The workspace's project and label names, looked up by every row. */
interface RowNames {
  projects: Map<string, ProductivitySnapshot["projects"][number]>;
  labels: Map<string, string>;
}

export interface TaskRowProps {
  task: SnapshotTask;
  names: RowNames;
  zone: string;
  disabled: boolean;
  /** Stable across renders: they take the row's task id. */
  handlers: { open(taskId: string): void; status(taskId: string, status: string): void };
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** "等待 " with the waiting object and note, or their stand-ins when empty. */
export function waitingText(task: SnapshotTask): string {
  const who = text(task.waitingFor) || "未指定对象";
  const note = text(task.waitingNote) || "未填写说明";
  return `等待 ${who}：${note}`;
}

/** One row; it re-renders only when its task, the names or the busy state changed. */
const TaskRow = memo(function TaskRow({ task, names, zone, disabled, handlers }: TaskRowProps) {
  const project = task.projectId === null ? undefined : names.projects.get(task.projectId);
  const labelNames = names.labels;
  const labels = Array.isArray(task.labels) ? (task.labels as string[]) : [];
  const times = [
    ["计划", timeText(task.plan, zone)],
    ["截止", timeText(task.deadline, zone)],
    ["跟进", timeText(task.followUp, zone)],
  ] as const;
  const important = task.important === true || task.important === 1;
  return (
    <li class={task.parentId !== null ? "work-row work-subtask" : "work-row"} data-task={task.id}>
      <button type="button" class="work-row-title" onClick={() => handlers.open(task.id)}>
        {task.title}
      </button>
      <span class="work-row-priority">P{task.priority ?? 4}</span>
      <span class="work-row-status">{statusName(task.status)}</span>
      {important ? <span class="work-row-important">旧重要标记</span> : null}
      {project ? (
        <span class="work-row-project">
          {project.name} · {projectStatusName(project.status)}
        </span>
      ) : null}
      {labels.map((id) => (
        <span class="work-row-label" key={id}>
          #{labelNames.get(id) ?? id}
        </span>
      ))}
      {times.map(([name, value]) =>
        value !== null ? (
          <span class="work-row-time" key={name}>
            {name} {value}
          </span>
        ) : null,
      )}
      {task.status === "waiting" ? <span class="work-row-waiting">{waitingText(task)}</span> : null}
      <select
        aria-label={`状态：${task.title}`}
        disabled={disabled}
        value={task.status}
        onChange={(event) => {
          const chosen = event.currentTarget.value;
          // The row keeps showing the stored status until the change is confirmed and read back.
          event.currentTarget.value = task.status;
          if (chosen !== task.status) handlers.status(task.id, chosen);
        }}
      >
        {TASK_STATUSES.map((status) => (
          <option key={status} value={status}>
            {statusName(status)}
          </option>
        ))}
      </select>
    </li>
  );
});

export function TaskRows(props: {
  tasks: readonly SnapshotTask[];
  work: ProductivitySnapshot;
  zone: string;
  disabled: boolean;
  label: string;
  onOpen(taskId: string): void;
  onStatus(taskId: string, status: string): void;
}) {
  const { projects, labels } = props.work;
  const names = useMemo<RowNames>(
    () => ({
      projects: new Map(projects.map((project) => [project.id, project])),
      labels: new Map(((labels as { id: string; name: string }[] | undefined) ?? []).map((l) => [l.id, l.name])),
    }),
    [projects, labels],
  );
  const handlers = useLatestCallbacks({ open: props.onOpen, status: props.onStatus });
  return (
    <WindowedList
      class="work-rows"
      label={props.label}
      items={props.tasks}
      row={(task) => <TaskRow key={task.id} task={task} names={names} zone={props.zone} disabled={props.disabled} handlers={handlers} />}
    />
  );
}
