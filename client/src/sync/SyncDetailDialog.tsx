// The sync detail dialog: the sync status, then one entry per refused entity operation with the
// local and the service's entities side by side, the two decisions and the hand-merge editor.
// Titles, texts, ids, messages and data come from the core or from other devices: they are
// rendered as text, never as markup.
import { useRef } from "preact/hooks";
import { syncIndicatorView } from "../core/sync";
import type { Entity } from "../core/generated/commandTypes";
import { shownDateTime } from "../lib/shownTime";
import { useDialogFocus } from "../workspace/dialogFocus";
import { conflictsOf, entityCard, type EntityConflict } from "./conflicts";
import { decisionsLocked, mergeText, type SyncWidgetModel } from "./useSyncWidget";
import "./syncDetail.css";

export const DIALOG_TITLE = "工作空间同步";
export const SYNC_EXPLANATION = "任务、项目、安排、记录、习惯等内容自动同步。修改先保存在本机，连接恢复后继续上传。";
export const MERGE_HINT = "编辑对象的 data 字段，保留对象标识；保存时会重新校验版本和关联。";

function EntityCard({ entity }: { entity: Entity }) {
  const card = entityCard(entity);
  return (
    <article class="sync-entity-card">
      <strong>{card.heading}</strong>
      <p>{card.versionLine}</p>
      <pre>{card.dataText}</pre>
    </article>
  );
}

function EntityColumn({ title, entities }: { title: string; entities: Entity[] }) {
  return (
    <section class="sync-entity-column" aria-label={title}>
      <h4>{title}</h4>
      {entities.map((entity, index) => (
        <EntityCard key={`${entity.id}:${index}`} entity={entity} />
      ))}
    </section>
  );
}

/** A conflict's last failure text and, while its outcome is unknown, the retry of its request. */
function ConflictNotes({ model, operationId }: { model: SyncWidgetModel; operationId: string }) {
  const { errors, pending, busy } = model.state;
  const error = errors.get(operationId);
  return (
    <>
      {error !== undefined && <p role="alert">{error}</p>}
      {pending.has(operationId) && (
        <button type="button" disabled={busy} onClick={() => model.retry(operationId)}>
          重试冲突处理
        </button>
      )}
    </>
  );
}

function ConflictEntry({ model, conflict }: { model: SyncWidgetModel; conflict: EntityConflict }) {
  const locked = decisionsLocked(model.state, conflict.operationId);
  return (
    <div class="sync-conflict-entry">
      <details class="sync-conflict">
        <summary>{`${conflict.local.length} 项关联内容同步冲突`}</summary>
        <p>{conflict.message}</p>
        <div class="sync-conflict-columns">
          <EntityColumn title="本机版本" entities={conflict.local} />
          <EntityColumn title="服务端版本" entities={conflict.remote} />
        </div>
        <div class="sync-conflict-actions">
          <button type="button" disabled={locked} onClick={() => model.decide(conflict, "local")}>
            保留本机内容
          </button>
          <button type="button" disabled={locked} onClick={() => model.decide(conflict, "remote")}>
            采用服务端
          </button>
        </div>
        <details class="sync-merge">
          <summary>手动合并字段</summary>
          <button type="button" disabled={locked} onClick={() => model.reloadMerge(conflict)}>
            载入最新本机版本重新编辑
          </button>
          <p>{MERGE_HINT}</p>
          <label class="sync-merge-field">
            <span>合并后的内容</span>
            <textarea
              rows={14}
              aria-label="合并后的内容"
              value={mergeText(model.state, conflict)}
              onInput={(event) => model.editMerge(conflict, event.currentTarget.value)}
            />
          </label>
          <button type="button" disabled={locked} onClick={() => model.decide(conflict, "merge")}>
            保存合并
          </button>
        </details>
      </details>
      <ConflictNotes model={model} operationId={conflict.operationId} />
    </div>
  );
}

/** The conflicts with a failure text or a pending request that the list no longer holds. */
function unlistedConflicts(model: SyncWidgetModel, listed: readonly EntityConflict[]): string[] {
  const ids = new Set([...model.state.errors.keys(), ...model.state.pending.keys()]);
  for (const conflict of listed) ids.delete(conflict.operationId);
  return [...ids];
}

export function SyncDetailDialog({ model, onClose }: { model: SyncWidgetModel; onClose(): void }) {
  const ref = useRef<HTMLDivElement>(null);
  useDialogFocus(ref, onClose);
  const { snapshot } = model.state;
  const conflicts = conflictsOf(snapshot.conflicts);
  const view = syncIndicatorView(snapshot);
  const lastSuccess = snapshot.status.lastSuccess;
  return (
    <div class="sync-detail-backdrop">
      <div ref={ref} class="sync-detail" role="dialog" aria-modal="true" aria-label={DIALOG_TITLE}>
        <button type="button" class="sync-detail-close" onClick={onClose}>
          关闭同步详情
        </button>
        <h2>{DIALOG_TITLE}</h2>
        <p class="sync-detail-status">{`${view.stateName} · 待上传 ${view.pending} · 冲突 ${view.conflictCount}`}</p>
        <p>{SYNC_EXPLANATION}</p>
        <p>{`最近成功：${lastSuccess ? shownDateTime(lastSuccess) : "尚未同步"}`}</p>
        {view.message !== "" && <p>{view.message}</p>}
        {unlistedConflicts(model, conflicts).map((operationId) => (
          <ConflictNotes key={operationId} model={model} operationId={operationId} />
        ))}
        {conflicts.map((conflict) => (
          <ConflictEntry key={conflict.operationId} model={model} conflict={conflict} />
        ))}
      </div>
    </div>
  );
}
