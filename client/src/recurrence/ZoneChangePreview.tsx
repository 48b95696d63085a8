// What a change of the workspace zone does to the recurring templates: the button "预览时区影响"
// checks the typed zone, reads the templates and lists the enabled ones with the generated tasks
// that keep their dates. The host's zone action carries the listed templates' versions.
import { useReducer, useRef } from "preact/hooks";
import { errorText } from "../core/errors";
import { isKnownZone } from "../lib/timeValue";
import { INVALID_ZONE_TEXT, ZONE_PREVIEW_INTRO, zoneTemplateSummary } from "./model";
import { readTemplates, type TemplateEntry } from "./recurrenceClient";

export type ExpectedTemplates = Array<[string, number]>;

export interface ZoneChangePreviewProps {
  /** The zone as typed. */
  zone: string;
  disabled?: boolean;
  /** Hands back [id, version] of every listed template once the preview is shown. */
  onExpected(expected: ExpectedTemplates): void;
}

interface PreviewState {
  reading: boolean;
  error: string | null;
  /** The zone the list was read for, and the listed templates. */
  shown: { zone: string; templates: TemplateEntry[] } | null;
}

type PreviewAction =
  | { type: "reading" }
  | { type: "failed"; text: string }
  | { type: "shown"; zone: string; templates: TemplateEntry[] };

function previewReducer(_state: PreviewState, action: PreviewAction): PreviewState {
  switch (action.type) {
    case "reading":
      return { reading: true, error: null, shown: null };
    case "failed":
      return { reading: false, error: action.text, shown: null };
    case "shown":
      return { reading: false, error: null, shown: { zone: action.zone, templates: action.templates } };
  }
}

/** The enabled templates, which a zone change moves, and the versions the zone action expects. */
export function movedTemplates(entries: readonly TemplateEntry[]): { templates: TemplateEntry[]; expected: ExpectedTemplates } {
  const templates = entries.filter((entry) => entry.template.enabled);
  return { templates, expected: templates.map((entry): [string, number] => [entry.template.id, entry.template.version]) };
}

export function ZoneChangePreview({ zone, disabled = false, onExpected }: ZoneChangePreviewProps) {
  const [state, dispatch] = useReducer(previewReducer, { reading: false, error: null, shown: null });
  const sequence = useRef(0);

  const preview = async () => {
    const mine = ++sequence.current;
    // Only a first filter: the core decides which names it takes.
    if (!isKnownZone(zone)) {
      dispatch({ type: "failed", text: INVALID_ZONE_TEXT });
      return;
    }
    dispatch({ type: "reading" });
    try {
      const moved = movedTemplates(await readTemplates());
      if (mine !== sequence.current) return;
      dispatch({ type: "shown", zone, templates: moved.templates });
      onExpected(moved.expected);
    } catch (failure) {
      if (mine === sequence.current) dispatch({ type: "failed", text: errorText(failure) });
    }
  };

  return (
    <div class="recurrence-zone-preview">
      <button type="button" disabled={disabled || state.reading} onClick={() => void preview()}>
        预览时区影响
      </button>
      {state.error !== null && <p role="alert">{state.error}</p>}
      {state.shown !== null && (
        <div class="work-preview">
          <p>{ZONE_PREVIEW_INTRO}</p>
          {state.shown.templates.map((entry) => (
            <details key={entry.template.id}>
              <summary>{zoneTemplateSummary(entry, state.shown!.zone)}</summary>
              <ul class="recurrence-zone-tasks">
                {entry.futureTasks.map((task) => (
                  <li key={task.id}>{`${task.title} · 原定 ${task.occurrenceKey}`}</li>
                ))}
              </ul>
            </details>
          ))}
        </div>
      )}
    </div>
  );
}
