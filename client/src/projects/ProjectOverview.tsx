// The overview "我的项目": one card per project of the workspace snapshot, newest update first.
import type { ProductivitySnapshot, SnapshotProject } from "../core/commands";
import { compareText } from "../lib/text";
import { projectStatusLabel } from "./labels";
import { ProgressLineView } from "./ProgressLineView";

export const OVERVIEW_TITLE = "我的项目";
export const OVERVIEW_SUBTITLE = "项目是任务的主题分组，在项目里拆解任务";

function isArchivedProject(project: SnapshotProject): boolean {
  return project.status === "archived" || (project.archivedAt !== null && project.archivedAt !== undefined);
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** Newest first by update time (else creation time), then by id. */
export function overviewOrder(projects: readonly SnapshotProject[]): SnapshotProject[] {
  const at = (project: SnapshotProject) => text(project.updatedAt) || text(project.createdAt);
  return [...projects].sort((a, b) => compareText(at(b), at(a)) || compareText(a.id, b.id));
}

export interface ProjectOverviewProps {
  snapshot: ProductivitySnapshot | null;
  showArchived: boolean;
  notice: string | null;
  now: number;
  timeZone: string;
  onShowArchived(on: boolean): void;
  onOpen(projectId: string): void;
  onEdit(projectId: string): void;
  onNew(): void;
}

export function ProjectOverview(props: ProjectOverviewProps) {
  const projects = props.snapshot?.projects ?? [];
  const tasks = props.snapshot?.tasks ?? [];
  const anyArchived = projects.some(isArchivedProject);
  const shown = overviewOrder(projects).filter((project) => props.showArchived || !isArchivedProject(project));
  return (
    <section class="projects-overview" aria-label={OVERVIEW_TITLE}>
      <header class="projects-overview-head">
        <div>
          <h1>{OVERVIEW_TITLE}</h1>
          <p class="muted">{OVERVIEW_SUBTITLE}</p>
        </div>
        <button type="button" class="primary" onClick={props.onNew}>
          新建项目
        </button>
      </header>
      {anyArchived ? (
        <label class="projects-archived-toggle">
          <input
            type="checkbox"
            checked={props.showArchived}
            onChange={(event) => props.onShowArchived((event.target as HTMLInputElement).checked)}
          />
          显示已归档项目
        </label>
      ) : null}
      {props.notice !== null ? (
        <p class="projects-notice" role="alert">
          {props.notice}
        </p>
      ) : null}
      <ul class="project-cards">
        {shown.map((project) => {
          const archived = isArchivedProject(project);
          const targetDate = text(project.targetDate);
          return (
            <li key={project.id} class="project-card" data-project-id={project.id}>
              <div class="project-card-head">
                <button type="button" class="project-card-name" onClick={() => props.onOpen(project.id)}>
                  {project.name}
                </button>
                <span class="project-badge">{archived ? "已归档" : projectStatusLabel(project.status)}</span>
              </div>
              {text(project.outcome) !== "" ? <p class="project-outcome">{text(project.outcome)}</p> : null}
              {targetDate !== "" ? <p class="project-target">目标日期 {targetDate}</p> : null}
              <ProgressLineView
                tasks={tasks.filter((task) => task.projectId === project.id)}
                now={props.now}
                timeZone={props.timeZone}
              />
              <button type="button" class="project-card-edit" onClick={() => props.onEdit(project.id)}>
                编辑基本信息
              </button>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
