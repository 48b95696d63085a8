// One task row of the workspace view: its facts and the status choice. Every text from the
// workspace is rendered as text.
import type { ProductivitySnapshot, SnapshotTask } from "../core/commands";
import { projectStatusName, statusName, TASK_STATUSES, timeText } from "./taskFacts";

export interface TaskRowProps {
  task: SnapshotTask;
  work: ProductivitySnapshot;
  zone: string;
  disabled: boolean;
  onOpen(): void;
  onStatus(status: string): void;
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

export function TaskRow({ task, work, zone, disabled, onOpen, onStatus }: TaskRowProps) {
  const project = work.projects.find((candidate) => candidate.id === task.projectId);
  const labelNames = new Map((work.labels as { id: string; name: string }[] | undefined)?.map((l) => [l.id, l.name]));
  const labels = Array.isArray(task.labels) ? (task.labels as string[]) : [];
  const times = [
    ["计划", timeText(task.plan, zone)],
    ["截止", timeText(task.deadline, zone)],
    ["跟进", timeText(task.followUp, zone)],
  ] as const;
  const important = task.important === true || task.important === 1;
  return (
    <li class={task.parentId !== null ? "work-row work-subtask" : "work-row"} data-task={task.id}>
      <button type="button" class="work-row-title" onClick={onOpen}>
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
          if (chosen !== task.status) onStatus(chosen);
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
}

export function TaskRows(props: Omit<TaskRowProps, "task" | "onOpen" | "onStatus"> & {
  tasks: readonly SnapshotTask[];
  label: string;
  onOpen(taskId: string): void;
  onStatus(taskId: string, status: string): void;
}) {
  return (
    <ul class="work-rows" aria-label={props.label}>
      {props.tasks.map((task) => (
        <TaskRow
          key={task.id}
          task={task}
          work={props.work}
          zone={props.zone}
          disabled={props.disabled}
          onOpen={() => props.onOpen(task.id)}
          onStatus={(status) => props.onStatus(task.id, status)}
        />
      ))}
    </ul>
  );
}
