// The workspace view of the day screen: the zone beside the description, the tab strip, the
// alerts, the chosen tab's screen, and the status dialog and task editor over them. Its state
// comes from `useWorkspaceView`; this component only draws, and renders every text from the core
// as text.
import type { DayScreenProps } from "../frame/screens";
import { StatusDialog } from "./StatusDialog";
import { TabContent } from "./tabScreens";
import { TaskEditorDialog } from "./TaskEditorDialog";
import { statusImpactText } from "./taskFacts";
import { tabTitle, VIEW_DESCRIPTION, WORKSPACE_TABS, ZONE_UNSET_TEXT } from "./tabs";
import { useWorkspaceView, type WorkspaceDeps, type WorkspaceViewModel } from "./useWorkspaceView";
import "./workspace.css";

export interface WorkspaceViewProps extends DayScreenProps {
  /** Tests pass their own clock, identifiers, client and sends. */
  deps?: WorkspaceDeps;
}

function Alerts({ model }: { model: WorkspaceViewModel }) {
  const { state } = model;
  const texts = [state.read?.prepareError ?? null, state.readError, state.sendError].filter(
    (text): text is string => text !== null,
  );
  if (texts.length === 0) return null;
  return (
    <div class="workspace-alerts">
      {texts.map((text, i) => (
        <p role="alert" key={i}>
          {text}
        </p>
      ))}
    </div>
  );
}

/** The status dialog and the task editor, over the view or alone in editor-only mode. */
export function ViewDialogs({ model }: { model: WorkspaceViewModel }) {
  const { state, work, actions } = model;
  const choice = state.statusChoice;
  const chosenTask = choice ? model.findTask(choice.taskId) : undefined;
  return (
    <>
      {choice && chosenTask && work ? (
        <StatusDialog
          text={statusImpactText(work, chosenTask, choice.status)}
          saving={state.saving}
          onConfirm={() => void actions.confirmStatus()}
          onCancel={actions.cancelStatus}
        />
      ) : null}
      {state.editor !== null && work !== null ? <TaskEditorDialog model={model} editor={state.editor} work={work} /> : null}
    </>
  );
}

export function WorkspaceView({ deps, ...host }: WorkspaceViewProps) {
  const model = useWorkspaceView({ host, deps });
  const { state, actions } = model;
  return (
    <section class="workspace-view" aria-label="工作空间">
      <header class="workspace-head">
        <p class="workspace-description">{VIEW_DESCRIPTION}</p>
        <span class="workspace-zone" title="工作空间时区">
          {model.workspaceZone ?? ZONE_UNSET_TEXT}
        </span>
      </header>
      <nav class="workspace-tabs" role="tablist" aria-label="工作空间视图">
        {WORKSPACE_TABS.map((entry) => (
          <button
            key={entry.key}
            type="button"
            role="tab"
            aria-selected={state.tab === entry.key}
            onClick={() => actions.openTab(entry.key)}
          >
            {entry.title}
          </button>
        ))}
      </nav>
      <Alerts model={model} />
      <div class="workspace-tab" role="tabpanel" aria-label={tabTitle(state.tab)}>
        <TabContent
          tab={state.tab}
          host={host}
          work={model.work}
          zone={model.zone}
          today={model.today}
          busy={model.busy}
          send={actions.send}
          reload={actions.reload}
          openTab={actions.openTab}
          openEditor={actions.openEditor}
          chooseStatus={actions.chooseStatus}
          onBusy={actions.onBusy}
          onUpcoming={actions.onUpcoming}
        />
      </div>
      <ViewDialogs model={model} />
    </section>
  );
}
