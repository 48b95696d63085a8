// The frame's own overlays.
export interface SettingsOverlayProps {
  revision: number;
  onBack(): void;
  onOpenProject(projectId: string): void;
}

export function SettingsOverlay({ onBack }: SettingsOverlayProps) {
  return (
    <div class="settings-layer">
      <section class="settings-panel" role="dialog" aria-modal="true" aria-label="设置">
        <h1>设置</h1>
        <p role="status">该功能尚未提供。</p>
        <button type="button" aria-label="关闭设置" onClick={onBack}>
          ×
        </button>
      </section>
    </div>
  );
}
