// The one place where a tab of the workspace view gets its screen. A tab without a screen of its
// own yet shows a placeholder naming it.
import type { ComponentType } from "preact";
import type { ProductivitySnapshot } from "../core/commands";
import type { DayScreenProps } from "../frame/screens";
import { NOT_BUILT_TEXT } from "../frame/screens";
import type { ProductivityAction } from "./sends";
import { tabTitle, type WorkspaceTab } from "./tabs";
import { AllTasksTab, TodayTab } from "./TaskTabs";
import { RepeatTab } from "../recurrence/RepeatTab";
import { TrashTab } from "../trash/TrashTab";
import { HabitsTab } from "../habits/HabitsTab";
import { ReviewTab } from "../reviews/ReviewTab";
import { ProjectsTab } from "./ProjectsTab";
import { SettingsTab } from "./SettingsTab";
import { SearchTab } from "../search/SearchTab";
import { NotesTab } from "../entities/NotesTab";
import type { EditorRequest } from "./editor";

/** What the view hands the screen of a tab. */
export interface WorkspaceTabProps {
  /** The day screen's props, as the frame handed them to the view. */
  host: DayScreenProps;
  /** The workspace as last read; null before the first read succeeded. */
  work: ProductivitySnapshot | null;
  /** The workspace zone, else the device zone. */
  zone: string;
  /** Today in that zone, following the view's clock. */
  today: string;
  /** The view is busy (a dirty draft, a save, an open dialog): controls that change rows wait. */
  busy: boolean;
  /** Sends one action through the view's kept envelopes; on success the view reads again and tells its host. */
  send(action: ProductivityAction): Promise<void>;
  /** Reads the workspace again. */
  reload(): void;
  openTab(tab: WorkspaceTab): void;
  openEditor(request: EditorRequest): void;
  /** Opens the dialog "确认影响" for a status choice on a task. */
  chooseStatus(taskId: string, status: string): void;
  /** The tab's own drafts or dialogs hold the view busy while this is true. */
  onBusy(busy: boolean): void;
  /** 今日 tells whether it shows 近期, which reads the whole workspace, or the day content. */
  onUpcoming?(shown: boolean): void;
}

function TabPlaceholder({ tab }: { tab: WorkspaceTab }) {
  return (
    <section class="workspace-placeholder" aria-label={tabTitle(tab)}>
      <h2>{tabTitle(tab)}</h2>
      <p role="status">{NOT_BUILT_TEXT}</p>
    </section>
  );
}

/** The screen of each tab; null shows the placeholder. */
export const TAB_SCREENS: Record<WorkspaceTab, ComponentType<WorkspaceTabProps> | null> = {
  today: TodayTab,
  all: AllTasksTab,
  projects: ProjectsTab,
  settings: SettingsTab,
  repeat: RepeatTab,
  habits: HabitsTab,
  trash: TrashTab,
  search: SearchTab,
  review: ReviewTab,
  notes: NotesTab,
};

export function TabContent({ tab, ...props }: WorkspaceTabProps & { tab: WorkspaceTab }) {
  const Screen = TAB_SCREENS[tab];
  return Screen === null ? <TabPlaceholder tab={tab} /> : <Screen {...props} />;
}
