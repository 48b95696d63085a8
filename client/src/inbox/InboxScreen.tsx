// The desktop inbox: the capture field, the list of unplanned loose tasks (newest first unless
// the user asks for oldest first), and a small panel that gives a task a day. Its state and
// actions come from `useInboxScreen`; this component only draws.
import type { InboxItemView } from "../core/planning";
import { useInboxScreen, EMPTY_INBOX_TEXT, type InboxScreenOwnProps } from "./useInboxScreen";
import { UnplannedTaskPanel } from "../tasks/panels/TaskPanels";
import { PlannerPanel } from "../ai/planner/PlannerPanel";
import { SubtaskDialog } from "./SubtaskDialog";
import { memo } from "../lib/memo";
import { useMemo, useState } from "preact/hooks";
import { useLatestCallbacks } from "../lib/latestCallbacks";
import { WindowedList } from "../lib/windowing";
import "./inbox.css";

export { EMPTY_INBOX_TEXT, sortInbox, type InboxScreenOwnProps } from "./useInboxScreen";

interface RowHandlers {
  complete(item: InboxItemView): void;
  reopen(item: InboxItemView): void;
  select(item: InboxItemView): void;
}

const InboxRows = memo(function InboxRows(props: {
  items: readonly InboxItemView[];
  completed: Readonly<Record<string, number>>;
  locked: boolean;
  selectedId: string | null;
  handlers: RowHandlers;
}) {
  const { handlers } = props;
  return (
    <WindowedList
      class="inbox-list"
      items={props.items}
      row={(item) => {
        const done = Object.hasOwn(props.completed, item.taskId);
        const label = `${done ? "撤销完成：" : "完成任务："}${item.title}`;
        return (
          <li key={item.taskId} class={done ? "inbox-done" : undefined}>
            <button
              type="button"
              class="inbox-check"
              aria-label={label}
              title={label}
              aria-pressed={done ? "true" : "false"}
              disabled={props.locked}
              onClick={() => (done ? handlers.reopen(item) : handlers.complete(item))}
            >
              {done ? "✓" : ""}
            </button>
            <button
              type="button"
              class="inbox-item"
              aria-current={props.selectedId === item.taskId ? "true" : undefined}
              onClick={() => handlers.select(item)}
            >
              {item.important ? <span class="inbox-important" aria-label="重要">!</span> : null}
              <span class="inbox-title">{item.title}</span>
            </button>
          </li>
        );
      }}
    />
  );
});

/** The capture field keeps its own text: typing re-renders the field alone, never the list. */
const InboxCapture = memo(function InboxCapture(props: {
  input: { current: HTMLInputElement | null };
  error: string | null;
  handlers: { capture(text: string): Promise<boolean>; openPlanner(text: string): void };
}) {
  const [text, setText] = useState("");
  return (
    <form
      class="inbox-capture"
      onSubmit={(event) => {
        event.preventDefault();
        void props.handlers.capture(text).then((done) => {
          if (done) setText("");
        });
      }}
    >
      <input
        ref={props.input}
        type="text"
        aria-label="添加到收件箱"
        placeholder="添加到收件箱"
        value={text}
        onInput={(event) => setText((event.currentTarget as HTMLInputElement).value)}
      />
      <button type="button" onClick={() => props.handlers.openPlanner(text)}>
        整理想法
      </button>
      {props.error !== null ? <p role="alert">{props.error}</p> : null}
    </form>
  );
});

export function InboxScreen(props: InboxScreenOwnProps) {
  const { state, shown, input, actions } = useInboxScreen(props);
  const { selected, readError } = state;
  // The rows keep their identity while only the capture field changes, so typing re-renders no row.
  const rows = useMemo(() => shown, [state.items, state.oldestFirst]);
  const handlers = useLatestCallbacks({
    complete: (item: InboxItemView) => actions.complete(item),
    reopen: (item: InboxItemView) => actions.reopen(item),
    select: (item: InboxItemView) => actions.select(item),
    capture: (text: string) => actions.capture(text),
    openPlanner: (text: string) => actions.openPlanner(text),
  });
  return (
    <section class="inbox-screen" aria-label="收件箱">
      <header class="inbox-head">
        <h1>收件箱</h1>
        <button type="button" aria-pressed={state.oldestFirst ? "true" : "false"} onClick={actions.toggleOrder}>
          最早优先
        </button>
      </header>
      <InboxCapture input={input} error={state.captureError} handlers={handlers} />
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
      <InboxRows
        items={rows}
        completed={state.completed}
        locked={state.changing !== null || state.consent !== null}
        selectedId={selected?.taskId ?? null}
        handlers={handlers}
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
