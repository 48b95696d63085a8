// The desktop inbox: the capture field, the list of unplanned loose tasks (newest first unless
// the user asks for oldest first), and a small panel that gives a task a day.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import type { InboxScreenProps } from "../frame/screens";
import { useWindowFocus } from "../frame/useWindowFocus";
import { errorText } from "../core/errors";
import { listenPageEvent } from "../core/events";
import { defaultDeps, readInbox, type ClientDeps, type InboxItemView } from "../core/planning";
import { InboxCaptureController, ScheduleController } from "./inboxControllers";
import { TaskPanel } from "./TaskPanel";
import "./inbox.css";
import { compareText } from "../lib/text";

export const EMPTY_INBOX_TEXT = "暂无未安排的独立任务。";

export interface InboxScreenOwnProps extends InboxScreenProps {
  deps?: ClientDeps;
}

/** Oldest first by creation time, then by task id; reversed for newest first. */
export function sortInbox(items: readonly InboxItemView[], newestFirst: boolean): InboxItemView[] {
  const sorted = [...items].sort((a, b) => compareText(a.createdAt, b.createdAt) || compareText(a.taskId, b.taskId));
  return newestFirst ? sorted.reverse() : sorted;
}

export function InboxScreen(props: InboxScreenOwnProps) {
  const deps = props.deps ?? defaultDeps;
  const controllers = useRef<{ capture: InboxCaptureController; schedule: ScheduleController } | null>(null);
  if (controllers.current === null) {
    controllers.current = { capture: new InboxCaptureController(deps), schedule: new ScheduleController(deps) };
  }
  const ctl = controllers.current;

  const [items, setItems] = useState<InboxItemView[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [readError, setReadError] = useState<string | null>(null);
  const [oldestFirst, setOldestFirst] = useState(false);
  const [captureText, setCaptureText] = useState("");
  const [captureError, setCaptureError] = useState<string | null>(null);
  const [capturing, setCapturing] = useState(false);
  const [selected, setSelected] = useState<InboxItemView | null>(null);
  const input = useRef<HTMLInputElement>(null);

  const sequence = useRef(0);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const read = useCallback(() => {
    sequence.current += 1;
    const mine = sequence.current;
    readInbox().then(
      (list) => {
        if (!alive.current || mine !== sequence.current) return;
        setItems(list);
        setReadError(null);
        setLoaded(true);
      },
      (failure) => {
        if (!alive.current || mine !== sequence.current) return;
        setReadError(errorText(failure));
        setLoaded(true);
      },
    );
  }, []);

  useEffect(read, [read]);
  useWindowFocus(read);
  useEffect(() => listenPageEvent("tavrin-task-editor-closed", read), [read]);

  const firstFocus = useRef(true);
  useEffect(() => {
    if (firstFocus.current) {
      firstFocus.current = false;
      return;
    }
    input.current?.focus();
  }, [props.focusCounter]);

  const onBusy = props.onBusy;
  useEffect(() => onBusy({ screenBusy: capturing }), [onBusy, capturing]);
  useEffect(() => () => onBusy({ screenBusy: false }), [onBusy]);

  const capture = () => {
    setCaptureError(null);
    const sending = ctl.capture.capture(captureText);
    setCapturing(ctl.capture.isSaving());
    sending.then(
      () => {
        if (!alive.current) return;
        setCaptureText("");
        setCapturing(ctl.capture.isSaving());
        read();
      },
      (failure) => {
        if (!alive.current) return;
        setCaptureError(errorText(failure));
        setCapturing(ctl.capture.isSaving());
      },
    );
  };

  const shown = sortInbox(items, !oldestFirst);
  return (
    <section class="inbox-screen" aria-label="收件箱">
      <header class="inbox-head">
        <h1>收件箱</h1>
        <button type="button" aria-pressed={oldestFirst ? "true" : "false"} onClick={() => setOldestFirst((on) => !on)}>
          最早优先
        </button>
      </header>
      <form
        class="inbox-capture"
        onSubmit={(event) => {
          event.preventDefault();
          capture();
        }}
      >
        <input
          ref={input}
          type="text"
          aria-label="添加到收件箱"
          placeholder="添加到收件箱"
          value={captureText}
          onInput={(event) => setCaptureText((event.currentTarget as HTMLInputElement).value)}
        />
        {captureError !== null ? <p role="alert">{captureError}</p> : null}
      </form>
      {readError !== null ? (
        <div class="inbox-read-error">
          <p role="alert">{readError}</p>
          <button type="button" onClick={read}>
            重新读取
          </button>
        </div>
      ) : null}
      {loaded && readError === null && shown.length === 0 ? <p role="status">{EMPTY_INBOX_TEXT}</p> : null}
      <ul class="inbox-list">
        {shown.map((item) => (
          <li key={item.taskId}>
            <button
              type="button"
              class="inbox-item"
              aria-current={selected?.taskId === item.taskId ? "true" : undefined}
              onClick={() => setSelected(item)}
            >
              {item.important ? <span class="inbox-important" aria-label="重要">!</span> : null}
              <span class="inbox-title">{item.title}</span>
            </button>
          </li>
        ))}
      </ul>
      {selected !== null ? (
        <TaskPanel
          key={selected.taskId}
          item={selected}
          controller={ctl.schedule}
          onClose={() => setSelected(null)}
          onScheduled={(date) => {
            setSelected(null);
            read();
            props.onScheduled(date);
          }}
        />
      ) : null}
    </section>
  );
}
