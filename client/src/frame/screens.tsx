// What the frame hands each screen and overlay, and the placeholders that stand in for the
// screens still to come. A screen reports its busy state back through `onBusy`.
import type { ComponentType } from "preact";

export interface BusyFlags {
  projectsBusy: boolean;
  taskPanelBusy: boolean;
  planSave: boolean;
  screenBusy: boolean;
  taskPanelEdited: boolean;
  dayBusy: boolean;
}

export const NO_BUSY: BusyFlags = {
  projectsBusy: false,
  taskPanelBusy: false,
  planSave: false,
  screenBusy: false,
  taskPanelEdited: false,
  dayBusy: false,
};

export type ReportBusy = (flags: Partial<BusyFlags>) => void;

export type DayTab = "today" | "review" | "projects";

export interface TodosScreenProps {
  revision: number;
  externalBusy: boolean;
  focusCounter: number;
  onBusy: ReportBusy;
  onOpenProject(projectId: string): void;
  onChanged(): void;
}

export interface DayScreenProps {
  revision: number;
  today: string;
  chosenDate: string | null;
  initialTab: DayTab;
  initialProjectId: string | null;
  initialReviewId: string | null;
  searchCounter: number;
  externalBusy: boolean;
  onBusy: ReportBusy;
  onTimeZone(timeZone: string): void;
  onShowDay(date: string): void;
  onSelectTask(taskId: string | null): void;
  onSelectHabit(habitId: string | null): void;
  onChanged(): void;
}

export interface ProjectsScreenProps {
  revision: number;
  selectedProjectId: string | null;
  projectForm: "new" | null;
  navCounter: number;
  onSelect(projectId: string | null): void;
  onProjectForm(form: "new" | null): void;
  onBusy: ReportBusy;
  onChanged(): void;
  onOpenSettings(): void;
  onOpenAiPlanner(request: AiPlannerRequest): void;
}

export interface InboxScreenProps {
  revision: number;
  focusCounter: number;
  onBusy: ReportBusy;
  onScheduled(date: string): void;
}

export interface AiPlannerRequest {
  mode: string;
  projectId: string | null;
}

export interface TaskEditorProps {
  taskId: string;
  onClose(): void;
}

export interface PanelProps {
  id: string;
  onClose(): void;
}

export interface AiPlannerProps {
  request: AiPlannerRequest;
  onClose(): void;
  onApplied(): void;
  onOpenTask(taskId: string): void;
}

export interface FrameScreens {
  todos: ComponentType<TodosScreenProps>;
  day: ComponentType<DayScreenProps>;
  projects: ComponentType<ProjectsScreenProps>;
  inbox: ComponentType<InboxScreenProps>;
  /** The day content alone, for the day key outside the desktop shell. */
  dayContent: ComponentType<DayScreenProps>;
  dayTaskPanel: ComponentType<PanelProps>;
  habitPanel: ComponentType<PanelProps>;
  aiPlanner: ComponentType<AiPlannerProps>;
  taskEditor: ComponentType<TaskEditorProps>;
}

export const NOT_BUILT_TEXT = "该功能尚未提供。";

function Placeholder({ name }: { name: string }) {
  return (
    <section class="screen-placeholder" aria-label={name}>
      <h1>{name}</h1>
      <p role="status">{NOT_BUILT_TEXT}</p>
    </section>
  );
}

function OverlayPlaceholder({ name, onClose }: { name: string; onClose(): void }) {
  return (
    <div class="overlay-placeholder" role="dialog" aria-label={name}>
      <Placeholder name={name} />
      <button type="button" onClick={onClose}>
        关闭
      </button>
    </div>
  );
}

export const PLACEHOLDER_SCREENS: FrameScreens = {
  todos: () => <Placeholder name="杂事" />,
  day: () => <Placeholder name="今日" />,
  projects: ({ projectForm, selectedProjectId }) => (
    <Placeholder
      name={projectForm === "new" ? "新建项目" : selectedProjectId === null ? "项目总览" : "项目"}
    />
  ),
  inbox: () => <Placeholder name="收件箱" />,
  dayContent: () => <Placeholder name="今日" />,
  dayTaskPanel: ({ onClose }) => <OverlayPlaceholder name="任务详情" onClose={onClose} />,
  habitPanel: ({ onClose }) => <OverlayPlaceholder name="习惯详情" onClose={onClose} />,
  aiPlanner: ({ onClose }) => <OverlayPlaceholder name="规划助手" onClose={onClose} />,
  taskEditor: ({ onClose }) => <OverlayPlaceholder name="编辑任务" onClose={onClose} />,
};
