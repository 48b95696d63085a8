// The sidebar's sync indicator: a sync icon with a state dot; a button that opens the sync
// detail dialog while conflicts exist.
import { useLayoutEffect, useRef } from "preact/hooks";
import { syncIndicatorView } from "../core/sync";
import { SyncDetailDialog } from "../sync/SyncDetailDialog";
import { useSyncWidget } from "../sync/useSyncWidget";

export interface SyncIndicatorProps {
  /** A new successful sync pass or a settled conflict: the frame sends "tavrin-lan-sync" and re-reads. */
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
  const model = useSyncWidget(onRefresh);
  const { snapshot, open } = model.state;
  const button = useRef<HTMLButtonElement>(null);
  const view = syncIndicatorView(snapshot);
  const shown = open && view.hasConflicts;

  // The focus goes back to the button once the closed dialog has left the page, so the dialog's
  // focus trap cannot pull it back.
  const returnFocus = useRef(false);
  useLayoutEffect(() => {
    if (shown || !returnFocus.current) return;
    returnFocus.current = false;
    button.current?.focus();
  }, [shown]);
  const close = () => {
    returnFocus.current = true;
    model.close();
  };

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
          ref={button}
          type="button"
          class="sync-button"
          title={view.title}
          aria-label={view.title}
          aria-expanded={shown}
          onClick={model.toggle}
        >
          {body}
        </button>
      ) : (
        <span class="sync-image" role="img" title={view.title} aria-label={view.label}>
          {body}
        </span>
      )}
      {shown ? <SyncDetailDialog model={model} onClose={close} /> : null}
    </div>
  );
}
