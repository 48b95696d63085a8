// One read of the day screen: the shared preparation, then the day list and the workspace
// snapshot for the suggestions. Neither failure hides the other part.
import { isDesktopShell } from "../core/bridge";
import { errorText } from "../core/errors";
import { prepareDailyTasks } from "../core/prepareDay";
import { DAY_PREVIEW_TEXT, readDay, type PlanItemView } from "../core/planning";
import { nextTask } from "../lib/nextTask";
import { readSnapshot, suggestionSnapshot, type ProductivitySnapshot } from "./suggestions";

export interface DayScreenData {
  rows: PlanItemView[];
  listError: string | null;
  /** A failed preparation's text, shown beside the rows that were still read. */
  prepareError: string | null;
  /** What the suggestions and the workspace zone read of the snapshot (`suggestionSnapshot`). */
  snapshot: ProductivitySnapshot | null;
  snapshotError: string | null;
}

export async function readDayScreen(date: string): Promise<DayScreenData> {
  if (!isDesktopShell()) {
    return { rows: [], listError: DAY_PREVIEW_TEXT, prepareError: null, snapshot: null, snapshotError: null };
  }
  let prepareError: string | null = null;
  try {
    await prepareDailyTasks();
  } catch (failure) {
    prepareError = errorText(failure);
  }
  // Only the part of the snapshot the suggestions read is kept past the task that parsed it; the
  // suggestions are built from that part in the next task, so that input is handled between the two.
  const data = await Promise.allSettled([readDay(date), readSnapshot()]).then(
    ([list, snapshot]): DayScreenData => ({
      rows: list.status === "fulfilled" ? list.value : [],
      listError: list.status === "rejected" ? errorText(list.reason) : null,
      prepareError,
      snapshot: snapshot.status === "fulfilled" ? suggestionSnapshot(snapshot.value) : null,
      snapshotError: snapshot.status === "rejected" ? errorText(snapshot.reason) : null,
    }),
  );
  await nextTask();
  return data;
}
