// The three task panels on their shared layout: the day task editor, the unplanned task panel
// and the project task panel. Each kind keeps its own command clients for the life of the page,
// so a save left unconfirmed when a panel closed is still resent unchanged when it opens again.
import { useMemo } from "preact/hooks";
import type { PlanItemView } from "../../core/commands";
import { readDay } from "../../core/planning";
import type { PictureEncoder } from "../pictures";
import { deviceZone } from "../values";
import { daySaver, newPanelClients, projectSaver, unplannedSaver, type PanelClients } from "./savers";
import { PROJECT_RELOAD_TEXT, TaskPanelView } from "./TaskPanelView";
import { usePanelTaskActions } from "../../personal/panelTaskActions";
import type { PersonalTaskClient } from "../../personal/personalClient";
import { useTaskPanel, type PanelModel } from "./useTaskPanel";

const CLIENTS = { day: newPanelClients(), unplanned: newPanelClients(), project: newPanelClients() };

interface CommonProps {
  taskId: string;
  onClose(): void;
  /** Tests pass their own clients, clock and picture encoder. */
  clients?: PanelClients;
  now?(): number;
  encoder?: PictureEncoder;
  personal?: PersonalTaskClient;
  /** The task moved to another project through the selector. */
  onMoved?(): void;
  /** The task went to the trash; without a handler the panel just closes. */
  onDeleted?(): void;
}

/** The selector and delete button of a panel, on the panel's own flush. */
function useTaskActions(props: CommonProps, model: PanelModel) {
  return usePanelTaskActions({
    taskId: props.taskId,
    flush: model.actions.flush,
    onMoved: () => {
      model.actions.reload();
      props.onMoved?.();
    },
    onDeleted: () => (props.onDeleted ?? props.onClose)(),
    client: props.personal,
  });
}

export interface DayTaskEditorProps extends CommonProps {
  item: PlanItemView;
  /** The day list's zone: the workspace zone, else the device zone. */
  zone: string;
  /** An edit happened; the item may stand on another day. */
  onEdited(item: PlanItemView): void;
  /** Only details were saved. */
  onSaved(item: PlanItemView): void;
}

/** The row of a plan item in its day's list, read again; null when it is no longer there. */
async function readRowAgain(item: PlanItemView): Promise<PlanItemView | null> {
  const rows = await readDay(item.executionDate);
  return rows.find((row) => row.planId === item.planId) ?? null;
}

export function DayTaskEditor(props: DayTaskEditorProps) {
  const clients = props.clients ?? CLIENTS.day;
  const latest = useMemo(() => ({ props }), []);
  latest.props = props;
  const saver = useMemo(
    () =>
      daySaver(clients, props.zone, {
        edited: (item) => latest.props.onEdited(item),
        saved: (item) => latest.props.onSaved(item),
      }),
    [clients, props.zone, latest],
  );
  const model = useTaskPanel({
    kind: "day",
    taskId: props.taskId,
    item: props.item,
    saver,
    reloadItem: readRowAgain,
    discardPending: (taskId) => {
      clients.details.discard(taskId);
      clients.edit.discard(taskId);
    },
    onClose: props.onClose,
  });
  const taskActions = useTaskActions(props, model);
  return (
    <TaskPanelView
      taskActions={taskActions}
      model={model}
      label="任务详情"
      dayChoices="planned"
      zone={props.zone}
      now={props.now ?? Date.now}
      encoder={props.encoder}
    />
  );
}

export type UnplannedContext = "收件箱" | "项目" | "杂事";

export interface UnplannedTaskPanelProps extends CommonProps {
  context: UnplannedContext;
  /** The task was scheduled on this day. */
  onScheduled(date: string): void;
}

export function UnplannedTaskPanel(props: UnplannedTaskPanelProps) {
  const clients = props.clients ?? CLIENTS.unplanned;
  const latest = useMemo(() => ({ props }), []);
  latest.props = props;
  const saver = useMemo(() => unplannedSaver(clients, (date) => latest.props.onScheduled(date)), [clients, latest]);
  const model = useTaskPanel({
    kind: "unplanned",
    taskId: props.taskId,
    saver,
    discardPending: (taskId) => {
      clients.details.discard(taskId);
    },
    onClose: props.onClose,
  });
  const taskActions = useTaskActions(props, model);
  return (
    <TaskPanelView
      taskActions={taskActions}
      model={model}
      label={`${props.context}任务详情`}
      dayChoices="unplanned"
      zone={deviceZone()}
      now={props.now ?? Date.now}
      encoder={props.encoder}
    />
  );
}

export interface ProjectTaskPanelProps extends CommonProps {
  /** The version the project's task list shows for the row. */
  rowVersion?: number;
  /** A save succeeded: the projects view reads again. */
  onSaved(): void;
}

export function ProjectTaskPanel(props: ProjectTaskPanelProps) {
  const clients = props.clients ?? CLIENTS.project;
  const latest = useMemo(() => ({ props }), []);
  latest.props = props;
  const saver = useMemo(() => projectSaver(clients, () => latest.props.onSaved()), [clients, latest]);
  const model = useTaskPanel({
    kind: "project",
    taskId: props.taskId,
    saver,
    rowVersion: props.rowVersion,
    discardPending: (taskId) => clients.details.discard(taskId),
    onClose: props.onClose,
  });
  const taskActions = useTaskActions(props, model);
  return (
    <TaskPanelView
      taskActions={taskActions}
      model={model}
      label="项目任务详情"
      dayChoices={null}
      zone={deviceZone()}
      now={props.now ?? Date.now}
      reloadText={PROJECT_RELOAD_TEXT}
      encoder={props.encoder}
    />
  );
}
