// The workspace view's tab "搜索与筛选": the search screen, started afresh each time the day
// screen is opened again (its search counter).
import type { WorkspaceTabProps } from "../workspace/tabScreens";
import { SearchScreen } from "./SearchScreen";

export function SearchTab({ host }: WorkspaceTabProps) {
  return <SearchScreen key={host.searchCounter} />;
}
