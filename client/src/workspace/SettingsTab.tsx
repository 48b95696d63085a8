// The tab "时区与标签": the workspace time zone with the preview of what a change moves, the
// label editor, the stored upgrade report and the activity list. Its state comes from
// `useSettingsTab`; every text from the core is rendered as text.
import { ZoneChangePreview } from "../recurrence/ZoneChangePreview";
import type { WorkspaceTabProps } from "./tabScreens";
import { useSettingsTab, type SettingsTabModel } from "./useSettingsTab";

export const ZONE_EXPLANATION =
  "日期文字与完成历史保持不变，设备时区变化不会修改此设置。确定时刻不变，显示日期可能改变。已有习惯记录保留原日期和时区；启用的重复模板未来规则随此次确认更新。";
export const RENAME_NOTE = "重命名保留标签身份和所有任务引用。";
export const NO_MOMENTS_TEXT = "没有显示时间会改变的任务时刻。";

function valueOf(event: Event): string {
  return (event.currentTarget as HTMLInputElement).value;
}

function ZonePanel({ model, disabled }: { model: SettingsTabModel; disabled: boolean }) {
  const { state, actions, zoneText, moments } = model;
  const previewed = state.preview !== null && state.preview.zone === zoneText;
  return (
    <section class="work-settings-panel" aria-label="工作空间时区">
      <h3>工作空间时区</h3>
      <p class="work-note">{ZONE_EXPLANATION}</p>
      <label class="work-field">
        <span class="work-field-caption">IANA 时区</span>
        <input
          type="text"
          aria-label="IANA 时区"
          value={zoneText}
          disabled={state.saving}
          onInput={(event) => actions.typeZone(valueOf(event))}
        />
      </label>
      <ZoneChangePreview
        key={state.previewRound}
        zone={zoneText}
        disabled={disabled}
        onExpected={actions.previewed}
      />
      {previewed ? (
        <div class="work-preview" aria-label="任务时刻">
          {moments.length === 0 ? (
            <p>{NO_MOMENTS_TEXT}</p>
          ) : (
            <ul class="work-moments">
              {moments.map((moment) => (
                <li key={`${moment.taskId}:${moment.field}`}>
                  {`${moment.title} · ${moment.field} ${moment.before} → ${moment.after}`}
                </li>
              ))}
            </ul>
          )}
        </div>
      ) : null}
      <div class="work-dialog-buttons">
        <button type="button" disabled={!previewed || state.saving} onClick={() => void actions.confirmZone()}>
          确认工作空间时区
        </button>
        <button type="button" disabled={state.saving} onClick={actions.discardZone}>
          放弃时区修改
        </button>
      </div>
    </section>
  );
}

function LabelPanel({ model }: { model: SettingsTabModel }) {
  const { state, actions, labels, labelId, labelText, labelDirty } = model;
  return (
    <section class="work-settings-panel" aria-label="标签">
      <h3>标签</h3>
      <label class="work-field">
        <span class="work-field-caption">编辑标签</span>
        <select
          aria-label="编辑标签"
          value={labelId}
          disabled={state.saving || labelDirty}
          onChange={(event) => actions.chooseLabel(valueOf(event))}
        >
          <option value="">新建标签</option>
          {labels.map((label) => (
            <option key={label.id} value={label.id}>
              {label.name}
            </option>
          ))}
        </select>
      </label>
      <label class="work-field">
        <span class="work-field-caption">标签名称</span>
        <input
          type="text"
          aria-label="标签名称"
          value={labelText}
          disabled={state.saving}
          onInput={(event) => actions.typeLabel(valueOf(event))}
        />
      </label>
      <p class="work-note">{RENAME_NOTE}</p>
      <div class="work-dialog-buttons">
        <button
          type="button"
          disabled={state.saving || labelText.trim() === ""}
          onClick={() => void actions.saveLabel()}
        >
          保存标签
        </button>
        <button type="button" disabled={state.saving || !labelDirty} onClick={actions.discardLabel}>
          放弃标签修改
        </button>
      </div>
    </section>
  );
}

export function SettingsTab(props: WorkspaceTabProps) {
  const model = useSettingsTab(props);
  if (props.work === null) return null;
  return (
    <div class="work-settings">
      <ZonePanel model={model} disabled={model.state.saving} />
      <LabelPanel model={model} />
      <section class="work-settings-panel" aria-label="升级映射报告">
        <h3>升级映射报告</h3>
        <pre class="work-report">{model.report}</pre>
      </section>
      <section class="work-settings-panel work-activity" aria-label="活动记录">
        <h3>活动记录</h3>
        <ul>
          {model.activity.map((row) => (
            <li key={row.id}>
              <span class="work-activity-time">{row.time}</span> <span class="work-activity-type">{row.type}</span>{" "}
              <span class="work-activity-subject">{row.subject}</span>
            </li>
          ))}
        </ul>
      </section>
    </div>
  );
}
