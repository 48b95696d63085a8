// The panel of the recurring tasks: the form that creates a template, one card per template
// with its state, the batch expansion, the rule editor and the stop dialog. Every text from the
// core is rendered as text.
import { useRef } from "preact/hooks";
import { useDialogFocus } from "../workspace/dialogFocus";
import {
  EXPAND_TEXT,
  INDEPENDENT_TEXT,
  PANEL_DESCRIPTION,
  PANEL_HEADING,
  progressLine,
  stateLine,
  stopText,
} from "./model";
import type { TemplateEntry } from "./recurrenceClient";
import { RecurrenceRuleEditor } from "./RecurrenceRuleEditor";
import { Field, ProjectChoice, RuleFields } from "./RuleFields";
import { useRecurrencePanel, type PanelModel, type PanelProps } from "./useRecurrencePanel";
import { WindowedList } from "../lib/windowing";
import "./recurrence.css";

function CreateForm({ model }: { model: PanelModel }) {
  const { form, busy, projects } = model.state;
  return (
    <form
      class="recurrence-create"
      onSubmit={(event) => {
        event.preventDefault();
        if (form.title.trim() !== "") void model.create();
      }}
    >
      <fieldset disabled={busy}>
        <legend>新建规则</legend>
        <Field label="标题" value={form.title} onValue={(value) => model.changeForm({ title: value })} />
        <Field label="开始日期" type="date" value={form.startDate} onValue={(value) => model.changeForm({ startDate: value })} />
        <RuleFields intervalDays={form.intervalDays} weekdays={form.weekdays} onChange={model.changeForm} />
        <ProjectChoice
          label="归属"
          none={INDEPENDENT_TEXT}
          projects={projects}
          value={form.projectId}
          onValue={(value) => model.changeForm({ projectId: value })}
        />
        <button type="submit" disabled={form.title.trim() === ""}>
          保存规则
        </button>
      </fieldset>
    </form>
  );
}

function TemplateCard({ model, entry }: { model: PanelModel; entry: TemplateEntry }) {
  const { busy } = model.state;
  return (
    <article class="recurrence-card" aria-label={entry.template.title}>
      <h3>{entry.template.title}</h3>
      <p class="recurrence-state">{stateLine(entry)}</p>
      <p class="recurrence-progress">{progressLine(entry)}</p>
      {entry.template.enabled && (
        <div class="work-dialog-buttons">
          <button type="button" disabled={busy || entry.remaining === 0} onClick={() => void model.expand(entry)}>
            {EXPAND_TEXT}
          </button>
          <RecurrenceRuleEditor entry={entry} busy={busy} run={model.run} />
          <button type="button" disabled={busy} onClick={() => model.openStop(entry)}>
            停止规则…
          </button>
        </div>
      )}
    </article>
  );
}

function StopDialog({ model, entry }: { model: PanelModel; entry: TemplateEntry }) {
  const root = useRef<HTMLDialogElement>(null);
  useDialogFocus(root, () => {
    if (!model.state.busy) model.closeStop();
  });
  const { busy } = model.state;
  return (
    <dialog open class="work-dialog" aria-label="停止重复规则" ref={root}>
      <h2>停止重复规则</h2>
      <p>{stopText(entry.template.title)}</p>
      <div class="work-dialog-buttons">
        <button type="button" disabled={busy} onClick={() => void model.confirmStop()}>
          确认停止并保留已生成任务
        </button>
        <button type="button" disabled={busy} onClick={model.closeStop}>
          返回
        </button>
      </div>
    </dialog>
  );
}

export function RecurrencePanel(props: PanelProps) {
  const model = useRecurrencePanel(props);
  const { state } = model;
  return (
    <section class="recurrence-panel" aria-label={PANEL_HEADING}>
      <h2>{PANEL_HEADING}</h2>
      <p class="workspace-description">{PANEL_DESCRIPTION}</p>
      {state.error !== null && <p role="alert">{state.error}</p>}
      <CreateForm model={model} />
      <WindowedList
        tag="div"
        class="recurrence-cards"
        items={state.templates}
        row={(entry) => <TemplateCard key={entry.template.id} model={model} entry={entry} />}
      />
      {state.stopping !== null && <StopDialog model={model} entry={state.stopping} />}
    </section>
  );
}
