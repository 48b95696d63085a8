// The review screen's client: the review snapshot with its weekly reviews read into typed
// records, the write, and the texts made from them.
import { invokeCommand } from "../core/commands";
import type { ProjectCheck, ReviewAction, ReviewCommand, ReviewProject, ReviewSnapshot } from "../core/generated/commandTypes";
import { isPlainObject } from "../lib/json";

export type { ProjectCheck, ReviewAction, ReviewCommand, ReviewProject, ReviewSnapshot };

export interface WeeklyReview {
  id: string;
  /** Null for a review not saved yet. */
  version: number | null;
  start: string;
  end: string;
  achievements: string;
  blockers: string;
  stopPause: string;
  nextFocus: string;
  projectIds: string[];
}

export interface ReviewView {
  snapshot: ReviewSnapshot;
  reviews: WeeklyReview[];
}

/** The stale-days value before anything is read. */
export const DEFAULT_STALE_DAYS = 7;
export const MAX_TEXT_LENGTH = 25000;

const text = (value: unknown): string => (typeof value === "string" ? value : "");

export function weeklyReview(value: unknown): WeeklyReview {
  const row = isPlainObject(value) ? value : {};
  return {
    id: text(row.id),
    version: typeof row.version === "number" ? row.version : null,
    start: text(row.start),
    end: text(row.end),
    achievements: text(row.achievements),
    blockers: text(row.blockers),
    stopPause: text(row.stopPause),
    nextFocus: text(row.nextFocus),
    projectIds: Array.isArray(row.projectIds) ? row.projectIds.filter((id): id is string => typeof id === "string") : [],
  };
}

export async function readReviews(): Promise<ReviewView> {
  const snapshot = await invokeCommand("review_snapshot", {});
  return { snapshot, reviews: (Array.isArray(snapshot.reviews) ? snapshot.reviews : []).map(weeklyReview) };
}

export async function sendReview(command: ReviewCommand): Promise<void> {
  await invokeCommand("review_command", { command });
}

export function newReview(today: string): WeeklyReview {
  return {
    id: crypto.randomUUID(),
    version: null,
    start: today,
    end: today,
    achievements: "",
    blockers: "",
    stopPause: "",
    nextFocus: "",
    projectIds: [],
  };
}

export function saveAction(review: WeeklyReview): ReviewAction {
  return {
    type: "save",
    id: review.id,
    expectedVersion: review.version,
    start: review.start,
    end: review.end,
    achievements: review.achievements,
    blockers: review.blockers,
    stopPause: review.stopPause,
    nextFocus: review.nextFocus,
    projectIds: review.projectIds,
  };
}

export const reviewTitle = (review: WeeklyReview) => `周回顾 ${review.start} — ${review.end}`;
export const projectName = (project: ReviewProject) => (project.archived ? `${project.name}（已归档）` : project.name);

/** The stale-days input as a number to save: a whole number from 1 to 365. */
export function staleDaysValue(input: string): number | null {
  if (!/^[0-9]+$/.test(input)) return null;
  const days = Number(input);
  return days >= 1 && days <= 365 ? days : null;
}
