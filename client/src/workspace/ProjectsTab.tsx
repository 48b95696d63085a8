// The tab "项目与分区": one chosen project with its counts, its lifecycle and archive, its
// sections and its tasks grouped by section. Its state comes from `useProjectsTab`; every text
// from the core is rendered as text.
import { StatusDialog } from "./StatusDialog";
import type { WorkspaceTabProps } from "./tabScreens";
import { TaskRows } from "./TaskRows";
import { projectStatusName } from "./taskFacts";
import {
  deleteSectionText,
  LIFECYCLE_STATUSES,
  lifecycleText,
  openTasksLine,
  useProjectsTab,
  type ProjectsTabModel,
} from "./useProjectsTab";

export const NO_PROJECTS_TEXT = "暂无项目。";

function valueOf(event: Event): string {
  return (event.currentTarget as HTMLInputElement).value;
}

function checkedOf(event: Event): boolean {
  return (event.currentTarget as HTMLInputElement).checked;
}

function Counts({ model }: { model: ProjectsTabModel }) {
  const { counts } = model;
  return (
    <p class="work-project-counts" aria-label="项目进度">
      {`已完成 ${counts.completed} · 未结束 ${counts.unfinished} · 已取消 ${counts.cancelled} · 叶子任务进度 ${counts.leavesDone}/${counts.leaves}`}
    </p>
  );
}

function LifecyclePanel({ model }: { model: ProjectsTabModel }) {
  const { lifecycle, actions, state, open } = model;
  if (lifecycle === null) return null;
  const off = state.saving;
  return (
    <section class="work-settings-panel" aria-label="项目状态与归档">
      <h3>项目状态与归档</h3>
      <label class="work-field">
        <span class="work-field-caption">项目状态</span>
        <select
          aria-label="项目状态"
          value={lifecycle.status}
          disabled={off}
          onChange={(event) => actions.setLifecycle({ status: valueOf(event) })}
        >
          {LIFECYCLE_STATUSES.map((status) => (
            <option key={status} value={status}>
              {projectStatusName(status)}
            </option>
          ))}
        </select>
      </label>
      <label>
        <input
          type="checkbox"
          checked={lifecycle.focused}
          disabled={off}
          onChange={(event) => actions.setLifecycle({ focused: checkedOf(event) })}
        />
        关注（保留旧追踪选择）
      </label>{" "}
      <label>
        <input
          type="checkbox"
          checked={lifecycle.archive}
          disabled={off}
          onChange={(event) => actions.setLifecycle({ archive: checkedOf(event) })}
        />
        归档
      </label>
      <p class="work-note">{openTasksLine(open.length)}</p>
      <label>
        <input
          type="checkbox"
          checked={lifecycle.cancelRemaining}
          disabled={off}
          onChange={(event) => actions.setLifecycle({ cancelRemaining: checkedOf(event) })}
        />
        结束项目时取消剩余任务
      </label>
      <div class="work-dialog-buttons">
        <button type="button" disabled={off} onClick={actions.previewLifecycle}>
          预览项目变更
        </button>
      </div>
    </section>
  );
}

function SectionPanel({ model }: { model: ProjectsTabModel }) {
  const { sections, section, sectionDraft, sectionDirty, actions, state } = model;
  const off = state.saving;
  return (
    <section class="work-settings-panel" aria-label="管理分区">
      <h3>管理分区</h3>
      <label class="work-field">
        <span class="work-field-caption">编辑分区</span>
        <select
          aria-label="编辑分区"
          value={section?.id ?? ""}
          disabled={off || sectionDirty}
          onChange={(event) => actions.chooseSection(valueOf(event))}
        >
          <option value="">新建分区</option>
          {sections.map((row) => (
            <option key={row.id} value={row.id}>
              {row.name}
            </option>
          ))}
        </select>
      </label>
      <label class="work-field">
        <span class="work-field-caption">分区名称</span>
        <input
          type="text"
          aria-label="分区名称"
          value={sectionDraft.name}
          disabled={state.saving}
          onInput={(event) => actions.setSection({ name: valueOf(event) })}
        />
      </label>
      <label class="work-field">
        <span class="work-field-caption">分区顺序</span>
        <input
          type="number"
          aria-label="分区顺序"
          min={0}
          step={1}
          value={sectionDraft.rank}
          disabled={state.saving}
          onInput={(event) => {
            const rank = Number(valueOf(event));
            if (Number.isInteger(rank) && rank >= 0) actions.setSection({ rank });
          }}
        />
      </label>
      <div class="work-dialog-buttons">
        <button
          type="button"
          disabled={state.saving || sectionDraft.name.trim() === ""}
          onClick={() => void actions.saveSection()}
        >
          保存分区
        </button>
        <button type="button" disabled={state.saving || !sectionDirty} onClick={actions.discardSection}>
          放弃分区修改
        </button>
        {section ? (
          <button type="button" disabled={off || sectionDirty} onClick={actions.askDelete}>
            删除分区
          </button>
        ) : null}
      </div>
    </section>
  );
}

function Dialogs({ model }: { model: ProjectsTabModel }) {
  const { state, lifecycle, open, section, tasks, actions } = model;
  if (state.lifecycleConfirm && lifecycle !== null) {
    return (
      <StatusDialog
        title="确认项目变更"
        text={lifecycleText(lifecycle, open)}
        saving={state.saving}
        onConfirm={() => void actions.confirmLifecycle()}
        onCancel={actions.cancelLifecycle}
      />
    );
  }
  if (state.deleteConfirm && section) {
    const count = tasks.filter((task) => task.sectionId === section.id).length;
    return (
      <StatusDialog
        title="确认删除分区"
        text={deleteSectionText(section, count)}
        saving={state.saving}
        onConfirm={() => void actions.confirmDelete()}
        onCancel={actions.cancelDelete}
      />
    );
  }
  return null;
}

export function ProjectsTab(props: WorkspaceTabProps) {
  const model = useProjectsTab(props);
  const { project, projects, actions, state } = model;
  if (props.work === null) return null;
  if (!project) return <p role="status">{NO_PROJECTS_TEXT}</p>;
  const work = props.work;
  return (
    <div class="work-projects">
      <label class="work-field">
        <span class="work-field-caption">选择项目</span>
        <select
          aria-label="选择项目"
          value={project.id}
          disabled={state.saving || model.lifecycleDirty || model.sectionDirty}
          onChange={(event) => actions.chooseProject(valueOf(event))}
        >
          {projects.map((row) => (
            <option key={row.id} value={row.id}>
              {row.name}
              {(row.archivedAt ?? null) !== null ? "（已归档）" : ""}
            </option>
          ))}
        </select>
      </label>
      <section class="work-project" aria-label={project.name}>
        <h3>
          {project.name} · {projectStatusName(project.status)}
        </h3>
        <Counts model={model} />
        <LifecyclePanel model={model} />
        <SectionPanel model={model} />
        <section class="work-project-tasks" aria-label="项目任务">
          {model.groups.map((group) => (
            <section class="work-day" key={group.id ?? ""} aria-label={group.name}>
              <h4>{group.name}</h4>
              <TaskRows
                work={work}
                zone={props.zone}
                disabled={props.busy}
                tasks={group.tasks}
                label={group.name}
                onOpen={(taskId) => props.openEditor({ kind: "task", taskId })}
                onStatus={props.chooseStatus}
              />
            </section>
          ))}
        </section>
      </section>
      <Dialogs model={model} />
    </div>
  );
}
