// The state of the tab "项目与分区": the chosen project, the lifecycle draft with its
// confirmation, and the section editor with its deletion confirmation. A draft left as it was
// follows newly read data; the tab holds the view busy while a draft differs from what was read,
// a confirmation is open or a save runs.
import { useEffect, useReducer } from "preact/hooks";
import type { ProductivitySnapshot, SnapshotProject, SnapshotTask } from "../core/commands";
import { defaultDeps } from "../core/planning";
import type { WorkspaceTabProps } from "./tabScreens";
import { useTabSave } from "./tabSave";
import { isFinished, projectStatusName } from "./taskFacts";

/** The lifecycle choices; a draft project is never set back to draft. */
export const LIFECYCLE_STATUSES = ["active", "paused", "completed", "cancelled"] as const;
export const UNSECTIONED_TEXT = "未分区";

export interface SectionRow {
  id: string;
  projectId: string;
  name: string;
  rank: number;
  version: number;
}

export interface Lifecycle {
  status: string;
  archive: boolean;
  focused: boolean;
  cancelRemaining: boolean;
}

export interface SectionDraft {
  name: string;
  rank: number;
}

export interface ProjectsState {
  /** The chosen project; null follows the first project. */
  projectId: string | null;
  lifecycle: Lifecycle | null;
  lifecycleConfirm: boolean;
  /** The section being edited; "" is a new section, which gets `newSectionId`. */
  sectionId: string;
  newSectionId: string;
  sectionDraft: SectionDraft | null;
  deleteConfirm: boolean;
}

export type ProjectsAction =
  | { type: "project"; id: string }
  | { type: "lifecycle"; lifecycle: Lifecycle }
  | { type: "lifecycleConfirm"; shown: boolean }
  | { type: "lifecycleDone" }
  | { type: "section"; id: string }
  | { type: "sectionDraft"; draft: SectionDraft }
  | { type: "sectionDiscard" }
  | { type: "deleteConfirm"; shown: boolean }
  | { type: "sectionDone"; freshId: string };

export function projectsReducer(state: ProjectsState, action: ProjectsAction): ProjectsState {
  switch (action.type) {
    case "project":
      return { ...state, projectId: action.id, lifecycle: null, sectionId: "", sectionDraft: null };
    case "lifecycle":
      return { ...state, lifecycle: action.lifecycle };
    case "lifecycleConfirm":
      return { ...state, lifecycleConfirm: action.shown };
    case "lifecycleDone":
      return { ...state, lifecycle: null, lifecycleConfirm: false };
    case "section":
      return { ...state, sectionId: action.id, sectionDraft: null };
    case "sectionDraft":
      return { ...state, sectionDraft: action.draft };
    case "sectionDiscard":
      return { ...state, sectionDraft: null };
    case "deleteConfirm":
      return { ...state, deleteConfirm: action.shown };
    case "sectionDone":
      // A new section is saved under its id; the next new one needs another.
      return {
        ...state,
        sectionDraft: null,
        deleteConfirm: false,
        sectionId: state.deleteConfirm ? "" : state.sectionId,
        newSectionId: state.sectionId === "" ? action.freshId : state.newSectionId,
      };
  }
}

export function sectionsOf(work: ProductivitySnapshot, projectId: string): SectionRow[] {
  return ((work.sections as SectionRow[] | undefined) ?? []).filter((section) => section.projectId === projectId);
}

export function projectTasks(work: ProductivitySnapshot, projectId: string): SnapshotTask[] {
  return work.tasks.filter((task) => task.projectId === projectId);
}

export interface ProjectCounts {
  completed: number;
  unfinished: number;
  cancelled: number;
  leavesDone: number;
  leaves: number;
}

/** Top-level tasks by outcome, and the completed share of the leaf tasks that are not cancelled. */
export function projectCounts(tasks: readonly SnapshotTask[]): ProjectCounts {
  const top = tasks.filter((task) => task.parentId === null);
  const parents = new Set(tasks.map((task) => task.parentId));
  const leaves = tasks.filter((task) => !parents.has(task.id) && task.status !== "cancelled");
  return {
    completed: top.filter((task) => task.status === "completed").length,
    unfinished: top.filter((task) => !isFinished(task)).length,
    cancelled: top.filter((task) => task.status === "cancelled").length,
    leavesDone: leaves.filter((task) => task.status === "completed").length,
    leaves: leaves.length,
  };
}

export function lifecycleOf(project: SnapshotProject): Lifecycle {
  const status = (LIFECYCLE_STATUSES as readonly string[]).includes(project.status) ? project.status : "active";
  return {
    status,
    archive: (project.archivedAt ?? null) !== null,
    focused: project.focused === 1 || project.focused === true,
    cancelRemaining: false,
  };
}

const isFinishing = (status: string) => status === "completed" || status === "cancelled";

/** What "预览项目变更" asks the user to confirm. */
export function lifecycleText(lifecycle: Lifecycle, open: readonly SnapshotTask[]): string {
  const head = `项目 → ${projectStatusName(lifecycle.status)}${lifecycle.archive ? "，归档" : ""}。`;
  if (!isFinishing(lifecycle.status)) return `${head}暂停保留安排与真实期限；重开将按所选项取消归档。`;
  const titles = open.length === 0 ? "无" : open.map((task) => task.title).join("、");
  const outcome = lifecycle.cancelRemaining ? "将批量取消，不会算作完成。" : "请先移动或处理；有剩余任务时执行将被阻止。";
  return `${head}未结束任务 ${open.length} 项：${titles}${outcome}`;
}

export function openTasksLine(count: number): string {
  return `未结束任务 ${count} 项。可先打开任务移动，或明确选择批量取消。`;
}

export function deleteSectionText(section: SectionRow, taskCount: number): string {
  return `删除分区「${section.name}」，${taskCount} 项任务进入未分区，任务不删除。`;
}

export interface SectionGroup {
  id: string | null;
  name: string;
  tasks: SnapshotTask[];
}

/** The project's tasks by section, the unsectioned ones first, then the sections in order. */
export function tasksBySection(tasks: readonly SnapshotTask[], sections: readonly SectionRow[]): SectionGroup[] {
  const known = new Set(sections.map((section) => section.id));
  const sectionOf = (task: SnapshotTask) => (typeof task.sectionId === "string" ? task.sectionId : null);
  return [
    {
      id: null,
      name: UNSECTIONED_TEXT,
      tasks: tasks.filter((task) => {
        const id = sectionOf(task);
        return id === null || !known.has(id);
      }),
    },
    ...sections.map((section) => ({
      id: section.id,
      name: section.name,
      tasks: tasks.filter((task) => sectionOf(task) === section.id),
    })),
  ];
}

export function useProjectsTab(props: WorkspaceTabProps, newId: () => string = defaultDeps.newId) {
  const [state, dispatch] = useReducer(projectsReducer, undefined, () => ({
    projectId: props.host.initialProjectId,
    lifecycle: null,
    lifecycleConfirm: false,
    sectionId: "",
    newSectionId: newId(),
    sectionDraft: null,
    deleteConfirm: false,
  }));
  // A project link from the frame chooses its project.
  const linked = props.host.initialProjectId;
  useEffect(() => {
    if (linked !== null) dispatch({ type: "project", id: linked });
  }, [linked, props.host.searchCounter]);

  const work = props.work;
  const projects = work?.projects ?? [];
  const project = projects.find((candidate) => candidate.id === state.projectId) ?? projects[0];
  const tasks = work && project ? projectTasks(work, project.id) : [];
  const open = tasks.filter((task) => !isFinished(task));
  const sections = work && project ? sectionsOf(work, project.id) : [];
  const section = sections.find((candidate) => candidate.id === state.sectionId);
  const sectionBase: SectionDraft = section ? { name: section.name, rank: section.rank } : { name: "", rank: sections.length };
  const sectionDraft = state.sectionDraft ?? sectionBase;
  const sectionDirty = sectionDraft.name !== sectionBase.name || sectionDraft.rank !== sectionBase.rank;
  const lifecycleBase = project ? lifecycleOf(project) : null;
  const lifecycle = state.lifecycle ?? lifecycleBase;
  const lifecycleDirty =
    lifecycle !== null && lifecycleBase !== null && JSON.stringify(lifecycle) !== JSON.stringify(lifecycleBase);
  const { saving, save } = useTabSave(props, state.lifecycleConfirm || state.deleteConfirm || sectionDirty || lifecycleDirty);


  const confirmLifecycle = async () => {
    if (!project || lifecycle === null || saving) return;
    const ok = await save({
      type: "project",
      id: project.id,
      expectedVersion: Number(project.version),
      status: lifecycle.status,
      archive: lifecycle.archive,
      focused: lifecycle.focused,
      cancelRemaining: lifecycle.cancelRemaining,
      expectedPlanVersion: Number(project.planVersion ?? 0),
    });
    dispatch(ok ? { type: "lifecycleDone" } : { type: "lifecycleConfirm", shown: false });
  };

  const saveSection = async (remove: boolean) => {
    if (!project || saving || (!remove && sectionDraft.name.trim() === "")) return;
    if (remove && !section) return;
    const ok = await save({
      type: "section",
      id: section ? section.id : state.newSectionId,
      projectId: project.id,
      name: remove && section ? section.name : sectionDraft.name,
      rank: remove && section ? section.rank : sectionDraft.rank,
      delete: remove,
      expectedVersion: section ? section.version : null,
    });
    dispatch(ok ? { type: "sectionDone", freshId: newId() } : { type: "deleteConfirm", shown: false });
  };

  return {
    state,
    saving,
    projects,
    project,
    tasks,
    open,
    counts: projectCounts(tasks),
    lifecycle,
    lifecycleDirty,
    sections,
    section,
    sectionDraft,
    sectionDirty,
    groups: tasksBySection(tasks, sections),
    actions: {
      chooseProject: (id: string) => dispatch({ type: "project", id }),
      setLifecycle: (change: Partial<Lifecycle>) =>
        lifecycle && dispatch({ type: "lifecycle", lifecycle: { ...lifecycle, ...change } }),
      previewLifecycle: () => dispatch({ type: "lifecycleConfirm", shown: true }),
      cancelLifecycle: () => dispatch({ type: "lifecycleConfirm", shown: false }),
      confirmLifecycle,
      chooseSection: (id: string) => dispatch({ type: "section", id }),
      setSection: (change: Partial<SectionDraft>) =>
        dispatch({ type: "sectionDraft", draft: { ...sectionDraft, ...change } }),
      discardSection: () => dispatch({ type: "sectionDiscard" }),
      saveSection: () => saveSection(false),
      askDelete: () => dispatch({ type: "deleteConfirm", shown: true }),
      cancelDelete: () => dispatch({ type: "deleteConfirm", shown: false }),
      confirmDelete: () => saveSection(true),
    },
  };
}

export type ProjectsTabModel = ReturnType<typeof useProjectsTab>;
