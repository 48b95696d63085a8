// The general category's list of archived projects; choosing one opens it.
import { isArchived, useProjects } from "../frame/useProjects";
import { FolderIcon } from "../frame/icons";

export function ArchivedProjects({ revision, onOpen }: { revision: number; onOpen(id: string): void }) {
  const { projects, loading, error, reload } = useProjects(revision);
  const archived = projects.filter(isArchived);
  let body;
  if (error !== null) {
    body = (
      <div>
        <p role="alert">{error}</p>
        <button type="button" onClick={reload}>
          重试
        </button>
      </div>
    );
  } else if (loading && archived.length === 0) {
    body = <p role="status">正在读取归档项目…</p>;
  } else if (archived.length === 0) {
    body = <p role="status">暂无归档项目。</p>;
  } else {
    body = (
      <ul class="archived-list">
        {archived.map((project) => (
          <li key={project.id}>
            <button type="button" class="archived-item" onClick={() => onOpen(project.id)}>
              <FolderIcon />
              <span class="archived-name">{project.name}</span>
              <span class="archived-outcome">
                {typeof project.outcome === "string" && project.outcome !== "" ? project.outcome : "未填写预期结果"}
              </span>
            </button>
          </li>
        ))}
      </ul>
    );
  }
  return (
    <section class="settings-card">
      <h3>归档项目</h3>
      {body}
    </section>
  );
}
