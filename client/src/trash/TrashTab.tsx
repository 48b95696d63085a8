// The workspace view's tab "回收站": the trash panel, which tells the view to read its workspace
// again after each save, since a deletion or restore changes the day's tasks.
import type { WorkspaceTabProps } from "../workspace/tabScreens";
import { TrashPanel } from "./TrashPanel";

export function TrashTab({ reload }: WorkspaceTabProps) {
  return <TrashPanel onChanged={reload} />;
}
