// The sidebar's sync indicator: a sync icon with a state dot; a button that opens the
// conflict panel while conflicts exist.
import { useEffect, useRef, useState } from "preact/hooks";
import { startSyncPoll, syncIndicatorView, type SyncSnapshot } from "../core/sync";

export interface SyncIndicatorProps {
  /** A new successful sync pass was seen: the frame sends "tavrin-lan-sync" and re-reads. */
  onRefresh(): void;
}

function SyncIcon() {
  return (
    <svg class="icon" viewBox="0 0 24 24" aria-hidden="true">
      <path d="M4 12a8 8 0 0 1 13.7-5.6L20 8.7M20 4v4.7h-4.7M20 12a8 8 0 0 1-13.7 5.6L4 15.3M4 20v-4.7h4.7" />
    </svg>
  );
}

export function SyncIndicator({ onRefresh }: SyncIndicatorProps) {
  const [snapshot, setSnapshot] = useState<SyncSnapshot>({ status: {}, conflicts: [] });
  const [panelOpen, setPanelOpen] = useState(false);
  const refresh = useRef(onRefresh);
  refresh.current = onRefresh;

  useEffect(() => {
    const stop = startSyncPoll({
      onUpdate: setSnapshot,
      onRefresh: () => refresh.current(),
    });
    return stop;
  }, []);

  const view = syncIndicatorView(snapshot);
  const body = (
    <>
      <SyncIcon />
      <span class="sync-dot" aria-hidden="true" />
    </>
  );
  return (
    <div class="sync-indicator" data-state={view.visualState}>
      {view.hasConflicts ? (
        <button
          type="button"
          class="sync-button"
          title={view.title}
          aria-label={view.title}
          aria-expanded={panelOpen}
          onClick={() => setPanelOpen((open) => !open)}
        >
          {body}
        </button>
      ) : (
        <span class="sync-image" role="img" title={view.title} aria-label={view.label}>
          {body}
        </span>
      )}
      {panelOpen && view.hasConflicts ? (
        <div class="sync-panel" role="dialog" aria-label="工作空间同步">
          <h2>工作空间同步</h2>
          <p role="status">冲突处理界面尚未提供。</p>
          <button type="button" onClick={() => setPanelOpen(false)}>
            关闭
          </button>
        </div>
      ) : null}
    </div>
  );
}
