// Today's date in a time zone, and the strict calendar-date check of navigation.
import { zoneFormat } from "./zoneFormats";

/** The calendar date (YYYY-MM-DD) of `now` in `timeZone`; the browser's zone when it is unknown. */
export function dateInZone(now: number, timeZone: string): string {
  let format: Intl.DateTimeFormat;
  try {
    format = zoneFormat("calendarDay", timeZone);
  } catch {
    format = zoneFormat("calendarDay");
  }
  const parts = Object.fromEntries(format.formatToParts(now).map((p) => [p.type, p.value]));
  return `${parts.year}-${parts.month}-${parts.day}`;
}

/** YYYY-MM-DD naming a day that exists. */
export function isCalendarDate(text: string): boolean {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!match) return false;
  const [year, month, day] = match.slice(1).map(Number);
  const date = new Date(Date.UTC(year, month - 1, day));
  return (
    date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day
  );
}
