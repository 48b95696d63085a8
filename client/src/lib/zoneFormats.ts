// Date formatters by time zone, each made once. Making an Intl formatter costs far more than
// using one: ICU builds a date format with its symbol tables and number formats for every new
// formatter, and they stay in the page's memory until the formatter is garbage-collected. The
// screens format dates for every task of a workspace, so a large one made a formatter per task.

/** The date shapes the page formats. */
export type ZoneFormatShape = "calendarDay" | "wallClock" | "hourMinute" | "zhDateTime";

const SHAPES: Record<ZoneFormatShape, [locale: string, options: Intl.DateTimeFormatOptions]> = {
  // YYYY, MM and DD parts of a calendar date.
  calendarDay: ["en-CA", { year: "numeric", month: "2-digit", day: "2-digit" }],
  // Every part of a wall-clock time, on a 24-hour clock.
  wallClock: [
    "en-CA",
    {
      hourCycle: "h23",
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
      hour: "2-digit",
      minute: "2-digit",
      second: "2-digit",
    },
  ],
  // "HH:mm" on a 24-hour clock.
  hourMinute: ["en-GB", { hour: "2-digit", minute: "2-digit", hourCycle: "h23" }],
  // A zh-CN local date and time, as Date.prototype.toLocaleString shows one.
  zhDateTime: [
    "zh-CN",
    { year: "numeric", month: "numeric", day: "numeric", hour: "numeric", minute: "numeric", second: "numeric" },
  ],
};

// A page uses a handful of zones; the bound only keeps odd input from growing the table.
const MAX_KEPT = 64;
const kept = new Map<string, Intl.DateTimeFormat>();

/**
 * The formatter of `shape` in `timeZone`. An unknown zone throws the RangeError of Intl. A
 * formatter of the device's zone (no zone given) is made anew each time, as that zone can change
 * while the page runs.
 */
export function zoneFormat(shape: ZoneFormatShape, timeZone?: string): Intl.DateTimeFormat {
  const [locale, options] = SHAPES[shape];
  if (typeof timeZone !== "string") return new Intl.DateTimeFormat(locale, options);
  const key = `${shape}\u0000${timeZone}`;
  let format = kept.get(key);
  if (format === undefined) {
    format = new Intl.DateTimeFormat(locale, { ...options, timeZone });
    if (kept.size >= MAX_KEPT) kept.clear();
    kept.set(key, format);
  }
  return format;
}
