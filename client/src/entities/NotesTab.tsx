// The workspace view's tab "策略与专注": the strategy and focus panel, which reads and writes the
// mirrored entities on its own and sets its busy state in the shared busy store.
import { EntityPanel } from "./EntityPanel";

export function NotesTab() {
  return <EntityPanel />;
}
