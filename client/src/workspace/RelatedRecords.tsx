// The task editor's panel of what the content side keeps for a task: the raw text it was
// clarified from and the records linked to it. It only reads. Titles, bodies and raw texts may
// come from sync peers, so they are rendered as text, the bodies preformatted.
import { useRelatedRecords, type RelatedTarget } from "./useRelatedRecords";

export const READING_TEXT = "正在读取…";
export const NO_RELATED_TEXT = "暂无关联记录。";
const UNTITLED_TEXT = "无标题记录";

export function RelatedRecords(target: RelatedTarget) {
  const { content, error } = useRelatedRecords(target);
  return (
    <section class="related-records" aria-label="关联内容">
      {content !== null && content.sourceText !== null ? (
        <details open>
          <summary>来源原文</summary>
          <pre class="related-source">{content.sourceText}</pre>
        </details>
      ) : null}
      <details open>
        <summary>关联记录</summary>
        {error !== null ? <p role="alert">{error}</p> : null}
        {content === null ? (
          error === null ? <p>{READING_TEXT}</p> : null
        ) : content.records.length === 0 ? (
          <p>{NO_RELATED_TEXT}</p>
        ) : (
          <ul>
            {content.records.map((record) => (
              <li key={record.id}>
                <strong>{record.title === "" ? UNTITLED_TEXT : record.title}</strong>
                <pre class="related-body">{record.body}</pre>
              </li>
            ))}
          </ul>
        )}
      </details>
    </section>
  );
}
