// The tab "项目与分区": one chosen project with its counts, its lifecycle and archive, its
// sections and its tasks grouped by section. Its state comes from `useProjectsTab`; every text
// from the core is rendered as text.
import { useMemo } from "preact/hooks";
import { Picker } from "../lib/Picker";
import { StatusDialog } from "./StatusDialog";
import { CheckField, EntryChoice, TextField, valueOf } from "./tabFields";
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

function Counts({ model }: { model: ProjectsTabModel }) {
  const { counts } = model;
  return (
    <p class="work-project-counts" aria-label="项目进度">
      {`已完成 ${counts.completed} · 未结束 ${counts.unfinished} · 已取消 ${counts.cancelled} · 叶子任务进度 ${counts.leavesDone}/${counts.leaves}`}
    </p>
  );
}

function LifecyclePanel({ model }: { model: ProjectsTabModel }) {
  const { lifecycle, actions, saving, open } = model;
  if (lifecycle === null) return null;
  return (
    <section class="work-settings-panel" aria-label="项目状态与归档">
      <h3>项目状态与归档</h3>
      <label class="work-field">
        <span class="work-field-caption">项目状态</span>
        <select
          aria-label="项目状态"
          value={lifecycle.status}
          disabled={saving}
          onChange={(event) => actions.setLifecycle({ status: valueOf(event) })}
        >
          {LIFECYCLE_STATUSES.map((status) => (
            <option key={status} value={status}>
              {projectStatusName(status)}
            </option>
          ))}
        </select>
      </label>
      <CheckField
        caption="关注（保留旧追踪选择）"
        checked={lifecycle.focused}
        disabled={saving}
        onChange={(focused) => actions.setLifecycle({ focused })}
      />{" "}
      <CheckField caption="归档" checked={lifecycle.archive} disabled={saving} onChange={(archive) => actions.setLifecycle({ archive })} />
      <p class="work-note">{openTasksLine(open.length)}</p>
      <CheckField
        caption="结束项目时取消剩余任务"
        checked={lifecycle.cancelRemaining}
        disabled={saving}
        onChange={(cancelRemaining) => actions.setLifecycle({ cancelRemaining })}
      />
      <div class="work-dialog-buttons">
        <button type="button" disabled={saving} onClick={actions.previewLifecycle}>
          预览项目变更
        </button>
      </div>
    </section>
  );
}

function SectionPanel({ model }: { model: ProjectsTabModel }) {
  const { sections, section, sectionDraft, sectionDirty, actions, saving } = model;
  return (
    <section class="work-settings-panel" aria-label="管理分区">
      <h3>管理分区</h3>
      <EntryChoice
        caption="编辑分区"
        newText="新建分区"
        value={section?.id ?? ""}
        rows={sections}
        disabled={saving || sectionDirty}
        onChoose={actions.chooseSection}
      />
      <TextField caption="分区名称" value={sectionDraft.name} disabled={saving} onInput={(name) => actions.setSection({ name })} />
      <TextField
        caption="分区顺序"
        type="number"
        value={sectionDraft.rank}
        disabled={saving}
        onInput={(text) => {
          const rank = Number(text);
          if (text !== "" && Number.isInteger(rank) && rank >= 0) actions.setSection({ rank });
        }}
      />
      <div class="work-dialog-buttons">
        <button
          type="button"
          disabled={saving || sectionDraft.name.trim() === ""}
          onClick={() => void actions.saveSection()}
        >
          保存分区
        </button>
        <button type="button" disabled={saving || !sectionDirty} onClick={actions.discardSection}>
          放弃分区修改
        </button>
        {section ? (
          <button type="button" disabled={saving || sectionDirty} onClick={actions.askDelete}>
            删除分区
          </button>
        ) : null}
      </div>
    </section>
  );
}

function Dialogs({ model }: { model: ProjectsTabModel }) {
  const { state, saving, lifecycle, open, section, tasks, actions } = model;
  if (state.lifecycleConfirm && lifecycle !== null) {
    return (
      <StatusDialog
        title="确认项目变更"
        text={lifecycleText(lifecycle, open)}
        saving={saving}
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
        saving={saving}
        onConfirm={() => void actions.confirmDelete()}
        onCancel={actions.cancelDelete}
      />
    );
  }
  return null;
}

export function ProjectsTab(props: WorkspaceTabProps) {
  const model = useProjectsTab(props);
  const { project, projects, actions, saving } = model;
  const projectItems = useMemo(
    () => projects.map((row) => ({ value: row.id, label: `${row.name}${(row.archivedAt ?? null) !== null ? "（已归档）" : ""}` })),
    [projects],
  );
  if (props.work === null) return null;
  if (!project) return <p role="status">{NO_PROJECTS_TEXT}</p>;
  const work = props.work;
  return (
    <div class="work-projects">
      <label class="work-field">
        <span class="work-field-caption">选择项目</span>
        <Picker
          label="选择项目"
          items={projectItems}
          value={project.id}
          disabled={saving || model.lifecycleDirty || model.sectionDirty}
          onChoose={actions.chooseProject}
        />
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
