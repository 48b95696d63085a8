// The projects client of the frame and the settings: the project list and which of its projects
// count as archived.
import { invokeCommand, type ProjectSummary } from "./commands";

export type { ProjectSummary } from "./commands";

export async function readProjects(): Promise<ProjectSummary[]> {
  const list = await invokeCommand("list_projects", {});
  return Array.isArray(list) ? list : [];
}

/** Archived: the status says so, or the project carries an archive time. */
export function isArchived(project: ProjectSummary): boolean {
  return project.status === "archived" || (project.archivedAt !== null && project.archivedAt !== undefined);
}
