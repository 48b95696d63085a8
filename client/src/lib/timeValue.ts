// The task editor's checks of a time value (plan, deadline, follow-up): a calendar date or an
// instant with its display zone, as the core stores and reads it.
import { zoneFormat } from "./zoneFormats";

export type TimeValue =
  | { kind: "date"; date: string }
  | { kind: "instant"; atUtc: string; displayTimezone: string };

export const INVALID_DATE = "截止日期无效";
export const INVALID_INSTANT = "截止时刻无效";
export const INVALID_KIND = "日期类型无效";
export const PLAN_AFTER_DEADLINE = "计划晚于真实截止。允许保存，请确认两个值。";

const DATE_FORM = /^\d{4}-\d{2}-\d{2}$/;
const INSTANT_FORM = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:\.\d+)?(?:Z|[+-]\d{2}:\d{2})$/;

// Four digits, dash, two digits, dash, two digits, naming a real day.
export function isRealDay(text: string): boolean {
  if (!DATE_FORM.test(text)) return false;
  const [y, m, d] = text.split("-").map(Number);
  if (m < 1 || m > 12 || d < 1) return false;
  const last = new Date(Date.UTC(y, m, 0)).getUTCDate();
  return d <= last;
}

export function isKnownZone(zone: string): boolean {
  try {
    zoneFormat("calendarDay", zone);
    return true;
  } catch {
    return false;
  }
}

// The message that refuses the value, or null when it may be used.
export function checkTimeValue(value: { kind: string; [key: string]: unknown }): string | null {
  if (value.kind === "date") {
    return typeof value.date === "string" && isRealDay(value.date) ? null : INVALID_DATE;
  }
  if (value.kind === "instant") {
    const at = value.atUtc;
    if (typeof at !== "string" || !INSTANT_FORM.test(at) || !isRealDay(at.slice(0, 10))) {
      return INVALID_INSTANT;
    }
    if (Number.isNaN(Date.parse(at))) return INVALID_INSTANT;
    const zone = value.displayTimezone;
    if (typeof zone !== "string" || !isKnownZone(zone)) return INVALID_INSTANT;
    return null;
  }
  return INVALID_KIND;
}

// The calendar day of the value in the editor's zone.
export function localDay(value: TimeValue, zone: string): string {
  if (value.kind === "date") return value.date;
  const parts = zoneFormat("calendarDay", zone).formatToParts(new Date(value.atUtc));
  const get = (type: string) => parts.find((p) => p.type === type)?.value ?? "";
  return `${get("year")}-${get("month")}-${get("day")}`;
}

// The editor's warning when the plan lies after the deadline; saving stays allowed.
export function planAfterDeadline(
  plan: TimeValue | null,
  deadline: TimeValue | null,
  zone: string,
): string | null {
  if (!plan || !deadline) return null;
  const later =
    plan.kind === "instant" && deadline.kind === "instant"
      ? Date.parse(plan.atUtc) > Date.parse(deadline.atUtc)
      : localDay(plan, zone) > localDay(deadline, zone);
  return later ? PLAN_AFTER_DEADLINE : null;
}

// ---- local date and time of an instant (the reminder field) ----

const LOCAL_DATE_TIME = /^(\d{4}-\d{2}-\d{2})[T ](\d{2}):(\d{2})$/;

function wallClockParts(ms: number, zone: string): Record<string, string> {
  const parts = zoneFormat("wallClock", zone).formatToParts(ms);
  return Object.fromEntries(parts.map((p) => [p.type, p.value]));
}

// How far the zone's wall clock is ahead of UTC at an instant, in milliseconds.
function zoneOffset(ms: number, zone: string): number {
  const p = wallClockParts(ms, zone);
  const wall = Date.UTC(+p.year, +p.month - 1, +p.day, +p.hour, +p.minute, +p.second);
  return wall - Math.floor(ms / 1000) * 1000;
}

/** The local date and time ("YYYY-MM-DDTHH:mm") of an instant in a zone. */
export function localDateTime(instant: string, zone: string): string {
  const p = wallClockParts(Date.parse(instant), zone);
  return `${p.year}-${p.month}-${p.day}T${p.hour}:${p.minute}`;
}

/**
 * The instant (ISO form with milliseconds) of a local date and time ("YYYY-MM-DDTHH:mm" or with a
 * blank for the "T") in a zone, or null when no such wall-clock time exists there.
 */
export function instantOfLocal(local: string, zone: string): string | null {
  const match = LOCAL_DATE_TIME.exec(local);
  if (!match || !isRealDay(match[1]) || !isKnownZone(zone)) return null;
  const [year, month, day] = match[1].split("-").map(Number);
  const hour = Number(match[2]);
  const minute = Number(match[3]);
  if (hour > 23 || minute > 59) return null;
  const wall = Date.UTC(year, month - 1, day, hour, minute);
  let ms = wall - zoneOffset(wall, zone);
  ms = wall - zoneOffset(ms, zone);
  const instant = new Date(ms).toISOString();
  // A time skipped by a clock change reads back as another wall-clock time.
  return localDateTime(instant, zone) === `${match[1]}T${match[2]}:${match[3]}` ? instant : null;
}
