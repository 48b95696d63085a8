// The names the project screens show for project and task statuses.

export const PROJECT_STATUS_LABELS: Readonly<Record<string, string>> = {
  draft: "草稿",
  active: "进行中",
  paused: "暂停",
  completed: "完成",
  archived: "归档",
  cancelled: "已取消",
};

export const TASK_STATUS_LABELS: Readonly<Record<string, string>> = {
  todo: "待办",
  in_progress: "进行中",
  blocked: "阻塞",
  waiting: "等待",
  completed: "已完成",
  cancelled: "取消",
};

export const PROJECT_STATUSES: readonly string[] = Object.keys(PROJECT_STATUS_LABELS);
export const TASK_STATUSES: readonly string[] = Object.keys(TASK_STATUS_LABELS);

/** The label of a project status; an unknown status is shown as it is. */
export function projectStatusLabel(status: string): string {
  return Object.hasOwn(PROJECT_STATUS_LABELS, status) ? PROJECT_STATUS_LABELS[status] : status;
}

/** The label of a task status; an unknown status is shown as it is. */
export function taskStatusLabel(status: string): string {
  return Object.hasOwn(TASK_STATUS_LABELS, status) ? TASK_STATUS_LABELS[status] : status;
}

export function isTaskStatus(status: string): boolean {
  return Object.hasOwn(TASK_STATUS_LABELS, status);
}

export function isProjectStatus(status: string): boolean {
  return Object.hasOwn(PROJECT_STATUS_LABELS, status);
}
