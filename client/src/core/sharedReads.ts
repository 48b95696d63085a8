// Identical whole-workspace reads that overlap share one call to the core: a large workspace
// answers them in seconds and tens of megabytes each, and at open several screens and refresh
// triggers ask for the same one. A read joins a call only while that call is under way and
// nothing may have changed since it was sent: any command that may write settling, or a
// refresh announced on the page, ends every share, so later reads go to the core again.
// The day preparation counts as such a command unless it repeats the last one on the same day
// in the same zone with nothing changed since: the rollover then has nothing to move, and a
// read that a change started keeps its share with the read that the change's refresh starts.

/** The reads whose identical overlapping calls share one answer. */
const SHARED = new Set(["productivity_snapshot", "trash_snapshot"]);

/** Reads that change nothing: their answers leave the shares standing. */
const READ_ONLY = new Set([
  ...SHARED,
  "account_status",
  "lan_sync_status",
  "lan_entity_conflicts",
  "list_projects",
  // The day content's reads, sent beside its snapshot as it opens.
  "list_day",
  "habit_snapshot",
]);

const underWay = new Map<string, Promise<unknown>>();
/** The zone and day of the last successful preparation, and whether anything changed since. */
let prepared: string | null = null;
let changedSincePrepared = true;

function shareKey(cmd: string, args: unknown): string {
  return `${cmd}\u0000${JSON.stringify(args ?? {})}`;
}

/** From now on every read goes to the core again; calls under way still answer their callers. */
export function endSharedReads(): void {
  changedSincePrepared = true;
  underWay.clear();
}

/** Forgets the shares and the last preparation, as a fresh page has none. */
export function resetSharedReadsForTests(): void {
  prepared = null;
  endSharedReads();
}

/**
 * Runs `send` for `cmd`, or hands back the identical shared read still under way. A command
 * that may write ends the shares when it settles, as its change may be missing from them.
 */
export function sendShared<T>(cmd: string, args: unknown, send: () => Promise<T>): Promise<T> {
  if (cmd === "prepare_daily_tasks") return sendPreparation(args, send);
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

/** The zone of a preparation and the day in it now: equal for two preparations of one day. */
function preparedDay(args: unknown): string | null {
  const zone = (args as { timeZone?: unknown } | null)?.timeZone;
  const timeZone = typeof zone === "string" ? zone : undefined;
  try {
    const parts = new Intl.DateTimeFormat("en-US", { timeZone, year: "numeric", month: "2-digit", day: "2-digit" }).formatToParts(new Date());
    const part = (type: string) => parts.find((p) => p.type === type)?.value ?? "";
    return `${timeZone ?? ""} ${part("year")}-${part("month")}-${part("day")}`;
  } catch {
    return null;
  }
}

/** Sends the day preparation; it ends the shares unless it repeats the last one with no change since. */
function sendPreparation<T>(args: unknown, send: () => Promise<T>): Promise<T> {
  const repeat = !changedSincePrepared && prepared !== null;
  changedSincePrepared = false;
  const call = send();
  void call.then(
    () => {
      const day = preparedDay(args);
      if (!repeat || day === null || day !== prepared) {
        // A change settling meanwhile stays counted for the next preparation.
        const changed = changedSincePrepared;
        endSharedReads();
        changedSincePrepared = changed;
      }
      prepared = day;
    },
    () => {
      prepared = null;
      endSharedReads();
    },
  );
  return call;
}
