// The suggestions above the day list. A failed snapshot read is shown here and keeps nothing
// else of the screen from working.
import type { Suggestion } from "./suggestions";

export interface SuggestionListProps {
  suggestions: Suggestion[];
  loadError: string | null;
  actionError: string | null;
  buttonText: string;
  onAccept(suggestion: Suggestion): void;
}

export function SuggestionList(props: SuggestionListProps) {
  return (
    <section class="day-suggestions" aria-label="建议">
      <h2>建议</h2>
      {props.loadError !== null ? <p role="alert">{props.loadError}</p> : null}
      {props.actionError !== null ? <p role="alert">{props.actionError}</p> : null}
      <ul class="suggestion-list">
        {props.suggestions.map((suggestion) => (
          <li key={suggestion.taskId} class="suggestion" data-task-id={suggestion.taskId}>
            <span class="suggestion-title">{suggestion.title}</span>
            <span class="suggestion-project">{suggestion.projectName}</span>
            <span class="suggestion-date">{suggestion.dateText}</span>
            <span class="suggestion-reason">{suggestion.reason}</span>
            <button type="button" onClick={() => props.onAccept(suggestion)}>
              {props.buttonText}
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}
