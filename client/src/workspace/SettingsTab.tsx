// The tab "时区与标签": the workspace time zone with the preview of what a change moves, the
// label editor, the stored upgrade report and the activity list. Its state comes from
// `useSettingsTab`; every text from the core is rendered as text.
import { ZoneChangePreview } from "../recurrence/ZoneChangePreview";
import { EntryChoice, TextField } from "./tabFields";
import type { WorkspaceTabProps } from "./tabScreens";
import { useSettingsTab, type SettingsTabModel } from "./useSettingsTab";

export const ZONE_EXPLANATION =
  "日期文字与完成历史保持不变，设备时区变化不会修改此设置。确定时刻不变，显示日期可能改变。已有习惯记录保留原日期和时区；启用的重复模板未来规则随此次确认更新。";
export const RENAME_NOTE = "重命名保留标签身份和所有任务引用。";
export const NO_MOMENTS_TEXT = "没有显示时间会改变的任务时刻。";

function ZonePanel({ model, disabled }: { model: SettingsTabModel; disabled: boolean }) {
  const { state, saving, actions, zoneText, moments } = model;
  const previewed = state.preview !== null && state.preview.zone === zoneText;
  return (
    <section class="work-settings-panel" aria-label="工作空间时区">
      <h3>工作空间时区</h3>
      <p class="work-note">{ZONE_EXPLANATION}</p>
      <TextField caption="IANA 时区" value={zoneText} disabled={saving} onInput={actions.typeZone} />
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
        <button type="button" disabled={!previewed || saving} onClick={() => void actions.confirmZone()}>
          确认工作空间时区
        </button>
        <button type="button" disabled={saving} onClick={actions.discardZone}>
          放弃时区修改
        </button>
      </div>
    </section>
  );
}

function LabelPanel({ model }: { model: SettingsTabModel }) {
  const { saving, actions, labels, labelId, labelText, labelDirty } = model;
  return (
    <section class="work-settings-panel" aria-label="标签">
      <h3>标签</h3>
      <EntryChoice
        caption="编辑标签"
        newText="新建标签"
        value={labelId}
        rows={labels}
        disabled={saving || labelDirty}
        onChoose={actions.chooseLabel}
      />
      <TextField caption="标签名称" value={labelText} disabled={saving} onInput={actions.typeLabel} />
      <p class="work-note">{RENAME_NOTE}</p>
      <div class="work-dialog-buttons">
        <button
          type="button"
          disabled={saving || labelText.trim() === ""}
          onClick={() => void actions.saveLabel()}
        >
          保存标签
        </button>
        <button type="button" disabled={saving || !labelDirty} onClick={actions.discardLabel}>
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
      <ZonePanel model={model} disabled={model.saving} />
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
