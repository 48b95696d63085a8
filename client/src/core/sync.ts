// The sync state reaches the page by polling alone: `lan_sync_status`, then
// `lan_entity_conflicts`, again 3 s after each poll ends. A new successful sync pass asks the
// frame to refresh the screens.
import { invokeCommand, type SyncStatus } from "./commands";

export const SYNC_POLL_INTERVAL_MS = 3000;
export const SYNC_UNAVAILABLE_TEXT = "同步状态暂不可用，本机操作不受影响";

export interface SyncSnapshot {
  status: SyncStatus;
  conflicts: unknown[];
}

export interface SyncPollHandlers {
  onUpdate(snapshot: SyncSnapshot): void;
  onRefresh(): void;
}

function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

export function syncRefreshKey(status: SyncStatus): string {
  return `${status.entityCursor ?? 0}:${status.lastSuccess ?? ""}`;
}

/** Starts polling at once; the returned function stops it (a poll under way is then ignored). */
export function startSyncPoll(handlers: SyncPollHandlers): () => void {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let lastKey: string | null = null;
  let conflicts: unknown[] = [];

  const pollOnce = async () => {
    try {
      const status = await invokeCommand("lan_sync_status", {});
      const list = await invokeCommand("lan_entity_conflicts", {});
      if (stopped) return;
      const safeStatus: SyncStatus = status && typeof status === "object" ? status : {};
      conflicts = Array.isArray(list) ? list : [];
      handlers.onUpdate({ status: safeStatus, conflicts });
      const key = syncRefreshKey(safeStatus);
      if (safeStatus.lastSuccess && key !== lastKey) {
        lastKey = key;
        handlers.onRefresh();
      }
    } catch {
      if (stopped) return;
      // The conflict list of the last good poll stays.
      handlers.onUpdate({
        status: { state: "offline", message: SYNC_UNAVAILABLE_TEXT },
        conflicts,
      });
    }
  };

  const loop = () => {
    void pollOnce().then(() => {
      if (!stopped) timer = setTimeout(loop, SYNC_POLL_INTERVAL_MS);
    });
  };
  loop();
  return () => {
    stopped = true;
    if (timer !== undefined) clearTimeout(timer);
  };
}

const STATE_NAMES: Record<string, string> = {
  online: "已连接",
  unpaired: "尚未配对",
  starting: "正在连接",
};

export function syncStateName(state: unknown): string {
  return (typeof state === "string" && STATE_NAMES[state]) || "离线";
}

export interface SyncIndicatorView {
  /** The label of the sync state. */
  stateName: string;
  /** `entityPending`, 0 when missing. */
  pending: number;
  /** `entityConflicts`, 0 when missing. */
  conflictCount: number;
  label: string;
  title: string;
  /** "conflict" when conflicts exist, else the sync state ("offline" when absent). */
  visualState: string;
  hasConflicts: boolean;
  message: string;
}

export function syncIndicatorView(snapshot: SyncSnapshot): SyncIndicatorView {
  const { status, conflicts } = snapshot;
  const stateName = syncStateName(status.state);
  const pending = count(status.entityPending);
  const conflictCount = count(status.entityConflicts);
  const label = `同步：${stateName}；待上传 ${pending}；冲突 ${conflictCount}`;
  const hasConflicts = conflictCount > 0 || conflicts.length > 0;
  const state = typeof status.state === "string" && status.state ? status.state : "offline";
  return {
    stateName,
    pending,
    conflictCount,
    label,
    title: hasConflicts ? `${label}，点击处理冲突` : label,
    visualState: hasConflicts ? "conflict" : state,
    hasConflicts,
    message: typeof status.message === "string" ? status.message : "",
  };
}
