// The trash panel: the recovery window, the deletion of a task or project after a preview of
// what it touches, and one block per open batch with its restore button. Every text from the
// core is rendered as text.
import { useMemo } from "preact/hooks";
import { Picker, type PickerItem } from "../lib/Picker";
import { daysToSave, entryLines, impactLine, MODES, projectTaskCount, type TargetType, type TrashEntry, type TrashView } from "./trashClient";
import { savedDays, useTrashPanel, type TrashModel, type TrashPanelProps } from "./useTrashPanel";
import { WindowedList } from "../lib/windowing";
import "./trash.css";

const DAYS_NOTE = "设置适用于现有回收站条目；缩短窗口可能使条目立即到期。延长窗口可让仍保留的条目重新满足恢复条件。";
const HIDDEN_NOTE = "删除后从日常列表和统计隐藏，取消仍是任务状态。关联记录正文始终保留。";
const LINKS_NOTE =
  "指向被删除内容的记录链接会解除，原记录保留；相关依赖会移出工作图并保存在删除历史。恢复只重建仍符合约束的关系。";

function RecoveryWindow({ model }: { model: TrashModel }) {
  const { state } = model;
  const days = daysToSave(state.daysInput, savedDays(state));
  return (
    <fieldset disabled={state.busy}>
      <legend>恢复窗口</legend>
      <label class="work-field">
        <span class="work-field-caption">允许恢复的天数</span>
        <input
          type="number"
          aria-label="允许恢复的天数"
          min={1}
          max={3650}
          step={1}
          value={state.daysInput}
          onInput={(event) => model.changeDays(event.currentTarget.value)}
        />
      </label>
      <p class="trash-note">{DAYS_NOTE}</p>
      <button type="button" disabled={days === null} onClick={() => days !== null && model.saveDays(days)}>
        保存恢复窗口
      </button>
    </fieldset>
  );
}

function ImpactPreview({ model }: { model: TrashModel }) {
  const { view, targetType, selection, mode, confirmed } = model.state;
  if (view === null) return null;
  const line = impactLine(view.snapshot, targetType, selection);
  if (line === null) return null;
  const wholeProject = targetType === "project" && mode === "cascade";
  const count = projectTaskCount(view.snapshot.tasks, selection);
  return (
    <div role="group" aria-label="删除影响预览" class="trash-preview">
      <p>{line}</p>
      <label class="work-field">
        <span class="work-field-caption">处理方式</span>
        <select aria-label="处理方式" value={mode} onChange={(event) => model.chooseMode(event.currentTarget.value)}>
          {MODES[targetType].map((option) => (
            <option key={option.mode} value={option.mode}>
              {option.title}
            </option>
          ))}
        </select>
      </label>
      <p class="trash-note">{LINKS_NOTE}</p>
      {wholeProject && (
        <label>
          <input type="checkbox" checked={confirmed} onChange={(event) => model.confirmAll(event.currentTarget.checked)} />
          {`确认整项目及 ${count} 个任务删除`}
        </label>
      )}
      <button type="button" disabled={wholeProject && !confirmed} onClick={model.deleteChosen}>
        确认移入回收站
      </button>
    </div>
  );
}

function pickerItems(view: TrashView | null, targetType: TargetType): PickerItem[] {
  if (view === null) return [];
  const items = targetType === "task" ? view.snapshot.tasks : view.snapshot.projects;
  return items.map((item) => ({ value: item.id, label: item.title }));
}

function DeleteForm({ model }: { model: TrashModel }) {
  const { view, targetType, selection, busy } = model.state;
  const items = useMemo(() => pickerItems(view, targetType), [view, targetType]);
  return (
    <fieldset disabled={busy}>
      <legend>移入回收站</legend>
      <label class="work-field">
        <span class="work-field-caption">内容类型</span>
        <select
          aria-label="内容类型"
          value={targetType}
          onChange={(event) => model.chooseTarget(event.currentTarget.value as TargetType)}
        >
          <option value="task">任务</option>
          <option value="project">项目</option>
        </select>
      </label>
      <label class="work-field">
        <span class="work-field-caption">选择内容</span>
        <Picker label="选择内容" items={items} value={selection} emptyLabel="请选择" onChoose={model.choose} />
      </label>
      <ImpactPreview model={model} />
    </fieldset>
  );
}

function EntryBlock({ model, entry }: { model: TrashModel; entry: TrashEntry }) {
  const [what, when] = entryLines(entry);
  return (
    <article class="trash-entry" aria-label={entry.title}>
      <h3>{entry.title}</h3>
      <p>{what}</p>
      <p>{when}</p>
      <button type="button" disabled={model.state.busy || !entry.canRestore} onClick={() => model.restore(entry.id)}>
        {`恢复 ${entry.title}`}
      </button>
    </article>
  );
}

export function TrashPanel(props: TrashPanelProps) {
  const model = useTrashPanel(props);
  const { view, busy, error, status } = model.state;
  return (
    <section class="trash-panel" aria-label="回收站">
      <h2>回收站</h2>
      {view !== null && <p>{view.snapshot.recoveryPolicy}</p>}
      {view !== null && <RecoveryWindow model={model} />}
      <p class="trash-note">{HIDDEN_NOTE}</p>
      <DeleteForm model={model} />
      {view === null && error === "" && <p role="status">正在读取…</p>}
      {view !== null && view.entries.length === 0 && <p>回收站为空。</p>}
      {view !== null && view.entries.length > 0 && (
        <WindowedList
          tag="div"
          class="trash-entries"
          items={view.entries}
          row={(entry) => <EntryBlock key={entry.id} model={model} entry={entry} />}
        />
      )}
      <button type="button" disabled={busy} onClick={model.refresh}>
        刷新回收站
      </button>
      <p class="trash-error" role="alert">
        {error}
      </p>
      <p class="trash-status" role="status">
        {status}
      </p>
    </section>
  );
}
