// The fixed left sidebar: brand link, main navigation, the project list and the bottom bar.
import { ProjectList } from "./ProjectList";
import { AccountButton } from "./AccountButton";
import { SyncIndicator } from "./SyncIndicator";
import { CheckIcon, GearIcon, InboxIcon, SunIcon } from "./icons";
import type { ScreenKey } from "./WorkspaceFrame";

export interface SidebarProps {
  desktop: boolean;
  screen: ScreenKey;
  revision: number;
  selectedProjectId: string | null;
  overviewSelected: boolean;
  /** Guard of the personal list, the inbox, opening a project and the account button. */
  listBlocked: boolean;
  /** Guard of "今日". */
  todayBlocked: boolean;
  /** Guard of a new project and of the settings. */
  settingsBlocked: boolean;
  onTodos(): void;
  onToday(): void;
  onInbox(): void;
  onOpenProject(projectId: string | null): void;
  onNewProject(): void;
  onOpenSettings(): void;
  onSyncRefresh(): void;
}

const current = (on: boolean) => (on ? "page" : undefined);

export function Sidebar(props: SidebarProps) {
  return (
    <aside class="sidebar">
      <a
        class="brand"
        href="#todos"
        aria-label="Tavrin 首页"
        aria-disabled={props.listBlocked ? "true" : undefined}
        onClick={(event) => {
          event.preventDefault();
          props.onTodos();
        }}
      >
        <span class="brand-mark" aria-hidden="true">
          T
        </span>
        <span class="brand-name">Tavrin</span>
        <span class="brand-dot" aria-hidden="true" />
      </a>
      <nav class="main-nav" aria-label="主导航">
        {props.desktop ? (
          <button
            type="button"
            class="nav-item"
            aria-current={current(props.screen === "day")}
            disabled={props.todayBlocked}
            onClick={props.onToday}
          >
            <SunIcon />
            今日
          </button>
        ) : null}
        <button
          type="button"
          class="nav-item"
          aria-current={current(props.screen === "todos")}
          disabled={props.listBlocked}
          onClick={props.onTodos}
        >
          <CheckIcon />
          杂事
        </button>
        {props.desktop ? (
          <button
            type="button"
            class="nav-item"
            aria-current={current(props.screen === "inbox")}
            disabled={props.listBlocked}
            onClick={props.onInbox}
          >
            <InboxIcon />
            收件箱
          </button>
        ) : null}
      </nav>
      {props.desktop ? (
        <ProjectList
          revision={props.revision}
          disabled={props.listBlocked}
          createDisabled={props.settingsBlocked}
          selectedId={props.selectedProjectId}
          overviewSelected={props.overviewSelected}
          onSelect={props.onOpenProject}
          onCreate={props.onNewProject}
        />
      ) : null}
      {props.desktop ? (
        <div class="sidebar-bottom">
          <AccountButton disabled={props.listBlocked} onClick={props.onOpenSettings} />
          <SyncIndicator onRefresh={props.onSyncRefresh} />
          <button
            type="button"
            class="settings-button"
            aria-label="设置"
            title="设置"
            disabled={props.settingsBlocked}
            onClick={props.onOpenSettings}
          >
            <GearIcon />
          </button>
        </div>
      ) : null}
    </aside>
  );
}
