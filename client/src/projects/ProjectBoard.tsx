// The board of one project: a column per task status, a card per top-level task, the
// completion toggle, drags between columns and the small form that asks for a reason.
import type { JSX } from "preact";
import { WindowedList } from "../lib/windowing";
import type { ProjectTaskRow } from "./projectClient";
import { TASK_STATUS_LABELS } from "./labels";
import type { TreeNode } from "./taskTree";
import { statusRetryable, type FadeStage, type ReasonState, type StatusError } from "./useProjectsScreen";

export const TASK_DRAG_TYPE = "application/tavrin-task";
export const EMPTY_COLUMN_TEXT = "暂无任务";
export const CANCELLED_COLUMN_TITLE = "已取消";
const MINUS = "\u2212";

const COLUMNS = ["todo", "in_progress", "blocked", "completed"] as const;

type DragListener = (event: DragEvent) => void;

/**
 * Drag listeners under their lower-case names, which name the DOM events themselves in every
 * engine, whether or not it has the matching `on…` property.
 */
function dragListeners<E extends HTMLElement>(
  listeners: Record<"dragstart" | "dragover" | "drop", DragListener | undefined>,
): JSX.HTMLAttributes<E> {
  const props: Record<string, unknown> = {};
  for (const [name, listener] of Object.entries(listeners)) if (listener) props[`on${name}`] = listener;
  return props as JSX.HTMLAttributes<E>;
}

/** The column a card stands in: waiting tasks stand with the ones to do. */
export function columnOf(status: string): string {
  return status === "waiting" ? "todo" : status;
}

export interface ProjectBoardProps {
  roots: readonly TreeNode<ProjectTaskRow>[];
  showCancelled: boolean;
  busy: boolean;
  openTaskId: string | null;
  fades: Readonly<Record<string, FadeStage>>;
  reason: ReasonState | null;
  statusError: StatusError | null;
  onToggle(task: ProjectTaskRow): void;
  onMove(taskId: string, target: string): void;
  onChoose(taskId: string): void;
  onReason(text: string): void;
  onSubmitReason(): void;
  onCancelReason(): void;
  onRetry(): void;
  onReread(): void;
}

function Card({ node, props }: { node: TreeNode<ProjectTaskRow>; props: ProjectBoardProps }) {
  const task = node.item;
  const cancelled = task.status === "cancelled";
  const completed = task.status === "completed";
  const subtasks = node.children.filter((child) => child.item.status !== "cancelled").length;
  const fade = props.fades[task.taskId];
  const classes = ["board-card", completed ? "is-completed" : "", fade ? `is-${fade}` : ""].filter(Boolean);
  return (
    <li
      class={classes.join(" ")}
      data-task-id={task.taskId}
      data-status={task.status}
      draggable={!cancelled && !props.busy}
      {...dragListeners<HTMLLIElement>({
        dragstart: (event) => {
          if (!event.dataTransfer) return;
          event.dataTransfer.setData(TASK_DRAG_TYPE, task.taskId);
          event.dataTransfer.effectAllowed = "move";
        },
        dragover: undefined,
        drop: undefined,
      })}
    >
      {cancelled ? (
        <span class="board-cancelled-mark" aria-label="已取消" role="img">
          {MINUS}
        </span>
      ) : (
        <button
          type="button"
          class="board-toggle"
          role="checkbox"
          aria-checked={completed}
          aria-label={completed ? "撤销完成" : "标为完成"}
          disabled={props.busy}
          onClick={() => props.onToggle(task)}
        />
      )}
      <div class="board-card-body">
        <button
          type="button"
          class="board-card-title"
          aria-pressed={props.openTaskId === task.taskId}
          onClick={() => props.onChoose(task.taskId)}
        >
          {task.title}
        </button>
        <div class="board-card-meta">
          {task.status === "waiting" ? <span class="board-waiting">{TASK_STATUS_LABELS.waiting}</span> : null}
          {subtasks > 0 ? <span>{subtasks} 个子任务</span> : null}
          {task.executionDate !== null ? <span class="board-plan-date">{task.executionDate}</span> : null}
          {task.important ? (
            <span class="board-important" role="img" aria-label="重要任务">
              ★
            </span>
          ) : null}
        </div>
        {task.statusReason !== "" ? <p class="board-reason">{task.statusReason}</p> : null}
      </div>
    </li>
  );
}

function Column({
  status,
  title,
  cards,
  props,
}: {
  status: string;
  title: string;
  cards: readonly TreeNode<ProjectTaskRow>[];
  props: ProjectBoardProps;
}) {
  return (
    <section
      class="board-column"
      aria-label={title}
      data-column={status}
      {...dragListeners({
        dragstart: undefined,
        dragover: (event) => {
          if (event.dataTransfer?.types.includes(TASK_DRAG_TYPE)) event.preventDefault();
        },
        drop: (event) => {
          const taskId = event.dataTransfer?.getData(TASK_DRAG_TYPE) ?? "";
          if (taskId === "") return;
          event.preventDefault();
          props.onMove(taskId, status);
        },
      })}
    >
      <h3>
        {title} <span class="board-count">{cards.length}</span>
      </h3>
      {cards.length === 0 ? (
        <p class="board-empty">{EMPTY_COLUMN_TEXT}</p>
      ) : (
        <WindowedList class="board-cards" items={cards} row={(node) => <Card key={node.id} node={node} props={props} />} />
      )}
    </section>
  );
}

function ReasonForm({ props, reason }: { props: ProjectBoardProps; reason: ReasonState }) {
  const blocked = reason.status === "blocked";
  const failed = props.statusError?.kept === true;
  return (
    <form
      class="board-reason-form"
      aria-label={blocked ? "阻塞原因" : "取消任务原因"}
      onSubmit={(event) => {
        event.preventDefault();
        props.onSubmitReason();
      }}
    >
      <p>
        {blocked ? "阻塞" : "取消"}：{reason.task.title}
      </p>
      <input
        value={reason.reason}
        placeholder={blocked ? "填写阻塞原因" : "填写取消原因"}
        disabled={props.busy}
        onInput={(event) => props.onReason((event.target as HTMLInputElement).value)}
      />
      <button type="submit" class="primary" disabled={props.busy || reason.reason.trim() === ""}>
        {props.busy ? "保存中…" : failed ? "重试" : "保存"}
      </button>
      <button type="button" disabled={props.busy} onClick={props.onCancelReason}>
        取消
      </button>
    </form>
  );
}

export function ProjectBoard(props: ProjectBoardProps) {
  const byColumn = new Map<string, TreeNode<ProjectTaskRow>[]>();
  for (const node of props.roots) {
    const column = columnOf(node.item.status);
    const cards = byColumn.get(column);
    if (cards) cards.push(node);
    else byColumn.set(column, [node]);
  }
  const cancelled = byColumn.get("cancelled") ?? [];
  return (
    <div class="project-board-area">
      {props.statusError !== null ? (
        <div class="board-error">
          <p role="alert">{props.statusError.text}</p>
          {statusRetryable(props.statusError) ? (
            <button type="button" disabled={props.busy} onClick={props.onRetry}>
              重试
            </button>
          ) : null}
          <button type="button" disabled={props.busy} onClick={props.onReread}>
            重新读取
          </button>
        </div>
      ) : null}
      {props.reason !== null ? <ReasonForm props={props} reason={props.reason} /> : null}
      <div class="project-board">
        {COLUMNS.map((status) => (
          <Column
            key={status}
            status={status}
            title={TASK_STATUS_LABELS[status]}
            cards={byColumn.get(status) ?? []}
            props={props}
          />
        ))}
        {props.showCancelled && cancelled.length > 0 ? (
          <Column status="cancelled" title={CANCELLED_COLUMN_TITLE} cards={cancelled} props={props} />
        ) : null}
      </div>
    </div>
  );
}
