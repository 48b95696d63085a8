// Identical whole-workspace reads that overlap share one call to the core: a large workspace
// answers them in seconds and tens of megabytes each, and at open several screens and refresh
// triggers ask for the same one. A read joins a call only while that call is under way and
// nothing may have changed since it was sent: any command that may write settling, or a
// refresh announced on the page, ends every share, so later reads go to the core again.

/** The reads whose identical overlapping calls share one answer. */
const SHARED = new Set(["productivity_snapshot", "trash_snapshot"]);

/** Reads that change nothing: their answers leave the shares standing. */
const READ_ONLY = new Set([...SHARED, "account_status", "lan_sync_status", "lan_entity_conflicts", "list_projects"]);

const underWay = new Map<string, Promise<unknown>>();

function shareKey(cmd: string, args: unknown): string {
  return `${cmd}\u0000${JSON.stringify(args ?? {})}`;
}

/** From now on every read goes to the core again; calls under way still answer their callers. */
export function endSharedReads(): void {
  underWay.clear();
}

/**
 * Runs `send` for `cmd`, or hands back the identical shared read still under way. A command
 * that may write ends the shares when it settles, as its change may be missing from them.
 */
export function sendShared<T>(cmd: string, args: unknown, send: () => Promise<T>): Promise<T> {
  if (!SHARED.has(cmd)) {
    const call = send();
    if (READ_ONLY.has(cmd)) return call;
    void call.then(endSharedReads, endSharedReads);
    return call;
  }
  const key = shareKey(cmd, args);
  const running = underWay.get(key);
  if (running) return running as Promise<T>;
  const call = send();
  underWay.set(key, call);
  const settle = () => {
    if (underWay.get(key) === call) underWay.delete(key);
  };
  void call.then(settle, settle);
  return call;
}
