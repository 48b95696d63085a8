// The two places of a task panel that change the task itself through the personal-task client:
// the project selector "所属项目" in the toolbar and "删除任务" in the bottom bar. The panel's own
// edits are flushed before a move, so the move never races an autosave of the same task.
import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { Picker } from "../lib/Picker";
import { errorText } from "../core/errors";
import { asFailure } from "../core/failure";
import { isActiveProject, personalTasks, type PersonalRead, type PersonalTaskClient } from "./personalClient";

export const PROJECT_SELECT_LABEL = "所属项目";
export const NO_PROJECT_TEXT = "无";
export const MOVE_FAILED_TEXT = "没有改到所属项目";
export const DELETE_TEXT = "删除任务";
export const DELETING_TEXT = "正在删除";

export interface PanelTaskActionsOptions {
  taskId: string;
  /** Saves the panel's unsaved edits; false when that failed. */
  flush(): Promise<boolean>;
  /** The task moved to another project. */
  onMoved(): void;
  /** The task went to the trash; the panel closes. */
  onDeleted(): void;
  client?: PersonalTaskClient;
}

export interface PanelTaskActions {
  /** The projects offered, in snapshot order: the active, unarchived ones and the task's own. */
  projects: { id: string; name: string }[];
  /** The chosen project; null for "无", undefined while the workspace is not read yet. */
  projectId: string | null | undefined;
  moving: boolean;
  deleting: boolean;
  error: string | null;
  chooseProject(projectId: string | null): Promise<void>;
  remove(): Promise<void>;
  /** The workspace as last read, the client it came from, and a fresh read (for the properties block). */
  read: PersonalRead | null;
  client: PersonalTaskClient;
  reread(): Promise<PersonalRead | null>;
}

function currentProject(read: PersonalRead, taskId: string): string | null | undefined {
  const task = read.work.tasks.find((t) => t.id === taskId);
  return task === undefined ? undefined : (task.projectId ?? null);
}

export function usePanelTaskActions(options: PanelTaskActionsOptions): PanelTaskActions {
  const client = options.client ?? personalTasks;
  const latest = useRef(options);
  latest.current = options;
  const alive = useRef(true);
  useEffect(() => () => void (alive.current = false), []);
  const [read, setRead] = useState<PersonalRead | null>(null);
  const [projectId, setProjectId] = useState<string | null | undefined>(undefined);
  const [moving, setMoving] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const reread = useCallback(async (): Promise<PersonalRead | null> => {
    try {
      const next = await client.read();
      if (!alive.current) return null;
      setRead(next);
      setProjectId(currentProject(next, latest.current.taskId));
      return next;
    } catch {
      // Without the workspace the selector and the delete button stay disabled; the panel's
      // own fields still work.
      return null;
    }
  }, [client]);

  useEffect(() => {
    void reread();
  }, [reread, options.taskId]);

  const chooseProject = useCallback(
    async (next: string | null) => {
      if (read === null || moving || deleting) return;
      const before = currentProject(read, latest.current.taskId);
      if (next === before) return;
      if (!(await latest.current.flush())) return;
      setProjectId(next);
      setMoving(true);
      setError(null);
      try {
        await client.change(read, latest.current.taskId, { kind: "move", projectId: next, confirmDescendants: true });
        if (!alive.current) return;
        latest.current.onMoved();
        await reread();
      } catch (failure) {
        if (!alive.current) return;
        setProjectId(before);
        setError(asFailure(failure).text || MOVE_FAILED_TEXT);
      } finally {
        if (alive.current) setMoving(false);
      }
    },
    [client, read, moving, deleting, reread],
  );

  const remove = useCallback(async () => {
    if (read === null || moving || deleting) return;
    setDeleting(true);
    setError(null);
    try {
      await client.change(read, latest.current.taskId, { kind: "delete" });
      if (alive.current) latest.current.onDeleted();
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    } finally {
      if (alive.current) setDeleting(false);
    }
  }, [client, read, moving, deleting]);

  const own = read === null ? undefined : currentProject(read, options.taskId);
  const projects = useMemo(
    () =>
      read === null
        ? []
        : read.work.projects.filter((p) => isActiveProject(read.work, p.id) || p.id === own).map((p) => ({ id: p.id, name: p.name })),
    [read, own],
  );
  return { projects, projectId, moving, deleting, error, chooseProject, remove, read, client, reread };
}

export function PanelProjectSelect({ actions, disabled }: { actions: PanelTaskActions; disabled: boolean }) {
  const items = useMemo(() => actions.projects.map((project) => ({ value: project.id, label: project.name })), [actions.projects]);
  return (
    <Picker
      class="task-panel-project"
      label={PROJECT_SELECT_LABEL}
      title={PROJECT_SELECT_LABEL}
      items={items}
      value={actions.projectId ?? ""}
      emptyLabel={NO_PROJECT_TEXT}
      disabled={disabled || actions.projectId === undefined || actions.moving || actions.deleting}
      onChoose={(value) => void actions.chooseProject(value === "" ? null : value)}
    />
  );
}

export function PanelDeleteButton({ actions, disabled }: { actions: PanelTaskActions; disabled: boolean }) {
  return (
    <button
      type="button"
      class="task-panel-delete"
      disabled={disabled || actions.projectId === undefined || actions.moving || actions.deleting}
      onClick={() => void actions.remove()}
    >
      {actions.deleting ? DELETING_TEXT : DELETE_TEXT}
    </button>
  );
}
