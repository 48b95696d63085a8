// The window's own title bar (the window has no system frame): a drag region, the three
// window buttons, thin edges that resize the window, and the question a close request asks while
// a form holds unsaved input.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import {
  invokeWindow,
  listenShellEvent,
  startResizeDragging,
  type ResizeDirection,
  type WindowOperation,
} from "../core/commands";
import { CLOSE_QUESTION_TEXT, decideClose } from "../core/closeGuard";
import { CloseIcon, MaximizeIcon, MinimizeIcon, RestoreIcon } from "./icons";

export const WINDOW_FAILURE_TEXT = "窗口操作未成功，请重试。";

const RESIZE_EDGES: { direction: ResizeDirection; className: string }[] = [
  { direction: "North", className: "edge-n" },
  { direction: "South", className: "edge-s" },
  { direction: "East", className: "edge-e" },
  { direction: "West", className: "edge-w" },
  { direction: "NorthEast", className: "edge-ne" },
  { direction: "NorthWest", className: "edge-nw" },
  { direction: "SouthEast", className: "edge-se" },
  { direction: "SouthWest", className: "edge-sw" },
];

/** The close question: "返回" has the focus, and Escape answers it. */
function CloseQuestion({ onAnswer }: { onAnswer(close: boolean): void }) {
  const back = useRef<HTMLButtonElement>(null);
  useEffect(() => back.current?.focus(), []);
  return (
    <div class="close-question-backdrop">
      <dialog
        open
        class="close-question"
        role="alertdialog"
        aria-modal="true"
        aria-label={CLOSE_QUESTION_TEXT}
        onKeyDown={(event) => {
          if (event.key !== "Escape") return;
          event.preventDefault();
          onAnswer(false);
        }}
      >
        <p>{CLOSE_QUESTION_TEXT}</p>
        <div class="close-question-buttons">
          <button type="button" onClick={() => onAnswer(true)}>
            关闭
          </button>
          <button type="button" ref={back} onClick={() => onAnswer(false)}>
            返回
          </button>
        </div>
      </dialog>
    </div>
  );
}

export function TitleBar() {
  const [maximized, setMaximized] = useState(false);
  const [failed, setFailed] = useState(false);
  /** The answer of the close question being shown; null while none is shown. */
  const [question, setQuestion] = useState<((close: boolean) => void) | null>(null);
  const closing = useRef(false);

  const readMaximized = useCallback(() => {
    invokeWindow("plugin:window|is_maximized").then(
      (answer) => setMaximized(answer === true),
      () => {
        // The state query failing leaves the last known state; nothing to retry here.
      },
    );
  }, []);

  /** Runs a window operation; a failure shows the alert until the next attempt. */
  const operate = useCallback(
    (op: WindowOperation | (() => Promise<unknown>), after?: () => void) => {
      setFailed(false);
      const call = typeof op === "function" ? op() : invokeWindow(op);
      call.then(
        () => after?.(),
        () => setFailed(true),
      );
    },
    [],
  );

  useEffect(() => {
    readMaximized();
    const unlistenResize = listenShellEvent("tavrin-window-resized", readMaximized);
    const ask = () => new Promise<boolean>((answer) => setQuestion(() => answer));
    const unlistenClose = listenShellEvent("tavrin-window-close-requested", () => {
      // A second request while one is being decided (a repeated Alt+F4) changes nothing.
      if (closing.current) return;
      closing.current = true;
      void decideClose(ask).then((mayClose) => {
        closing.current = false;
        if (mayClose) operate("plugin:window|destroy");
      });
    });
    return () => {
      unlistenResize();
      unlistenClose();
    };
  }, [readMaximized, operate]);

  // The native drag needs the press itself, so it starts from the mouse-down event.
  const onDragPress = (event: MouseEvent) => {
    if (event.button !== 0) return;
    if (event.detail >= 2) operate("plugin:window|internal_toggle_maximize", readMaximized);
    else operate("plugin:window|start_dragging");
  };

  return (
    <>
      <header class="title-bar" aria-label="窗口标题栏">
        <div class="title-drag" title="拖动窗口，双击最大化或还原" onMouseDown={onDragPress} />
        <div class="title-buttons">
          <button
            type="button"
            class="title-button"
            aria-label="最小化窗口"
            title="最小化"
            onClick={() => operate("plugin:window|minimize")}
          >
            <MinimizeIcon />
          </button>
          <button
            type="button"
            class="title-button"
            aria-label={maximized ? "还原窗口" : "最大化窗口"}
            title={maximized ? "还原" : "最大化"}
            onClick={() => operate("plugin:window|toggle_maximize", readMaximized)}
          >
            {maximized ? <RestoreIcon /> : <MaximizeIcon />}
          </button>
          <button
            type="button"
            class="title-button title-close"
            aria-label="关闭窗口"
            title="关闭"
            onClick={() => operate("plugin:window|close")}
          >
            <CloseIcon />
          </button>
        </div>
        {failed ? (
          <p class="title-alert" role="alert">
            {WINDOW_FAILURE_TEXT}
          </p>
        ) : null}
      </header>
      {question !== null ? (
        <CloseQuestion
          onAnswer={(close) => {
            setQuestion(null);
            question(close);
          }}
        />
      ) : null}
      {maximized
        ? null
        : RESIZE_EDGES.map(({ direction, className }) => (
            <div
              key={direction}
              class={`resize-edge ${className}`}
              aria-hidden="true"
              onMouseDown={(event: MouseEvent) => {
                if (event.button === 0) operate(() => startResizeDragging(direction));
              }}
            />
          ))}
    </>
  );
}
