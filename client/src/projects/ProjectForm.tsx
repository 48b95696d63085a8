// The project form: a dialog that creates a project or edits its name and outcome. The target
// date is carried over from the project and not edited here.
import { useEffect, useRef } from "preact/hooks";
import { formCancellable, formLocked, type FormState } from "./useProjectsScreen";

const ERROR_SUFFIX: Record<string, string> = {
  unconfirmed: "。保存结果未确认，请重试原操作。",
  openFailed: "。项目已保存，请重试打开。",
  refused: "。输入已保留，可取消后重新读取。",
};

function submitText(form: FormState): string {
  switch (form.phase) {
    case "saving":
      return "保存中…";
    case "unconfirmed":
      return "重试保存";
    case "openFailed":
      return "重试打开项目";
    default:
      return form.project === null ? "创建项目" : "保存项目";
  }
}

export interface ProjectFormProps {
  form: FormState;
  onName(name: string): void;
  onOutcome(outcome: string): void;
  onSubmit(): void;
  onCancel(): void;
}

export function ProjectForm({ form, onName, onOutcome, onSubmit, onCancel }: ProjectFormProps) {
  const title = form.project === null ? "新建项目" : "编辑项目";
  const locked = formLocked(form);
  const cancellable = formCancellable(form);
  const nameInput = useRef<HTMLInputElement>(null);
  useEffect(() => {
    nameInput.current?.focus();
  }, []);
  return (
    <div class="project-form-backdrop">
      <dialog
        open
        class="project-form"
        aria-label={title}
        aria-modal="true"
        onKeyDown={(event) => {
          if (event.key !== "Escape") return;
          event.preventDefault();
          if (cancellable) onCancel();
        }}
      >
        <form
          noValidate
          onSubmit={(event) => {
            event.preventDefault();
            onSubmit();
          }}
        >
          <h2>{title}</h2>
          <label>
            项目名称
            <input
              ref={nameInput}
              name="name"
              required
              value={form.name}
              disabled={locked}
              onInput={(event) => onName((event.target as HTMLInputElement).value)}
            />
          </label>
          <label>
            目标（可选）
            <textarea
              name="outcome"
              rows={3}
              value={form.outcome}
              disabled={locked}
              onInput={(event) => onOutcome((event.target as HTMLTextAreaElement).value)}
            />
          </label>
          {form.error !== null ? (
            <p class="project-form-error" role="alert">
              {form.error + (ERROR_SUFFIX[form.phase] ?? "")}
            </p>
          ) : null}
          <div class="project-form-buttons">
            <button type="button" disabled={!cancellable} onClick={onCancel}>
              取消
            </button>
            <button type="submit" class="primary" disabled={form.phase === "saving"}>
              {submitText(form)}
            </button>
          </div>
        </form>
      </dialog>
    </div>
  );
}
