// The project task panel as the projects view's task panel: one panel per row of its task list,
// which reads the task again when the row's version moves on and nothing is unsaved.
import type { ProjectTaskPanelProps } from "../../projects/ProjectsScreen";
import { ProjectTaskPanel } from "./TaskPanels";

export function ProjectRowPanel({ row, onClose, onSaved }: ProjectTaskPanelProps) {
  return (
    <ProjectTaskPanel
      key={row.taskId}
      taskId={row.taskId}
      rowVersion={row.version}
      onClose={onClose}
      onSaved={onSaved}
      onMoved={onSaved}
      onDeleted={() => {
        onSaved();
        onClose();
      }}
    />
  );
}
