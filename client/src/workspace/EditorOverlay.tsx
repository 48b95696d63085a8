// The frame's task editor overlay: the workspace view in editor-only mode, showing the task
// editor of one task and nothing else. Closing it is the frame's (it clears the task, bumps its
// revision and tells the other screens).
import type { DayScreenProps, TaskEditorProps } from "../frame/screens";
import { ViewDialogs } from "./WorkspaceView";
import { TASK_GONE_TEXT, useWorkspaceView, type WorkspaceDeps } from "./useWorkspaceView";
import "./workspace.css";

const noop = () => {};

/** The overlay stands outside the day screen: it has no day, tabs or host callbacks of its own. */
function overlayHost(): DayScreenProps {
  return {
    revision: 0,
    today: "",
    chosenDate: null,
    initialTab: "today",
    initialProjectId: null,
    initialReviewId: null,
    searchCounter: 0,
    onTimeZone: noop,
    onShowDay: noop,
    onSelectTask: noop,
    onSelectHabit: noop,
    onChanged: noop,
  };
}

const OVERLAY_HOST = overlayHost();

export function EditorOverlay({ taskId, onClose, deps }: TaskEditorProps & { deps?: WorkspaceDeps }) {
  const model = useWorkspaceView({ host: OVERLAY_HOST, editorTaskId: taskId, onCloseEditorOnly: onClose, deps });
  const { state } = model;
  const waiting = state.editor === null;
  return (
    <div class="work-overlay">
      {waiting ? (
        <div class="work-dialog" role="dialog" aria-label="任务属性">
          {state.readError !== null ? <p role="alert">{state.readError}</p> : null}
          {model.taskGone ? <p role="alert">{TASK_GONE_TEXT}</p> : null}
          {state.loading && !model.taskGone ? <p role="status">正在读取…</p> : null}
          <button type="button" onClick={onClose}>
            关闭
          </button>
        </div>
      ) : null}
      <ViewDialogs model={model} />
    </div>
  );
}
