// The fixed left sidebar: brand link, main navigation, the project list and the bottom bar.
import { ProjectList } from "./ProjectList";
import { AccountButton } from "./AccountButton";
import { SyncIndicator } from "./SyncIndicator";
import { CheckIcon, GearIcon, InboxIcon, SunIcon } from "./icons";
import { useNavigation } from "./navigation";

export interface SidebarProps {
  desktop: boolean;
  /** Guard of the personal list, the inbox, opening a project and the account button. */
  listBlocked: boolean;
  /** Guard of "今日". */
  todayBlocked: boolean;
  /** Guard of a new project and of the settings. */
  settingsBlocked: boolean;
}

const current = (on: boolean) => (on ? "page" : undefined);

/** The sidebar reads the screen and the selection from the navigation and asks it to move. */
export function Sidebar(props: SidebarProps) {
  const { state, actions } = useNavigation();
  const { screen } = state;
  const onProjects = screen === "projects";
  return (
    <aside class="sidebar">
      <a
        class="brand"
        href="#todos"
        aria-label="Tavrin 首页"
        aria-disabled={props.listBlocked ? "true" : undefined}
        onClick={(event) => {
          event.preventDefault();
          actions.showTodos();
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
            aria-current={current(screen === "day")}
            disabled={props.todayBlocked}
            onClick={() => actions.showDay(state.clock.today)}
          >
            <SunIcon />
            今日
          </button>
        ) : null}
        <button
          type="button"
          class="nav-item"
          aria-current={current(screen === "todos")}
          disabled={props.listBlocked}
          onClick={actions.showTodos}
        >
          <CheckIcon />
          杂事
        </button>
        {props.desktop ? (
          <button
            type="button"
            class="nav-item"
            aria-current={current(screen === "inbox")}
            disabled={props.listBlocked}
            onClick={actions.showInbox}
          >
            <InboxIcon />
            收件箱
          </button>
        ) : null}
      </nav>
      {props.desktop ? (
        <ProjectList
          revision={state.revision}
          disabled={props.listBlocked}
          createDisabled={props.settingsBlocked}
          selectedId={onProjects ? state.selectedProjectId : null}
          overviewSelected={onProjects && state.selectedProjectId === null && state.projectForm === null}
          onSelect={actions.openProject}
          onCreate={actions.newProject}
        />
      ) : null}
      {props.desktop ? (
        <div class="sidebar-bottom">
          <AccountButton disabled={props.listBlocked} onClick={actions.openSettings} />
          <SyncIndicator onRefresh={actions.syncRefresh} />
          <button
            type="button"
            class="settings-button"
            aria-label="设置"
            title="设置"
            disabled={props.settingsBlocked}
            onClick={actions.openSettings}
          >
            <GearIcon />
          </button>
        </div>
      ) : null}
    </aside>
  );
}
