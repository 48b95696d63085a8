// The sidebar's project list: the projects that are neither archived nor carry an archive time.
import { useProjects, isArchived } from "./useProjects";
import { FolderIcon, PlusIcon } from "./icons";

export interface ProjectListProps {
  revision: number;
  /** Opening a project or the overview is guarded. */
  disabled: boolean;
  /** Creating a project has its own, smaller guard. */
  createDisabled: boolean;
  selectedId: string | null;
  overviewSelected: boolean;
  onSelect(projectId: string | null): void;
  onCreate(): void;
}

export function ProjectList(props: ProjectListProps) {
  const { projects, loading, error, reload } = useProjects(props.revision);
  const shown = projects.filter((project) => !isArchived(project));
  return (
    <nav class="project-nav" aria-label="项目导航">
      <div class="project-nav-head">
        <button
          type="button"
          class="project-overview"
          aria-label="项目总览"
          title="查看全部项目"
          aria-current={props.overviewSelected ? "page" : undefined}
          disabled={props.disabled}
          onClick={() => props.onSelect(null)}
        >
          项目 {shown.length}
        </button>
        <button
          type="button"
          class="project-new"
          aria-label="新建项目"
          title="新建项目"
          disabled={props.createDisabled}
          onClick={props.onCreate}
        >
          <PlusIcon />
          新建
        </button>
      </div>
      {error !== null ? (
        <div class="project-nav-error">
          <p role="alert">{error}</p>
          <button type="button" onClick={reload}>
            重试
          </button>
        </div>
      ) : null}
      {loading && shown.length === 0 && error === null ? <p role="status">正在读取…</p> : null}
      <ul class="project-list" aria-label="项目列表">
        {shown.map((project) => {
          const selected = project.id === props.selectedId;
          return (
            <li key={project.id}>
              <button
                type="button"
                class="project-item"
                title={project.name}
                aria-current={selected ? "page" : undefined}
                disabled={props.disabled}
                onClick={() => props.onSelect(project.id)}
              >
                <FolderIcon />
                <span class="project-name">{project.name}</span>
                {selected ? <span class="selection-dot" aria-hidden="true" /> : null}
              </button>
            </li>
          );
        })}
      </ul>
    </nav>
  );
}
