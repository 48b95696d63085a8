import { isDesktopShell } from "../core/bridge";
import { TitleBar } from "./TitleBar";
import { WorkspaceFrame } from "./WorkspaceFrame";

/** The page by run mode: the desktop shell adds the window's title bar. */
export function App() {
  if (!isDesktopShell()) return <WorkspaceFrame />;
  return (
    <div class="desktop-shell">
      <TitleBar />
      <WorkspaceFrame />
    </div>
  );
}
