// The action assistant's dialog "行动助手" for one scope: "下一步" shows the suggested ready
// tasks at once and, on request, the service's read-only explanation of one next step;
// "拆解任务" (for an active project) asks for flat tasks, lets the user keep some and creates
// them once. Everything the service sent is shown as text.
import { useState } from "preact/hooks";
import type { AssistantMode } from "../recovery";
import type { Proposal } from "../types";
import { useAssistant, type AssistantProps } from "./useAssistant";
import { AiDialog } from "../AiDialog";
import { ProposalFacts } from "../ProposalFacts";

export const ASSISTANT_TITLE = "行动助手";
export const MODE_LABELS: Readonly<Record<AssistantMode, string>> = { next: "下一步", decompose: "拆解任务" };

export interface AssistantDialogProps extends Omit<AssistantProps, "mode"> {
  onClose(): void;
}

function Messages({ notice, error }: { notice: string | null; error: string | null }) {
  return (
    <>
      {error !== null ? <p class="planner-error" role="alert">{error}</p> : null}
      {notice !== null ? <p class="planner-notice" role="status">{notice}</p> : null}
    </>
  );
}

function ProposalView({ proposal, titleOf }: { proposal: Proposal; titleOf(id: string): string | null }) {
  const suggested = proposal.suggestedTaskId !== null ? titleOf(proposal.suggestedTaskId) : null;
  return (
    <ProposalFacts proposal={proposal}>
      {suggested !== null ? <p class="assistant-suggested">{`建议先做：${suggested}`}</p> : null}
    </ProposalFacts>
  );
}

function ModeView(props: AssistantProps) {
  const { state, locked, waiting, actions } = useAssistant(props);
  const { record } = state;
  const proposal = (record?.run?.proposal ?? null) as Proposal | null;
  const ready = record !== null && state.openError === null;
  const readOnly = state.unreadable !== null;
  // A new generation is always open: the record it replaces is first copied to its history.
  const canGenerate = ready && !readOnly && state.context !== null && !state.generating && !state.applying;
  const receiptHeld = !!record?.receipt;
  const titleOf = (id: string) => state.context?.tasks.find((task) => task.id === id)?.title ?? null;
  return (
    <>
      {state.loading && state.openError === null ? <p role="status">正在读取…</p> : null}
      {state.openError !== null ? <p class="planner-error" role="alert">{state.openError}</p> : null}
      {state.unreadable !== null ? <p class="planner-error" role="alert">{state.unreadable}</p> : null}
      {state.contextError !== null ? <p class="planner-error" role="alert">{state.contextError}</p> : null}
      {ready && props.mode === "next" ? (
        <section class="planner-section" aria-label="建议的下一步">
          {state.suggestions.length === 0 && !state.loading ? <p>没有可以马上开始的任务。</p> : null}
          <ol class="assistant-suggestions">
            {state.suggestions.map((suggestion) => (
              <li key={suggestion.taskId} data-task={suggestion.taskId}>
                <span class="assistant-suggestion-title">{suggestion.title}</span>
                <span class="assistant-suggestion-reason">{suggestion.reason}</span>
              </li>
            ))}
          </ol>
        </section>
      ) : null}
      {ready && props.mode === "decompose" ? (
        <section class="planner-section" aria-label="目标">
          <label>
            目标
            <textarea name="input" rows={3} value={record.input} disabled={state.applying || readOnly} onInput={(event) => actions.editInput(event.currentTarget.value)} />
          </label>
        </section>
      ) : null}
      {ready ? (
        <div class="planner-buttons">
          <button type="button" disabled={!canGenerate} onClick={actions.generate}>
            {props.mode === "next" ? "解释下一步" : "生成任务"}
          </button>
          {waiting ? (
            <button type="button" onClick={actions.query}>
              查询结果
            </button>
          ) : null}
          {state.generating || waiting ? (
            <button type="button" onClick={actions.cancel}>
              停止生成
            </button>
          ) : null}
        </div>
      ) : null}
      {state.generating ? <p role="status">正在生成…</p> : null}
      {proposal ? <ProposalView proposal={proposal} titleOf={titleOf} /> : null}
      {ready && props.mode === "decompose" && record.tasks.length > 0 ? (
        <section class="planner-section" aria-label="任务">
          <ol class="planner-steps">
            {record.tasks.map((step) => (
              <li key={step.id} class="planner-step" data-step-key={step.key}>
                <label class="planner-switch">
                  <input
                    type="checkbox"
                    name="selected"
                    checked={step.selected}
                    disabled={locked || readOnly}
                    onChange={(event) => actions.keep(step.id, event.currentTarget.checked)}
                  />
                  <span class="assistant-step-title">{step.title}</span>
                </label>
                {step.notes.trim() !== "" ? <p class="assistant-step-notes">{step.notes}</p> : null}
                {step.deadline ? <p class="assistant-step-deadline">{`截止：${step.deadline}`}</p> : null}
              </li>
            ))}
          </ol>
          {!receiptHeld || record.pending ? (
            <div class="planner-buttons">
              <button type="button" disabled={state.applying || readOnly} onClick={actions.apply}>
                {record.pending ? "核对并重试同一次采用" : "创建所选任务"}
              </button>
            </div>
          ) : null}
        </section>
      ) : null}
      <Messages notice={state.notice} error={state.error} />
    </>
  );
}

export function AssistantDialog(props: AssistantDialogProps) {
  const modes: AssistantMode[] = props.projectId === null ? ["next"] : ["next", "decompose"];
  const [mode, setMode] = useState<AssistantMode>("next");
  return (
    <AiDialog title={ASSISTANT_TITLE} className="assistant-dialog" isolateKeys onClose={props.onClose}>
        {modes.length > 1 ? (
          <div class="planner-buttons" role="tablist" aria-label="模式">
            {modes.map((choice) => (
              <button key={choice} type="button" role="tab" aria-selected={choice === mode} onClick={() => setMode(choice)}>
                {MODE_LABELS[choice]}
              </button>
            ))}
          </div>
        ) : null}
        <ModeView key={mode} {...props} mode={mode} />
    </AiDialog>
  );
}
