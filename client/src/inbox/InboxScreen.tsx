// The desktop inbox: the capture field, the list of unplanned loose tasks (newest first unless
// the user asks for oldest first), and a small panel that gives a task a day. Its state and
// actions come from `useInboxScreen`; this component only draws.
import { useInboxScreen, EMPTY_INBOX_TEXT, type InboxScreenOwnProps } from "./useInboxScreen";
import { UnplannedTaskPanel } from "../tasks/panels/TaskPanels";
import { PlannerPanel } from "../ai/planner/PlannerPanel";
import { SubtaskDialog } from "./SubtaskDialog";
import { WindowedList } from "../lib/windowing";
import "./inbox.css";

export { EMPTY_INBOX_TEXT, sortInbox, type InboxScreenOwnProps } from "./useInboxScreen";

export function InboxScreen(props: InboxScreenOwnProps) {
  const { state, shown, input, actions } = useInboxScreen(props);
  const { selected, readError } = state;
  return (
    <section class="inbox-screen" aria-label="收件箱">
      <header class="inbox-head">
        <h1>收件箱</h1>
        <button type="button" aria-pressed={state.oldestFirst ? "true" : "false"} onClick={actions.toggleOrder}>
          最早优先
        </button>
      </header>
      <form
        class="inbox-capture"
        onSubmit={(event) => {
          event.preventDefault();
          actions.capture();
        }}
      >
        <input
          ref={input}
          type="text"
          aria-label="添加到收件箱"
          placeholder="添加到收件箱"
          value={state.captureText}
          onInput={(event) => actions.setCaptureText((event.currentTarget as HTMLInputElement).value)}
        />
        <button type="button" onClick={actions.openPlanner}>
          整理想法
        </button>
        {state.captureError !== null ? <p role="alert">{state.captureError}</p> : null}
      </form>
      {readError !== null ? (
        <div class="inbox-read-error">
          <p role="alert">{readError}</p>
          <button type="button" onClick={actions.read}>
            重新读取
          </button>
        </div>
      ) : null}
      {state.loaded && readError === null && shown.length === 0 ? <p role="status">{EMPTY_INBOX_TEXT}</p> : null}
      {state.statusError !== null ? (
        <p role="alert" class="inbox-status-error">
          {state.statusError}
        </p>
      ) : null}
      <WindowedList
        class="inbox-list"
        items={shown}
        row={(item) => {
          const done = Object.hasOwn(state.completed, item.taskId);
          const label = `${done ? "撤销完成：" : "完成任务："}${item.title}`;
          return (
          <li key={item.taskId} class={done ? "inbox-done" : undefined}>
            <button
              type="button"
              class="inbox-check"
              aria-label={label}
              title={label}
              aria-pressed={done ? "true" : "false"}
              disabled={state.changing !== null || state.consent !== null}
              onClick={() => (done ? actions.reopen(item) : actions.complete(item))}
            >
              {done ? "✓" : ""}
            </button>
            <button
              type="button"
              class="inbox-item"
              aria-current={selected?.taskId === item.taskId ? "true" : undefined}
              onClick={() => actions.select(item)}
            >
              {item.important ? <span class="inbox-important" aria-label="重要">!</span> : null}
              <span class="inbox-title">{item.title}</span>
            </button>
          </li>
          );
        }}
      />
      {state.consent !== null ? (
        <SubtaskDialog
          title={state.consent.item.title}
          count={state.consent.consent.count}
          saving={state.changing !== null}
          onConfirm={actions.confirmSubtasks}
          onCancel={actions.cancelSubtasks}
        />
      ) : null}
      {selected !== null ? (
        <UnplannedTaskPanel
          key={selected.taskId}
          taskId={selected.taskId}
          context="收件箱"
          onScheduled={actions.scheduled}
          onClose={actions.closePanel}
          onMoved={actions.read}
          onDeleted={() => {
            actions.closePanel();
            actions.read();
          }}
        />
      ) : null}
      {state.planner !== null ? (
        <PlannerPanel
          mode="clarify"
          projectId={null}
          initialInput={state.planner}
          onClose={actions.closePlanner}
          onApplied={actions.plannerApplied}
          onOpenTask={actions.plannerOpenTask}
        />
      ) : null}
    </section>
  );
}
