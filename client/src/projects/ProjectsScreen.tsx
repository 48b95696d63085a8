// The projects view: the overview with no project selected, else the project's header, its
// tabs and its board; the project form over either; the task panel beside the board.
import type { ComponentType } from "preact";
import { useState } from "preact/hooks";
import { AssistantDialog } from "../ai/assistant/AssistantDialog";
import type { SnapshotTask } from "../core/commands";
import { asFailure } from "../core/failure";
import { browserTimeZone } from "../core/prepareDay";
import { TodosList } from "../personal/TodosScreen";
import { ProjectRowPanel } from "../tasks/panels/ProjectRowPanel";
import { workspaceZone } from "../day/suggestions";
import { ProjectBoard } from "./ProjectBoard";
import type { ProjectTaskRow } from "./projectClient";
import { ProjectForm } from "./ProjectForm";
import { ProjectHeader } from "./ProjectHeader";
import { ProjectOverview } from "./ProjectOverview";
import { useProgressClock } from "./progressLine";
import { projectTaskTree, type TreeNode } from "./taskTree";
import { useProjectsScreen, type ProjectsScreenOwnProps } from "./useProjectsScreen";
import "./projects.css";

export const LOAD_RETRY_TEXT = "重新读取项目";
export const TASKS_LOADING_TEXT = "正在读取任务…";

/** What the view hands the task panel it opens for a row of `project_tasks`. */
export interface ProjectTaskPanelProps {
  row: ProjectTaskRow;
  onClose(): void;
  /** A save went through: the view reads the project again. */
  onSaved(): void;
}

export interface ProjectsScreenViewProps extends ProjectsScreenOwnProps {
  taskPanel?: ComponentType<ProjectTaskPanelProps>;
}

function treeOf(rows: readonly ProjectTaskRow[]): { roots: TreeNode<ProjectTaskRow>[]; error: string | null } {
  try {
    return { roots: projectTaskTree(rows), error: null };
  } catch (failure) {
    return { roots: [], error: asFailure(failure).text };
  }
}

export function ProjectsScreen(props: ProjectsScreenViewProps) {
  const model = useProjectsScreen(props);
  const [assistantOpen, setAssistantOpen] = useState(false);
  const { state, actions, selected } = model;
  const now = useProgressClock();
  const Panel = props.taskPanel ?? ProjectRowPanel;
  const snapshot = state.data?.snapshot ?? null;
  const timeZone = workspaceZone(snapshot, browserTimeZone());
  const selectedId = props.selectedProjectId;
  const current = selectedId === null || state.dataFor === selectedId;
  const tasksOf = (projectId: string): SnapshotTask[] =>
    (snapshot?.tasks ?? []).filter((task) => task.projectId === projectId);

  const failed = state.loadError !== null && !state.loading;
  const loadError = failed ? (
    <div class="projects-load-error">
      <p role="alert">{state.loadError}</p>
      <button type="button" onClick={actions.reload}>
        {LOAD_RETRY_TEXT}
      </button>
    </div>
  ) : null;

  let body;
  if (failed && selectedId !== null) {
    body = null;
  } else if (selectedId === null) {
    body = (
      <ProjectOverview
        snapshot={snapshot}
        showArchived={state.showArchived}
        notice={state.notice}
        now={now}
        timeZone={timeZone}
        onShowArchived={actions.setShowArchived}
        onOpen={(id) => props.onSelect(id)}
        onEdit={actions.editProject}
        onNew={actions.newProject}
      />
    );
  } else if (!current) {
    body = <p role="status">{TASKS_LOADING_TEXT}</p>;
  } else if (selected === null) {
    body = (
      <div class="project-missing">
        <button type="button" onClick={() => props.onSelect(null)}>
          {"\u2190"} 全部项目
        </button>
      </div>
    );
  } else {
    const rows = state.data?.tasks ?? [];
    const tree = treeOf(rows);
    const anyCancelled = tree.roots.some((node) => node.item.status === "cancelled");
    const openRow = rows.find((row) => row.taskId === state.openTaskId) ?? null;
    body = (
      <div class="project-view">
        <ProjectHeader
          project={selected}
          tasks={tasksOf(selected.id)}
          now={now}
          timeZone={timeZone}
          tab={state.tab}
          onTab={actions.setTab}
          onBack={() => props.onSelect(null)}
          onArchived={props.onOpenSettings}
          onSettings={() => actions.editProject(selected.id)}
          onPlanner={() => props.onOpenAiPlanner({ mode: "decompose", projectId: selected.id })}
          onAssistant={() => setAssistantOpen(true)}
        />
        {assistantOpen ? <AssistantDialog projectId={selected.id} onClose={() => setAssistantOpen(false)} /> : null}
        <div class="project-work">
        <div class="project-tab-panel" id="project-tab-panel" role="tabpanel" aria-labelledby={`project-tab-${state.tab}`}>
          {state.tab === "list" ? (
            <TodosList
              revision={props.revision}
              focusCounter={0}
              projectId={selected.id}
              onChanged={props.onChanged}
            />
          ) : (
            <>
              {anyCancelled ? (
                <div class="board-filter" role="group" aria-label="任务筛选">
                  <button type="button" onClick={() => actions.setShowCancelled(!state.showCancelled)}>
                    {state.showCancelled ? "隐藏已取消任务" : "显示已取消任务"}
                  </button>
                </div>
              ) : null}
              {tree.error !== null ? (
                <p role="alert">{tree.error}</p>
              ) : (
                <ProjectBoard
                  roots={tree.roots}
                  showCancelled={state.showCancelled}
                  busy={state.statusSaving}
                  openTaskId={state.openTaskId}
                  fades={state.fades}
                  reason={state.reason}
                  statusError={state.statusError}
                  onToggle={actions.toggleDone}
                  onMove={actions.moveTask}
                  onChoose={actions.chooseTask}
                  onReason={actions.setReason}
                  onSubmitReason={actions.submitReason}
                  onCancelReason={actions.cancelReason}
                  onRetry={actions.retryStatus}
                  onReread={actions.rereadAfterStatus}
                />
              )}
            </>
          )}
        </div>
        {openRow !== null ? (
          <Panel
            key={openRow.taskId}
            row={openRow}
            onClose={actions.closeTask}
            onSaved={actions.taskSaved}
          />
        ) : null}
        </div>
      </div>
    );
  }

  return (
    <section class="projects-screen" aria-label="项目">
      {loadError}
      {body}
      {state.form !== null ? (
        <ProjectForm
          form={state.form}
          onName={actions.setFormName}
          onOutcome={actions.setFormOutcome}
          onSubmit={actions.submitForm}
          onCancel={actions.cancelForm}
        />
      ) : null}
    </section>
  );
}
