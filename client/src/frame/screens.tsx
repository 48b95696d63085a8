// What the frame hands each screen and overlay, and the placeholders that stand in for the
// screens still to come. A screen's busy state goes to the shared busy store, not to the frame.
import type { ComponentType } from "preact";

/** The tabs of the workspace view on the day screen; the frame opens "today", "review" or "projects". */
export type DayTab =
  | "today"
  | "all"
  | "projects"
  | "settings"
  | "repeat"
  | "habits"
  | "trash"
  | "search"
  | "review"
  | "notes";

export interface TodosScreenProps {
  revision: number;
  focusCounter: number;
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
  onTimeZone(timeZone: string): void;
  /** The workspace view shows another tab. */
  onTab?(tab: DayTab): void;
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
  onChanged(): void;
  onOpenSettings(): void;
  onOpenAiPlanner(request: AiPlannerRequest): void;
}

export interface InboxScreenProps {
  revision: number;
  focusCounter: number;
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
