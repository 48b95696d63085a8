// The habit screens' client: the habit snapshot of one date, the workspace's projects and the
// one write command.
import { invokeCommand, type SnapshotProject } from "../core/commands";
import type {
  HabitAction,
  HabitCommand,
  HabitEntryRecord,
  HabitRuleRecord,
  HabitSnapshot,
  HabitSnapshotRow,
} from "../core/generated/commandTypes";

export type { HabitAction, HabitCommand, HabitEntryRecord, HabitRuleRecord, HabitSnapshot, HabitSnapshotRow };
export type EntryAction = Extract<HabitAction, { type: "entry" }>;
export type RuleAction = Extract<HabitAction, { type: "rule" }>;
export type CreateAction = Extract<HabitAction, { type: "create" }>;

export async function readHabits(date: string): Promise<HabitSnapshot> {
  const snapshot = await invokeCommand("habit_snapshot", { date });
  return { ...snapshot, habits: snapshot?.habits ?? [] };
}

export async function readProjects(): Promise<SnapshotProject[]> {
  const snapshot = await invokeCommand("productivity_snapshot", {});
  return snapshot?.projects ?? [];
}

export async function sendHabit(command: HabitCommand): Promise<void> {
  await invokeCommand("habit_command", { command });
}
