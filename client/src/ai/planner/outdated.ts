// Whether the workspace moved on since a proposal was generated: the context read now against
// the context the request was made in.
import type { AiContext } from "../types";

/** Id and version of each element, sorted, as one comparable text. */
function versions(items: readonly { id: string; version: number }[]): string {
  return items
    .map((item) => `${item.id}@${item.version}`)
    .sort()
    .join(",");
}

function fingerprint(context: AiContext): string {
  const { project, source, recovery } = context;
  return JSON.stringify([
    project ? [project.id, project.version, project.planVersion] : null,
    source ? [source.id, source.version] : null,
    versions(context.tasks),
    recovery ? recovery.version : null,
    versions(context.recentRecords),
  ]);
}

/** True when the project, source, tasks, recovery card or recent records differ in id or version. */
export function contextOutdated(requested: AiContext, current: AiContext): boolean {
  return fingerprint(requested) !== fingerprint(current);
}
