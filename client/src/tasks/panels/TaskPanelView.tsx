// The layout the three task panels share: the toolbar, the fields, the error with its buttons and
// the footer. It only draws what the panel's hook hands it; every text from the task is shown as
// text.
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { dispatchPageEvent } from "../../core/events";
import { SplitDialog } from "../../ai/split/SplitDialog";
import { SubtaskClient, type SubtaskParent } from "../subtaskClient";
import { DescriptionEditor } from "../DescriptionEditor";
import { PropertiesBlock } from "../../workspace/PropertiesBlock";
import { dayPickerLabel, EFFORT_CHOICES, effortLabel, panelDays, reminderLabel } from "../labels";
import type { PictureEncoder } from "../pictures";
import { PanelDeleteButton, PanelProjectSelect, type PanelTaskActions } from "../../personal/panelTaskActions";
import type { PanelModel } from "./useTaskPanel";
import { READING_TEXT } from "./useTaskPanel";
import "./panels.css";

export const CLOSE_LABEL = "关闭任务详情";
export const CLOSE_TOOLTIP = "收起详情";
export const RETRY_TEXT = "重试自动保存";
export const RELOAD_TEXT = "重新加载";
export const PROJECT_RELOAD_TEXT = "重新加载（放弃本次编辑）";
export const TITLE_AREA_MAX_PX = 160;
export const AI_SPLIT_TEXT = "AI 切分子任务";

// One client for the page's life, so a split left unconfirmed is resent unchanged.
const SPLIT_SUBTASKS = new SubtaskClient();

export interface TaskPanelViewProps {
  model: PanelModel;
  /** The panel's heading, such as "任务详情" or "收件箱任务详情". */
  label: string;
  /** The day choices: the day task editor and the unplanned panel have them. */
  dayChoices: "planned" | "unplanned" | null;
  /** The zone "今天" and "明天" are reckoned in. */
  zone: string;
  now(): number;
  reloadText?: string;
  encoder?: PictureEncoder;
  /** The project selector and the delete button. */
  taskActions: PanelTaskActions;
}

function TitleArea({ value, disabled, onInput, onComposing }: {
  value: string;
  disabled: boolean;
  onInput(text: string): void;
  onComposing(on: boolean): void;
}) {
  const area = useRef<HTMLTextAreaElement>(null);
  // The area grows with its text up to its limit, then scrolls.
  useLayoutEffect(() => {
    const element = area.current;
    if (!element) return;
    element.style.height = "auto";
    element.style.height = `${Math.min(element.scrollHeight, TITLE_AREA_MAX_PX)}px`;
  }, [value]);
  return (
    <textarea
      ref={area}
      class="task-panel-title"
      aria-label="任务标题"
      rows={1}
      value={value}
      disabled={disabled}
      style={{ maxHeight: `${TITLE_AREA_MAX_PX}px` }}
      onInput={(event) => onInput(event.currentTarget.value)}
      onCompositionStart={() => onComposing(true)}
      onCompositionEnd={(event) => {
        onInput(event.currentTarget.value);
        onComposing(false);
      }}
    />
  );
}

export function TaskPanelView(props: TaskPanelViewProps) {
  const { model, label } = props;
  const { state, locked, footer, actions } = model;
  const { values, record } = state;
  const completed = record?.status === "completed" || state.item?.status === "completed";
  const days = panelDays(props.now(), props.zone);
  const dayLocked = locked || completed;
  // The task being split; the dialog stays open while the panel reads the task again.
  const [splitTaskId, setSplitTaskId] = useState<string | null>(null);

  // Edits are saved first, so the split reads the task as stored.
  const openSplit = async (taskId: string) => {
    if (await actions.flush()) setSplitTaskId(taskId);
  };
  const takeSplit = async (parent: SubtaskParent, titles: string[], confirmed: boolean) => {
    await SPLIT_SUBTASKS.addTitles(parent, titles, confirmed);
    actions.reload();
    dispatchPageEvent("tavrin-lan-sync");
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.isComposing) return;
    if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      actions.saveNow();
    } else if (event.key === "Escape") {
      event.preventDefault();
      actions.close();
    }
  };
  const textInput = (key: "subtitle" | "criteria") => (event: Event) =>
    actions.type({ [key]: (event.currentTarget as HTMLInputElement).value });
  const composition = {
    onCompositionStart: () => actions.composing(true),
    onCompositionEnd: (event: Event) => {
      const target = event.currentTarget as HTMLInputElement;
      actions.type({ [target.dataset.field as string]: target.value });
      actions.composing(false);
    },
  };

  return (
    <aside class="task-panel" aria-label={label} onKeyDown={onKeyDown}>
      <header class="task-panel-toolbar">
        <h2>{label}</h2>
        <PanelProjectSelect actions={props.taskActions} disabled={state.loading || record === null} />
        <button type="button" class="task-panel-close" aria-label={CLOSE_LABEL} title={CLOSE_TOOLTIP} onClick={actions.close}>
          ×
        </button>
      </header>
      {state.loading ? <p role="status">{READING_TEXT}</p> : null}
      <div class="task-panel-fields">
        <TitleArea
          value={values.title}
          disabled={locked}
          onInput={(title) => actions.type({ title })}
          onComposing={actions.composing}
        />
        <label class="task-panel-field">
          <span class="task-panel-caption">副标题</span>
          <input
            type="text"
            aria-label="副标题"
            placeholder="添加副标题"
            data-field="subtitle"
            value={values.subtitle}
            disabled={locked}
            onInput={textInput("subtitle")}
            {...composition}
          />
        </label>
        {props.dayChoices !== null ? (
          <div class="task-panel-days" role="group" aria-label="日期">
            <button
              type="button"
              aria-pressed={values.date === days.today}
              disabled={dayLocked}
              onClick={() => actions.choose({ date: days.today })}
            >
              今天
            </button>
            <button
              type="button"
              aria-pressed={values.date === days.tomorrow}
              disabled={dayLocked}
              onClick={() => actions.choose({ date: days.tomorrow })}
            >
              明天
            </button>
            <label class="task-panel-picker">
              <span>{dayPickerLabel(values.date, days)}</span>
              <input
                type="date"
                aria-label="安排日期"
                value={values.date}
                disabled={dayLocked}
                onChange={(event) => actions.choose({ date: event.currentTarget.value })}
              />
            </label>
            {props.dayChoices === "unplanned" ? (
              <button
                type="button"
                aria-pressed={values.date === ""}
                disabled={dayLocked}
                onClick={() => actions.choose({ date: "" })}
              >
                没有日期
              </button>
            ) : null}
          </div>
        ) : null}
        <label class="task-panel-field task-panel-reminder">
          <span class="task-panel-caption">{reminderLabel(values.deadline)}</span>
          <input
            type="datetime-local"
            aria-label="提醒"
            value={values.deadline}
            disabled={locked}
            onChange={(event) => actions.choose({ deadline: event.currentTarget.value })}
          />
        </label>
        {record !== null ? (
          <PropertiesBlock
            taskId={record.taskId}
            version={record.version}
            disabled={locked || model.unsaved}
            source={props.taskActions}
            onSaved={actions.reload}
          />
        ) : null}
        <div class="task-panel-effort" role="group" aria-label="工作量">
          {EFFORT_CHOICES.map((choice) => (
            <button
              key={choice.label}
              type="button"
              aria-pressed={effortLabel(values.estimate) === choice.label}
              disabled={locked}
              onClick={() => actions.choose({ estimate: choice.estimate })}
            >
              {choice.label}
            </button>
          ))}
        </div>
        <DescriptionEditor
          blocks={values.blocks}
          resetKey={state.resetKey}
          disabled={locked}
          encoder={props.encoder}
          onChange={(blocks) => actions.type({ blocks })}
          onError={actions.showError}
        />
      </div>
      {state.readError !== null || state.error !== null ? (
        <div class="task-panel-error">
          <p role="alert">{state.readError ?? state.error}</p>
          {record !== null && state.readError === null ? (
            <button type="button" disabled={state.saving} onClick={actions.retry}>
              {RETRY_TEXT}
            </button>
          ) : null}
          <button type="button" disabled={state.saving || state.loading} onClick={actions.reload}>
            {props.reloadText ?? RELOAD_TEXT}
          </button>
        </div>
      ) : null}
      <div class="task-panel-bottom">
        <button type="button" disabled={state.loading || record === null || locked} onClick={() => record !== null && void openSplit(record.taskId)}>
          {AI_SPLIT_TEXT}
        </button>
        <PanelDeleteButton actions={props.taskActions} disabled={state.loading || record === null} />
      </div>
      {props.taskActions.error !== null ? (
        <p role="alert" class="task-panel-action-error">
          {props.taskActions.error}
        </p>
      ) : null}
      {splitTaskId !== null ? (
        <SplitDialog taskId={splitTaskId} now={props.now} onClose={() => setSplitTaskId(null)} onTake={takeSplit} />
      ) : null}
      {footer !== null ? (
        <footer class="task-panel-footer" role="status">
          {footer}
        </footer>
      ) : null}
    </aside>
  );
}
