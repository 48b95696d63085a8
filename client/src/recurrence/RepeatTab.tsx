// The workspace view's tab "重复任务": the recurrence panel, which tells the view to read its
// workspace again after each write, since a write adds or changes tasks.
import type { WorkspaceTabProps } from "../workspace/tabScreens";
import { RecurrencePanel } from "./RecurrencePanel";

export function RepeatTab({ reload }: WorkspaceTabProps) {
  return <RecurrencePanel onChanged={reload} />;
}
