// The planning assistant's dialog: the goal with its constraints and time, the checked
// proposal, the editable steps with their selection, the project and reward fields, applying
// the selection and undoing it. Everything the service sent is shown as text.
import type { PlannerStep } from "../recovery";
import { OUTDATED_TEXT, usePlannerPanel, type PlannerPanelProps, type StepEdit } from "./usePlannerPanel";
import { AiDialog } from "../AiDialog";
import { ProposalFacts } from "../ProposalFacts";

export { PLANNER_TITLES, type PlannerPanelProps } from "./usePlannerPanel";

const valueOf = (event: Event) => (event.currentTarget as HTMLInputElement | HTMLTextAreaElement).value;
const checkedOf = (event: Event) => (event.currentTarget as HTMLInputElement).checked;

/** A number field's value: empty is none; anything else is kept as typed, for the checks to judge. */
function minutesOf(event: Event): number | null {
  const text = valueOf(event).trim();
  if (text === "") return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

interface FieldProps {
  label: string;
  name: string;
  value: string;
  disabled: boolean;
  /** Rows of a text area; a one-line input without. */
  rows?: number;
  onText(text: string): void;
}

/** A labelled text input or text area. */
function TextField({ label, name, value, disabled, rows, onText }: FieldProps) {
  const onInput = (event: Event) => onText(valueOf(event));
  return (
    <label>
      {label}
      {rows === undefined ? (
        <input name={name} value={value} disabled={disabled} onInput={onInput} />
      ) : (
        <textarea name={name} rows={rows} value={value} disabled={disabled} onInput={onInput} />
      )}
    </label>
  );
}

interface StepProps {
  step: PlannerStep;
  locked: boolean;
  onSelect(selected: boolean): void;
  onEdit(change: StepEdit): void;
}

function StepEditor({ step, locked, onSelect, onEdit }: StepProps) {
  return (
    <li class="planner-step" data-step-key={step.key}>
      <label class="planner-switch">
        <input
          type="checkbox"
          name="selected"
          checked={step.selected}
          disabled={locked}
          onChange={(event) => onSelect(checkedOf(event))}
        />
        {`选择 ${step.key}`}
      </label>
      <TextField label="标题" name="title" value={step.title} disabled={locked} onText={(text) => onEdit({ title: text })} />
      <TextField label="完成标准" name="criteria" value={step.criteria} disabled={locked} rows={2} onText={(text) => onEdit({ criteria: text })} />
      <div class="planner-step-fields">
        <label>
          预估分钟
          <input
            name="estimatedMinutes"
            type="number"
            min={1}
            max={480}
            value={step.estimatedMinutes ?? ""}
            disabled={locked}
            onInput={(event) => onEdit({ estimatedMinutes: minutesOf(event) })}
          />
        </label>
        <label>
          截止日期
          <input
            name="deadline"
            type="date"
            value={step.deadline ?? ""}
            disabled={locked}
            onInput={(event) => onEdit({ deadline: valueOf(event) === "" ? null : valueOf(event) })}
          />
        </label>
      </div>
      <TextField label="备注" name="notes" value={step.notes ?? ""} disabled={locked} rows={2} onText={(text) => onEdit({ notes: text })} />
      <p class="planner-prerequisites">
        {step.dependsOn.length > 0 ? `前置步骤：${step.dependsOn.join("、")}` : "前置步骤：无"}
      </p>
    </li>
  );
}

export function PlannerPanel(props: PlannerPanelProps) {
  const { state, title, proposal, outdated, locked, created, actions } = usePlannerPanel(props);
  const { record } = state;
  const ready = record !== null && state.openError === null;
  const hasContextProject = (record?.request?.context ?? state.context)?.project != null;
  const receiptHeld = !!record?.receipt && !record.receipt.undone;
  const canGenerate = ready && state.context !== null && !state.generating && !locked && !state.staleFromApply;
  return (
    <AiDialog title={title} onClose={props.onClose}>
        {state.loading && state.openError === null ? <p role="status">正在读取…</p> : null}
        {state.openError !== null ? <p class="planner-error" role="alert">{state.openError}</p> : null}
        {state.contextError !== null ? <p class="planner-error" role="alert">{state.contextError}</p> : null}
        {ready ? (
          <>
            <section class="planner-section" aria-label="目标">
              <TextField label="目标或想法" name="input" value={record.input} disabled={locked} rows={3} onText={(text) => actions.edit({ input: text })} />
              <TextField label="补充条件" name="constraints" value={record.constraints} disabled={locked} rows={2} onText={(text) => actions.edit({ constraints: text })} />
              <label>
                本次可用时间（分钟）
                <input
                  name="availableMinutes"
                  type="number"
                  min={1}
                  max={1440}
                  value={record.availableMinutes ?? ""}
                  disabled={locked}
                  onInput={(event) => actions.edit({ availableMinutes: minutesOf(event) })}
                />
              </label>
              <div class="planner-buttons">
                <button type="button" disabled={!canGenerate} onClick={actions.generate}>
                  生成建议
                </button>
                {state.generating ? (
                  <button type="button" onClick={actions.cancel}>
                    停止生成
                  </button>
                ) : null}
              </div>
              {state.generating ? <p role="status">正在生成建议…</p> : null}
            </section>
            {outdated ? (
              <p class="planner-outdated" role="alert">
                {OUTDATED_TEXT}
              </p>
            ) : null}
            {proposal ? (
              <ProposalFacts proposal={proposal} />
            ) : null}
            {record.tasks.length > 0 ? (
              <section class="planner-section" aria-label="步骤">
                <ol class="planner-steps">
                  {record.tasks.map((step) => (
                    <StepEditor
                      key={step.id}
                      step={step}
                      locked={locked}
                      onSelect={(selected) => actions.select(step.id, selected)}
                      onEdit={(change) => actions.editStep(step.id, change)}
                    />
                  ))}
                </ol>
                <label class="planner-switch">
                  <input
                    type="checkbox"
                    name="createProject"
                    checked={record.createProject && !hasContextProject}
                    disabled={locked || hasContextProject}
                    onChange={(event) => actions.edit({ createProject: checkedOf(event) })}
                  />
                  创建项目
                </label>
                <TextField label="项目名称" name="projectName" value={record.projectName} disabled={locked || hasContextProject} onText={(text) => actions.edit({ projectName: text })} />
                <TextField label="项目成果" name="outcome" value={record.outcome} disabled={locked || hasContextProject} rows={2} onText={(text) => actions.edit({ outcome: text })} />
                <label class="planner-switch">
                  <input
                    type="checkbox"
                    name="keepReward"
                    checked={record.keepReward}
                    disabled={locked}
                    onChange={(event) => actions.edit({ keepReward: checkedOf(event) })}
                  />
                  保留奖励
                </label>
                {record.keepReward ? (
                  <>
                    <TextField label="奖励想法" name="rewardTitle" value={record.rewardTitle} disabled={locked} onText={(text) => actions.edit({ rewardTitle: text })} />
                    <TextField label="约定条件" name="rewardCondition" value={record.rewardCondition} disabled={locked} rows={2} onText={(text) => actions.edit({ rewardCondition: text })} />
                  </>
                ) : null}
              </section>
            ) : null}
            <div class="planner-buttons">
              {!receiptHeld && (record.tasks.length > 0 || record.pendingApply) ? (
                <button type="button" disabled={state.applying || state.staleFromApply} onClick={actions.apply}>
                  采用所选步骤
                </button>
              ) : null}
              {receiptHeld ? (
                <button type="button" disabled={state.undoing} onClick={actions.undo}>
                  撤销本次采用
                </button>
              ) : null}
            </div>
            {state.held.length > 0 ? (
              <section class="planner-section" aria-label="之前采用的计划">
                <ul class="planner-held">
                  {state.held.map((kept) => (
                    <li key={kept.key}>
                      <span>{kept.record.input}</span>
                      <button type="button" disabled={state.undoing} onClick={() => actions.undoHeld(kept.key)}>
                        撤销
                      </button>
                    </li>
                  ))}
                </ul>
              </section>
            ) : null}
            {state.error !== null ? <p class="planner-error" role="alert">{state.error}</p> : null}
            {state.notice !== null ? <p class="planner-notice" role="status">{state.notice}</p> : null}
            {receiptHeld && created.length > 0 ? (
              <section class="planner-section" aria-label="已创建的任务">
                <ul class="planner-created">
                  {created.map((task) => (
                    <li key={task.id}>
                      <button type="button" onClick={() => actions.openTask(task.id)}>
                        {task.title}
                      </button>
                    </li>
                  ))}
                </ul>
              </section>
            ) : null}
          </>
        ) : null}
    </AiDialog>
  );
}
