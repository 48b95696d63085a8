// The settings dialog over the workspace: three categories, and closing rules that hold while
// an account action, a restart or a password change is in progress. Its state and closing rules
// come from `useSettingsFrame`; this component only draws.
import type { ComponentType } from "preact";
import { useRef } from "preact/hooks";
import { isDesktopShell } from "../core/bridge";
import { AccountSection, type AccountSectionProps } from "./AccountSection";
import { ArchivedProjects } from "./ArchivedProjects";
import { ThemeCard } from "./ThemeCard";
import { UpdateCard } from "./UpdateCard";
import { useSettingsFrame, type SettingsSection } from "./useSettingsFrame";

export type { SettingsSection } from "./useSettingsFrame";

const CATEGORIES: { key: SettingsSection; label: string; icon: string }[] = [
  { key: "account", label: "账户与安全", icon: "M12 3l7 3v5c0 4.5-3 8.3-7 10-4-1.7-7-5.5-7-10V6z" },
  { key: "appearance", label: "外观", icon: "M12 3l1.8 5.4L19 10l-5.2 1.6L12 17l-1.8-5.4L5 10l5.2-1.6z" },
  {
    key: "general",
    label: "通用",
    icon: "M12 8a4 4 0 1 0 0 8 4 4 0 0 0 0-8zM12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M4.9 19.1L7 17M17 7l2.1-2.1",
  },
];

export interface SettingsFrameProps {
  initialSection: SettingsSection;
  revision: number;
  onBack(): void;
  onOpenProject(projectId: string): void;
  /** The account category's content; tests put a stand-in here. */
  accountSection?: ComponentType<AccountSectionProps>;
}

export function SettingsFrame(props: SettingsFrameProps) {
  const Account = props.accountSection ?? AccountSection;
  const desktop = isDesktopShell();
  const { state, locked, close, readStatus, choose } = useSettingsFrame(props.initialSection, props.onBack);
  const { section, visited, status, statusError } = state;
  const panel = useRef<HTMLDialogElement>(null);

  return (
    <div
      class="settings-layer"
      onPointerDown={(event) => {
        if (panel.current && event.target instanceof Node && !panel.current.contains(event.target)) close();
      }}
    >
      <dialog
        open
        class="settings-panel"
        aria-modal="true"
        aria-label="设置"
        ref={panel}
        onKeyDown={(event) => event.stopPropagation()}
      >
        <header class="settings-head">
          <h2>设置</h2>
          <button type="button" class="settings-close" aria-label="关闭设置" disabled={locked} onClick={close}>
            ×
          </button>
        </header>
        <div class="settings-body">
          <nav class="settings-nav" aria-label="设置分类">
            {CATEGORIES.map(({ key, label, icon }) => (
              <button
                key={key}
                type="button"
                aria-current={section === key ? "page" : undefined}
                onClick={() => choose(key)}
              >
                <svg class="icon" viewBox="0 0 24 24" aria-hidden="true">
                  <path d={icon} />
                </svg>
                {label}
              </button>
            ))}
          </nav>
          <div class="settings-content">
            {visited.has("account") ? (
              <div hidden={section !== "account"} data-section="account">
                <h2>账户与安全</h2>
                <Account
                  desktop={desktop}
                  status={status}
                  error={statusError}
                  onReload={() => {
                    if (status === null) readStatus();
                  }}
                />
              </div>
            ) : null}
            {visited.has("appearance") ? (
              <div hidden={section !== "appearance"} data-section="appearance">
                <h2>外观</h2>
                <ThemeCard />
              </div>
            ) : null}
            {visited.has("general") ? (
              <div hidden={section !== "general"} data-section="general">
                <h2>通用</h2>
                <UpdateCard />
                <ArchivedProjects revision={props.revision} onOpen={props.onOpenProject} />
              </div>
            ) : null}
          </div>
        </div>
      </dialog>
    </div>
  );
}
