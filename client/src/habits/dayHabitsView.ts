// The habits the day list shows, published for the habit detail beside it: the shown day and
// its habit rows.
import { publishedValue } from "../lib/published";
import type { HabitSnapshotRow } from "./habitsClient";

export interface DayHabitsView {
  date: string;
  rows: readonly HabitSnapshotRow[];
}

export const dayHabitsView = publishedValue<DayHabitsView>();
