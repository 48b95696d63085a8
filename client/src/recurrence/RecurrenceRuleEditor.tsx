// One template's rule editor: a button that opens the dialog "修改未来重复规则", where a future
// rule is filled in, previewed against the generated tasks and confirmed as previewed.
import { useRef } from "preact/hooks";
import { useDialogFocus } from "../workspace/dialogFocus";
import { effectLine, NO_EFFECTS_TEXT, zoneChangeLine } from "./model";
import { Field, RuleFields } from "./RuleFields";
import { useRuleEditor, type EditorProps } from "./useRuleEditor";

type Editor = ReturnType<typeof useRuleEditor>;

function EditorForm({ editor, busy }: { editor: Editor; busy: boolean }) {
  const { state } = editor;
  const locked = busy || state.previewing || state.preview !== null;
  return (
    <fieldset disabled={locked}>
      <legend>从指定日期修改未来规则</legend>
      <p class="work-note">仅本次：到任务详情修改标题或计划，原发生身份不变。此处修改未来规则；完成记录与生效日前任务保留。</p>
      <Field label="生效日期（明天起）" type="date" value={state.effectiveDate} onValue={(value) => editor.setEffectiveDate(value)} />
      <Field label="未来标题" value={state.title} onValue={(value) => editor.change({ title: value })} />
      <RuleFields intervalDays={state.intervalDays} weekdays={state.weekdays} onChange={editor.change} />
      <Field label="规则时区" value={state.timeZone} onValue={(value) => editor.change({ timeZone: value })} />
      <label>
        <input
          type="checkbox"
          checked={state.overwrite}
          onChange={(event) => editor.change({ overwrite: event.currentTarget.checked })}
        />
        明确覆盖已手动修改的未来例外（包括取消）
      </label>
      <p class="work-note">会替换生效日期之后已预约的规则版本。</p>
    </fieldset>
  );
}

function EditorPreview({ editor, busy, zone }: { editor: Editor; busy: boolean; zone: string }) {
  const preview = editor.state.preview!;
  return (
    <div class="work-preview">
      <p>{zoneChangeLine(zone, preview.action.timeZone)}</p>
      {preview.effects.length === 0 ? (
        <p>{NO_EFFECTS_TEXT}</p>
      ) : (
        <ul class="recurrence-effects">
          {preview.effects.map((effect) => (
            <li key={effect.id}>{effectLine(effect, preview.action)}</li>
          ))}
        </ul>
      )}
      <div class="work-dialog-buttons">
        <button type="button" disabled={busy} onClick={() => void editor.confirm()}>
          确认未来规则
        </button>
        <button type="button" onClick={editor.back}>
          返回修改
        </button>
      </div>
    </div>
  );
}

function EditorDialog({ editor, busy, zone }: { editor: Editor; busy: boolean; zone: string }) {
  const root = useRef<HTMLDialogElement>(null);
  useDialogFocus(root, editor.close);
  const { state } = editor;
  const canPreview = !busy && !state.previewing && state.effectiveDate !== "" && state.title.trim() !== "";
  return (
    <dialog open class="work-dialog" aria-label="修改未来重复规则" ref={root}>
      <h2>修改未来重复规则</h2>
      {state.error !== null && <p role="alert">{state.error}</p>}
      <EditorForm editor={editor} busy={busy} />
      {state.preview === null ? (
        <div class="work-dialog-buttons">
          <button type="button" disabled={!canPreview} onClick={() => void editor.preview()}>
            预览受影响任务
          </button>
        </div>
      ) : (
        <EditorPreview editor={editor} busy={busy} zone={zone} />
      )}
      <div class="work-dialog-buttons">
        <button type="button" onClick={editor.close}>
          关闭
        </button>
      </div>
    </dialog>
  );
}

export function RecurrenceRuleEditor(props: EditorProps) {
  const editor = useRuleEditor(props);
  return (
    <>
      <button type="button" disabled={props.busy} onClick={editor.open}>
        修改未来规则…
      </button>
      {editor.state.open && <EditorDialog editor={editor} busy={props.busy} zone={props.entry.template.timeZone} />}
    </>
  );
}
