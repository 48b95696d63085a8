// The project client: the project list, one project's tasks, and the project writes. Every
// call goes through the typed command client; retries are kept by the callers that make the
// commands (the project save client for `save_project`).
import { invokeCommand, type ProductivitySnapshot } from "../core/commands";
import type {
  AddProjectTasksCommand,
  AssignProjectCommand,
  ProjectRow,
  ProjectTaskRow,
  SaveProjectCommand,
} from "../core/generated/commandTypes";
import { readProjects } from "../core/projects";

export type {
  AddProjectTasksCommand,
  AssignProjectCommand,
  ProjectRow,
  ProjectTaskRow,
  SaveProjectCommand,
} from "../core/generated/commandTypes";

export function listProjects(): Promise<ProjectRow[]> {
  return readProjects();
}

export async function projectTasks(projectId: string): Promise<ProjectTaskRow[]> {
  const rows = await invokeCommand("project_tasks", { projectId });
  return Array.isArray(rows) ? rows : [];
}

export async function saveProject(command: SaveProjectCommand): Promise<void> {
  await invokeCommand("save_project", { command });
}

export async function addProjectTasks(command: AddProjectTasksCommand): Promise<void> {
  await invokeCommand("add_project_tasks", { command });
}

export async function assignProject(command: AssignProjectCommand): Promise<void> {
  await invokeCommand("assign_project", { command });
}

/** The workspace snapshot whose projects and tasks the overview and the progress lines read. */
export function readWorkspaceSnapshot(): Promise<ProductivitySnapshot> {
  return invokeCommand("productivity_snapshot", {});
}
