// The weekly review editor: the period, the four texts and the linked projects, with the save
// and cancel buttons. Every text is rendered as text.
import { MAX_TEXT_LENGTH, projectName, type ReviewProject, type WeeklyReview } from "./reviewClient";
import type { ReviewModel } from "./useReviewScreen";

type TextKey = "achievements" | "blockers" | "stopPause" | "nextFocus";
const TEXT_FIELDS: readonly { key: TextKey; label: string }[] = [
  { key: "achievements", label: "推进成果" },
  { key: "blockers", label: "阻塞" },
  { key: "stopPause", label: "停止 / 暂停" },
  { key: "nextFocus", label: "下周重点" },
];
const MISSING_LINK_TEXT = "关联项目已删除（取消勾选后可保存）";

function ProjectBoxes({ model, editor, projects }: { model: ReviewModel; editor: WeeklyReview; projects: ReviewProject[] }) {
  const known = new Set(projects.map((p) => p.id));
  const box = (id: string, label: string) => (
    <label key={id} class="review-project-box">
      <input
        type="checkbox"
        checked={editor.projectIds.includes(id)}
        onChange={(event) => model.toggleProject(id, event.currentTarget.checked)}
      />
      {label}
    </label>
  );
  return (
    <div role="group" aria-label="关联项目" class="review-projects">
      <span class="work-field-caption">关联项目</span>
      {projects.map((project) => box(project.id, projectName(project)))}
      {editor.projectIds.filter((id) => !known.has(id)).map((id) => box(id, MISSING_LINK_TEXT))}
    </div>
  );
}

export function ReviewEditor({ model, editor }: { model: ReviewModel; editor: WeeklyReview }) {
  const { saving, view } = model.state;
  return (
    <form
      class="review-editor"
      aria-label="周回顾编辑器"
      onSubmit={(event) => {
        event.preventDefault();
        model.saveEditor();
      }}
    >
      <fieldset disabled={saving}>
        <legend>{editor.version === null ? "新建周回顾" : "编辑周回顾"}</legend>
        <label class="work-field">
          <span class="work-field-caption">期间开始</span>
          <input
            type="date"
            aria-label="期间开始"
            required
            max={editor.end || undefined}
            value={editor.start}
            onInput={(event) => model.edit({ start: event.currentTarget.value })}
          />
        </label>
        <label class="work-field">
          <span class="work-field-caption">期间结束</span>
          <input
            type="date"
            aria-label="期间结束"
            required
            min={editor.start || undefined}
            value={editor.end}
            onInput={(event) => model.edit({ end: event.currentTarget.value })}
          />
        </label>
        {TEXT_FIELDS.map(({ key, label }) => (
          <label key={key} class="work-field">
            <span class="work-field-caption">{label}</span>
            <textarea
              aria-label={label}
              rows={3}
              maxLength={MAX_TEXT_LENGTH}
              value={editor[key]}
              onInput={(event) => model.edit({ [key]: event.currentTarget.value })}
            />
          </label>
        ))}
        <ProjectBoxes model={model} editor={editor} projects={view?.snapshot.projects ?? []} />
        <div class="work-dialog-buttons">
          <button type="submit">{saving ? "正在保存…" : "保存周回顾"}</button>
          <button type="button" onClick={model.cancel}>
            取消
          </button>
        </div>
      </fieldset>
    </form>
  );
}
