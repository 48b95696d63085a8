// The task split's dialog: the service's summary, the suggested title and the proposed steps
// with their details, the titles that will become subtasks, and the button that hands them over.
// Everything the service sent is shown as text.
import { useSplitDialog, type SplitDialogProps } from "./useSplitDialog";
import { summaryConfirmText } from "../../tasks/panels/SubtaskComposer";
import { AiDialog } from "../AiDialog";

export type { SplitDialogProps } from "./useSplitDialog";

export const SPLIT_DIALOG_TITLE = "AI 切分子任务";
export const TAKE_TEXT = "添加这些子任务";
export const CREATED_TEXT = "子任务已添加。";

export function SplitDialog(props: SplitDialogProps) {
  const { state, actions } = useSplitDialog(props);
  const { result } = state;
  const busy = state.phase === "working" || state.phase === "creating";
  return (
    <AiDialog title={SPLIT_DIALOG_TITLE} className="split-dialog" isolateKeys onClose={props.onClose}>
        {state.phase === "working" ? <p role="status">正在生成子任务建议…</p> : null}
        {result ? (
          <section class="planner-section" aria-label="建议">
            <p class="planner-summary">{result.summary}</p>
            <p class="split-title">{`建议标题：${result.title}`}</p>
            <ol class="split-steps">
              {result.steps.map((step, index) => (
                <li key={index}>
                  <span class="split-step-title">{step.title}</span>
                  {step.details !== "" ? <span class="split-step-details">{step.details}</span> : null}
                </li>
              ))}
            </ol>
          </section>
        ) : null}
        {result && state.titles.length > 0 && state.phase !== "created" ? (
          <section class="planner-section" aria-label="将添加的子任务">
            <ul class="split-taken">
              {state.titles.map((title, index) => (
                <li key={index}>{title}</li>
              ))}
            </ul>
            {state.planDay !== null ? (
              <label class="planner-switch">
                <input
                  type="checkbox"
                  name="confirmSummary"
                  checked={state.confirmed}
                  disabled={busy}
                  onChange={(event) => actions.confirm((event.currentTarget as HTMLInputElement).checked)}
                />
                {summaryConfirmText(state.planDay)}
              </label>
            ) : null}
            <div class="planner-buttons">
              <button type="button" disabled={busy} onClick={actions.take}>
                {TAKE_TEXT}
              </button>
            </div>
          </section>
        ) : null}
        {state.phase === "failed" ? (
          <div class="planner-buttons">
            <button type="button" onClick={actions.retry}>
              重新生成
            </button>
          </div>
        ) : null}
        {state.error !== null ? <p class="planner-error" role="alert">{state.error}</p> : null}
        {state.phase === "created" ? <p class="planner-notice" role="status">{CREATED_TEXT}</p> : null}
    </AiDialog>
  );
}
