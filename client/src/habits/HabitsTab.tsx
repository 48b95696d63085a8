// The workspace view's tab "习惯": the habit panel, which reads and writes through the habit
// commands on its own.
import { HabitsPanel } from "./HabitsPanel";

export function HabitsTab() {
  return <HabitsPanel />;
}
