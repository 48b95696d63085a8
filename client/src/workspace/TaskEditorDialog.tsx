// The task editor "任务属性": the title, the quick dates of a new task, the more options with the
// property fields, the plan warning and save preview, and for an existing task the subtask
// composer, the move section, the task's activity and its related records. Every text from the
// core is shown as text.
import { useMemo, useRef } from "preact/hooks";
import { useUnsavedInput } from "../core/closeGuard";
import type { ProductivitySnapshot, SnapshotTask } from "../core/commands";
import { Picker, type PickerItem } from "../lib/Picker";
import { nextDay } from "../tasks/labels";
import { planDays } from "../tasks/panels/drawer";
import { SubtaskComposer } from "../tasks/panels/SubtaskComposer";
import { useDialogFocus } from "./dialogFocus";
import {
  moveDirty,
  parentChoices,
  planWarning,
  propertiesDirty,
  TIME_FIELDS,
  type EditorState,
  type TimeDraft,
} from "./editor";
import { PropertyFields } from "./PropertyFields";
import { RelatedRecords } from "./RelatedRecords";
import { subtreeOf } from "../personal/personalClient";
import { isClosedProject, isOpenProject, moveConfirmText, timeText } from "./taskFacts";
import type { WorkspaceViewModel } from "./useWorkspaceView";

export const UNSAVED_BEFORE_MOVE_TEXT = "请先保存或取消属性修改，再移动或拆分任务。";
export const PREVIEW_NOTE = "原文不会自动解析或删减。";
export const NO_PROJECT_TEXT = "独立任务";

function draftTimeText(value: TimeDraft): string {
  if (value.kind === "date") return value.date || "未设置";
  if (value.kind === "instant") return value.local.replace("T", " ") || "未设置";
  return "未设置";
}

function projectChoices(work: ProductivitySnapshot, current: string | null) {
  return work.projects.filter((project) => isOpenProject(project) || project.id === current);
}

function projectItems(work: ProductivitySnapshot, current: string | null, markClosed: boolean): PickerItem[] {
  return projectChoices(work, current).map((project) => ({
    value: project.id,
    label: markClosed && isClosedProject(project) ? `${project.name}（已结束）` : project.name,
  }));
}

function SavePreview({ editor, work }: { editor: EditorState; work: ProductivitySnapshot }) {
  const { draft } = editor;
  const project = work.projects.find((candidate) => candidate.id === draft.projectId);
  const labelNames = ((work.labels as { id: string; name: string }[] | undefined) ?? [])
    .filter((label) => draft.labels.includes(label.id))
    .map((label) => label.name);
  return (
    <section class="work-preview" aria-label="保存预览">
      <h3>保存预览</h3>
      <dl>
        <dt>标题</dt>
        <dd>{draft.title.trim()}</dd>
        <dt>优先级</dt>
        <dd>P{draft.priority}</dd>
        <dt>项目</dt>
        <dd>{project ? project.name : NO_PROJECT_TEXT}</dd>
        {TIME_FIELDS.map(({ key, label }) => [<dt key={`${key}-t`}>{label}</dt>, <dd key={`${key}-d`}>{draftTimeText(draft[key])}</dd>])}
        <dt>标签</dt>
        <dd>{labelNames.length === 0 ? "无" : labelNames.join("、")}</dd>
      </dl>
      <p>{PREVIEW_NOTE}</p>
    </section>
  );
}

function MoveSection({ model, editor, work }: { model: WorkspaceViewModel; editor: EditorState; work: ProductivitySnapshot }) {
  const dispatch = model.actions.editor;
  const { move } = editor;
  const saving = model.state.saving;
  const parents = useMemo(
    () => parentChoices(work, editor.taskId, move.projectId).map((task) => ({ value: task.id, label: task.title })),
    [work, editor.taskId, move.projectId],
  );
  const projects = useMemo(() => projectItems(work, editor.moveBase.projectId, false), [work, editor.moveBase.projectId]);
  const sections = ((work.sections as { id: string; projectId: string; name: string }[] | undefined) ?? []).filter(
    (section) => move.projectId !== null && section.projectId === move.projectId,
  );
  const unsaved = propertiesDirty(editor);
  return (
    <section class="work-move" aria-label="移动、分区与父子关系">
      <h3>移动、分区与父子关系</h3>
      <label class="work-field">
        <span class="work-field-caption">目标项目</span>
        <Picker
          label="目标项目"
          items={projects}
          value={move.projectId ?? ""}
          emptyLabel={NO_PROJECT_TEXT}
          disabled={saving}
          onChoose={(value) => dispatch({ type: "move", change: { projectId: value || null } })}
        />
      </label>
      <label class="work-field">
        <span class="work-field-caption">父任务</span>
        <Picker
          label="父任务"
          items={parents}
          value={move.parentId ?? ""}
          emptyLabel="无"
          disabled={saving}
          onChoose={(value) => dispatch({ type: "move", change: { parentId: value || null } })}
        />
      </label>
      <label class="work-field">
        <span class="work-field-caption">分区</span>
        <select
          aria-label="分区"
          value={move.sectionId ?? ""}
          disabled={saving || move.parentId !== null}
          onChange={(event) => dispatch({ type: "move", change: { sectionId: event.currentTarget.value || null } })}
        >
          <option value="">未分区</option>
          {sections.map((section) => (
            <option key={section.id} value={section.id}>
              {section.name}
            </option>
          ))}
        </select>
      </label>
      {unsaved ? <p class="work-note">{UNSAVED_BEFORE_MOVE_TEXT}</p> : null}
      <button
        type="button"
        disabled={unsaved || saving || !moveDirty(editor)}
        onClick={() => dispatch({ type: "moveConfirm", shown: true })}
      >
        预览移动
      </button>
      {editor.moveConfirm ? (
        <div class="work-confirm" role="dialog" aria-label="确认移动">
          <p>{moveConfirmText(subtreeOf(work, editor.taskId))}</p>
          <button type="button" disabled={saving} onClick={() => void model.actions.confirmMove()}>
            确认移动
          </button>
          <button type="button" disabled={saving} onClick={() => dispatch({ type: "moveConfirm", shown: false })}>
            返回
          </button>
        </div>
      ) : null}
    </section>
  );
}

interface JournalRow {
  id: string;
  entityId: string;
  occurredAt: string;
  payload: { action?: { type?: unknown } } | null;
}

function TaskActivity({ work, taskId, zone }: { work: ProductivitySnapshot; taskId: string; zone: string }) {
  const rows = ((work.events as JournalRow[] | undefined) ?? []).filter((row) => row.entityId === taskId);
  return (
    <section class="work-activity" aria-label="任务活动">
      <h3>任务活动</h3>
      <ul>
        {rows.map((row) => (
          <li key={row.id}>
            <span class="work-activity-time">{timeText({ kind: "instant", atUtc: row.occurredAt }, zone)}</span>{" "}
            <span class="work-activity-type">{String(row.payload?.action?.type ?? "")}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}

function footerText(editor: EditorState): string {
  const plan = editor.draft.plan;
  return plan.kind === "none" ? "保存到收件箱 · Enter 添加" : `保存到 ${draftTimeText(plan)}`;
}

export function TaskEditorDialog({ model, editor, work }: { model: WorkspaceViewModel; editor: EditorState; work: ProductivitySnapshot }) {
  const { actions, zone, today, state } = model;
  const dispatch = actions.editor;
  const { draft } = editor;
  const task: SnapshotTask | undefined = model.findTask(editor.taskId);
  const warning = planWarning(draft, zone);
  const root = useRef<HTMLDialogElement>(null);
  useDialogFocus(root, actions.closeEditor);
  const saving = state.saving;
  const unsaved = propertiesDirty(editor);
  useUnsavedInput(unsaved || moveDirty(editor));
  const tomorrow = nextDay(today);
  const quick = (date: string | null) =>
    dispatch({ type: "time", field: "plan", change: date === null ? { kind: "none" } : { kind: "date", date } });
  const planDate = draft.plan.kind === "date" ? draft.plan.date : null;
  const more = editor.more || !editor.isNew;
  const days = task ? planDays(work, task.id) : [];

  return (
    <dialog
      open
      class="work-dialog work-editor"
      aria-label="任务属性"
      ref={root}
      onKeyDown={(event) => {
        if (event.key === "Enter" && (event.ctrlKey || event.metaKey) && !event.isComposing) {
          event.preventDefault();
          void actions.saveEditor();
        }
      }}
    >
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void actions.saveEditor();
        }}
      >
        <header class="work-editor-head">
          <h2>{editor.isNew ? "添加任务" : "任务详情"}</h2>
          <button type="button" class="work-editor-close" aria-label="关闭任务属性" onClick={actions.closeEditor}>
            ×
          </button>
        </header>
        <label class="work-field">
          <span class="work-field-caption">标题</span>
          <input
            type="text"
            aria-label="标题"
            required
            value={draft.title}
            disabled={saving}
            onInput={(event) => {
              dispatch({ type: "edit", change: { title: event.currentTarget.value } });
            }}
          />
        </label>
        {editor.isNew ? (
          <div class="work-quick-dates" role="group" aria-label="快捷日期">
            <button type="button" aria-pressed={planDate === today} disabled={saving} onClick={() => quick(today)}>
              今天
            </button>
            <button type="button" aria-pressed={planDate === tomorrow} disabled={saving} onClick={() => quick(tomorrow)}>
              明天
            </button>
            <button type="button" aria-pressed={draft.plan.kind === "none"} disabled={saving} onClick={() => quick(null)}>
              没有日期
            </button>
            <input
              type="date"
              aria-label="选择日期"
              value={planDate ?? ""}
              disabled={saving}
              onChange={(event) => quick(event.currentTarget.value || null)}
            />
          </div>
        ) : null}
        {editor.isNew ? (
          <button type="button" class="work-more" aria-expanded={editor.more} onClick={() => dispatch({ type: "more", open: !editor.more })}>
            {editor.more ? "收起选项" : "更多选项"}
          </button>
        ) : null}
        {more ? (
          <div class="work-more-fields">
            <label class="work-field">
              <span class="work-field-caption">说明</span>
              <textarea
                aria-label="说明"
                value={draft.notes}
                disabled={saving}
                onInput={(event) => dispatch({ type: "edit", change: { notes: event.currentTarget.value } })}
              />
            </label>
            <label class="work-field">
              <span class="work-field-caption">项目</span>
              <Picker
                label="项目"
                items={projectItems(work, editor.base.projectId, true)}
                value={draft.projectId ?? ""}
                emptyLabel={NO_PROJECT_TEXT}
                disabled={saving || !editor.isNew}
                onChoose={(value) => dispatch({ type: "edit", change: { projectId: value || null } })}
              />
            </label>
            <PropertyFields
              draft={draft}
              work={work}
              disabled={saving}
              onEdit={(change) => dispatch({ type: "edit", change })}
              onTime={(field, change) => dispatch({ type: "time", field, change })}
              onLabel={(id, on) => dispatch({ type: "label", id, on })}
            />
          </div>
        ) : null}
        {warning !== null ? <p class="work-warning" role="status">{warning}</p> : null}
        {editor.preview ? <SavePreview editor={editor} work={work} /> : null}
        {editor.error !== null ? <p role="alert">{editor.error}</p> : null}
        <footer class="work-editor-footer">
          <span>{footerText(editor)}</span>
          <span>Ctrl + Enter 保存</span>
          <button type="submit" disabled={saving || draft.title.trim() === ""}>
            {editor.preview ? "确认保存" : "保存"}
          </button>
          <button type="button" onClick={actions.closeEditor}>
            取消
          </button>
        </footer>
      </form>
      {!editor.isNew && task ? (
        <>
          {unsaved ? null : (
            <SubtaskComposer
              parent={{ taskId: task.id, version: task.version, status: task.status, planDay: days.at(-1) ?? null }}
              onSaved={() => {
                model.host.onChanged();
                actions.reload();
              }}
            />
          )}
          <MoveSection model={model} editor={editor} work={work} />
          <TaskActivity work={work} taskId={task.id} zone={zone} />
          <RelatedRecords targetType="task" targetId={task.id} />
        </>
      ) : null}
    </dialog>
  );
}
