// The subtask composer: splits a task into subtasks, one per line. A parent with a plan day must
// confirm that its plan becomes a summary record first.
import { useEffect, useReducer, useRef } from "preact/hooks";
import { errorText } from "../../core/errors";
import { dayLabel } from "../labels";
import { SubtaskClient, type SubtaskParent } from "../subtaskClient";
import "./panels.css";

export const SPLIT_TEXT = "拆分子任务";
export const SPLIT_BLOCKED_TOOLTIP = "先撤销完成后再拆分";
export const FORM_LABEL = "添加子任务";
export const LINES_LABEL = "子任务（每行一条）";
export const SAVE_SUBTASKS_TEXT = "保存子任务";

const CLIENT = new SubtaskClient();

export function summaryConfirmText(day: string): string {
  return `父任务已安排在 ${dayLabel(day)}。确认转为汇总项，原安排退出执行清单，历史保留；子任务需单独安排。`;
}

interface ComposerState {
  open: boolean;
  text: string;
  confirmed: boolean;
  saving: boolean;
  error: string | null;
}

type ComposerAction =
  | { type: "open"; open: boolean }
  | { type: "text"; text: string }
  | { type: "confirmed"; on: boolean }
  | { type: "saving" }
  | { type: "saved" }
  | { type: "failed"; text: string };

const CLOSED: ComposerState = { open: false, text: "", confirmed: false, saving: false, error: null };

function composerReducer(state: ComposerState, action: ComposerAction): ComposerState {
  switch (action.type) {
    case "open":
      return { ...state, open: action.open, error: null };
    case "text":
      return { ...state, text: action.text };
    case "confirmed":
      return { ...state, confirmed: action.on };
    case "saving":
      return { ...state, saving: true, error: null };
    case "saved":
      return CLOSED;
    case "failed":
      return { ...state, saving: false, error: action.text };
  }
}

export interface SubtaskComposerProps {
  parent: SubtaskParent;
  /** The subtasks were added: the opener reads the task again. */
  onSaved(): void;
  client?: SubtaskClient;
}

export function SubtaskComposer({ parent, onSaved, client = CLIENT }: SubtaskComposerProps) {
  const [state, dispatch] = useReducer(composerReducer, CLOSED);
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );
  const canSplit = parent.status === "todo";

  const save = () => {
    dispatch({ type: "saving" });
    client.add(parent, state.text, state.confirmed).then(
      () => {
        if (!alive.current) return;
        dispatch({ type: "saved" });
        onSaved();
      },
      (failure) => {
        if (alive.current) dispatch({ type: "failed", text: errorText(failure) });
      },
    );
  };

  return (
    <div class="subtask-composer">
      <button
        type="button"
        disabled={!canSplit}
        title={parent.status === "completed" ? SPLIT_BLOCKED_TOOLTIP : undefined}
        aria-expanded={state.open}
        onClick={() => dispatch({ type: "open", open: !state.open })}
      >
        {SPLIT_TEXT}
      </button>
      {state.open ? (
        <form
          class="subtask-composer"
          aria-label={FORM_LABEL}
          onSubmit={(event) => {
            event.preventDefault();
            save();
          }}
        >
          <h3>{FORM_LABEL}</h3>
          <textarea
            aria-label={LINES_LABEL}
            placeholder={LINES_LABEL}
            value={state.text}
            disabled={state.saving}
            onInput={(event) => dispatch({ type: "text", text: event.currentTarget.value })}
          />
          {parent.planDay !== null ? (
            <label>
              <input
                type="checkbox"
                checked={state.confirmed}
                disabled={state.saving}
                onChange={(event) => dispatch({ type: "confirmed", on: event.currentTarget.checked })}
              />
              {summaryConfirmText(parent.planDay)}
            </label>
          ) : null}
          <button type="submit" disabled={state.saving}>
            {SAVE_SUBTASKS_TEXT}
          </button>
          {state.error !== null ? <p role="alert">{state.error}</p> : null}
        </form>
      ) : null}
    </div>
  );
}
