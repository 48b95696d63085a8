// The result list under its group headings, and the full-text dialog of a record or habit.
// Titles and bodies arrive from sync peers too, so they are rendered as text only.
import { memo } from "../lib/memo";
import { useRef } from "preact/hooks";
import { dispatchPageEvent } from "../core/events";
import { useDialogFocus } from "../workspace/dialogFocus";
import { WindowedList } from "../lib/windowing";
import { BODY_PREVIEW_UNITS, ENTITY_TYPE_NAMES, gatherByGroup, groupHeading, STATUS_NAMES, UNTITLED_TEXT } from "./model";
import type { ResultRow, SearchResult } from "./searchClient";

const titleOf = (row: ResultRow) => (row.title === "" ? UNTITLED_TEXT : row.title);
const typeName = (row: ResultRow) => ENTITY_TYPE_NAMES[row.type] ?? row.type;
const statusName = (row: ResultRow) => STATUS_NAMES[row.status] ?? row.status;

export function rowFacts(row: ResultRow): string {
  const parts = [typeName(row), statusName(row)];
  if (row.projectName !== null) parts.push(row.projectName);
  return parts.join(" · ");
}

function open(row: ResultRow, showDetail: (row: ResultRow) => void): void {
  if (row.type === "task") dispatchPageEvent("tavrin-work-task", row.id);
  else if (row.type === "project") dispatchPageEvent("tavrin-work-project", row.id);
  else showDetail(row);
}

/** The results re-render only for a new result: typing in the form above leaves them alone. */
export const SearchResults = memo(
  function SearchResults({ result, showDetail }: { result: SearchResult; showDetail(row: ResultRow): void }) {
    return (
      <>
        {result.warnings.map((warning) => (
          <p key={warning} role="alert" class="search-warning">
            {warning}
          </p>
        ))}
        <p class="search-count">{`找到 ${result.rows.length} 项结果`}</p>
        {result.rows.length === 0 && <p>没有符合当前搜索和条件的内容。</p>}
        {gatherByGroup(result.rows).map(({ group, rows }) => (
          <section key={group} class="search-group-rows" aria-label={groupHeading(group)}>
            <h3>{groupHeading(group)}</h3>
            <WindowedList
              items={rows}
              row={(row) => (
                <li key={`${row.type}:${row.id}`} class="search-row">
                  <button type="button" onClick={() => open(row, showDetail)}>
                    {titleOf(row)}
                  </button>
                  <small>{rowFacts(row)}</small>
                  {row.body !== "" && <p class="search-row-body">{row.body.slice(0, BODY_PREVIEW_UNITS)}</p>}
                </li>
              )}
            />
          </section>
        ))}
      </>
    );
  },
  // `showDetail` only dispatches: a new function of the same effect is no change.
  (before, after) => before.result === after.result,
);

export function FullTextDialog({ row, onClose }: { row: ResultRow; onClose(): void }) {
  const ref = useRef<HTMLDivElement>(null);
  useDialogFocus(ref, onClose);
  return (
    <div class="search-dialog-backdrop">
      <div ref={ref} class="search-dialog" role="dialog" aria-modal="true" aria-label="搜索内容全文">
        <h3>{titleOf(row)}</h3>
        <p>{`${typeName(row)} · ${statusName(row)}`}</p>
        <pre class="search-dialog-body">{row.body}</pre>
        <button type="button" onClick={onClose}>
          关闭全文
        </button>
      </div>
    </div>
  );
}
