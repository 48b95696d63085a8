// One project's progress line: the counts and share, a bar, and the overdue count.
import type { SnapshotTask } from "../core/commands";
import { PROGRESS_BAR_LABEL, PROGRESS_LABEL, overdueText, progressLine } from "./progressLine";

export interface ProgressLineViewProps {
  tasks: readonly SnapshotTask[];
  now: number;
  timeZone: string;
}

export function ProgressLineView({ tasks, now, timeZone }: ProgressLineViewProps) {
  const line = progressLine(tasks, now, timeZone);
  return (
    <div class={`progress-line is-${line.kind}`} aria-label={PROGRESS_LABEL}>
      <span class="progress-text">{line.text}</span>
      {line.kind === "progress" ? (
        <>
          <span
            class="progress-bar"
            role="progressbar"
            aria-label={PROGRESS_BAR_LABEL}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={line.percent}
          >
            <span class="progress-fill" style={{ width: `${line.percent}%` }} />
          </span>
          {line.overdue > 0 ? <span class="progress-overdue">{overdueText(line.overdue)}</span> : null}
        </>
      ) : null}
    </div>
  );
}
