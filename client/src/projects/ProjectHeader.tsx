// One project's header: the way back, the name and status, its settings, the outcome and
// target date, the progress line, the step planner, the action assistant and the view tabs.
import { useRef } from "preact/hooks";
import type { SnapshotTask } from "../core/commands";
import { isArchived } from "../core/projects";
import { projectStatusLabel } from "./labels";
import type { ProjectRow } from "./projectClient";
import { ProgressLineView } from "./ProgressLineView";
import type { ProjectTab } from "./useProjectsScreen";

const TABS: readonly { tab: ProjectTab; label: string }[] = [
  { tab: "list", label: "列表" },
  { tab: "board", label: "看板" },
];

export interface ProjectHeaderProps {
  project: ProjectRow;
  tasks: readonly SnapshotTask[];
  now: number;
  timeZone: string;
  tab: ProjectTab;
  onTab(tab: ProjectTab): void;
  onBack(): void;
  onArchived(): void;
  onSettings(): void;
  onPlanner(): void;
  onAssistant(): void;
}

export function ProjectHeader(props: ProjectHeaderProps) {
  const { project } = props;
  const tabs = useRef<HTMLDivElement>(null);
  const moveTab = (event: KeyboardEvent) => {
    const index = TABS.findIndex((entry) => entry.tab === props.tab);
    let next = index;
    if (event.key === "ArrowRight") next = (index + 1) % TABS.length;
    else if (event.key === "ArrowLeft") next = (index - 1 + TABS.length) % TABS.length;
    else if (event.key === "Home") next = 0;
    else if (event.key === "End") next = TABS.length - 1;
    else return;
    event.preventDefault();
    props.onTab(TABS[next].tab);
    tabs.current?.querySelectorAll<HTMLButtonElement>("[role=tab]")[next]?.focus();
  };
  return (
    <header class="project-header">
      <div class="project-header-nav">
        {isArchived(project) ? (
          <button type="button" onClick={props.onArchived}>
            返回归档项目
          </button>
        ) : null}
        <button type="button" onClick={props.onBack}>
          {"\u2190"} 全部项目
        </button>
      </div>
      <div class="project-header-title">
        <h1>{project.name}</h1>
        {project.status !== "active" ? <span class="project-badge">{projectStatusLabel(project.status)}</span> : null}
        <button type="button" class="project-settings" aria-label="项目设置" title="项目设置" onClick={props.onSettings}>
          ⚙
        </button>
      </div>
      {project.outcome !== "" ? <p class="project-outcome">{project.outcome}</p> : null}
      {project.targetDate !== null ? <p class="project-target">目标日期 {project.targetDate}</p> : null}
      <ProgressLineView tasks={props.tasks} now={props.now} timeZone={props.timeZone} />
      <div class="project-header-actions">
        <button type="button" disabled={project.status !== "active"} onClick={props.onPlanner}>
          {"\u2726"} 拆成步骤
        </button>
        <button type="button" onClick={props.onAssistant}>
          行动助手
        </button>
      </div>
      <div class="project-tabs" role="tablist" aria-label="项目视图" ref={tabs} onKeyDown={moveTab}>
        {TABS.map(({ tab, label }) => (
          <button
            key={tab}
            type="button"
            role="tab"
            id={`project-tab-${tab}`}
            aria-selected={props.tab === tab}
            aria-controls="project-tab-panel"
            tabIndex={props.tab === tab ? 0 : -1}
            onClick={() => props.onTab(tab)}
          >
            {label}
          </button>
        ))}
      </div>
    </header>
  );
}
