import { describe, expect, it } from "vitest";

import { dateInZone } from "./dayClock";
import { shownDateTime } from "./shownTime";
import { zoneFormat } from "./zoneFormats";

describe("formatters by zone", () => {
  it("makes one formatter per shape and zone and a fresh one for the device's zone", () => {
    expect(zoneFormat("calendarDay", "Asia/Shanghai")).toBe(zoneFormat("calendarDay", "Asia/Shanghai"));
    expect(zoneFormat("calendarDay", "Asia/Shanghai")).not.toBe(zoneFormat("wallClock", "Asia/Shanghai"));
    expect(zoneFormat("calendarDay", "UTC")).not.toBe(zoneFormat("calendarDay", "Asia/Shanghai"));
    expect(zoneFormat("calendarDay")).not.toBe(zoneFormat("calendarDay"));
  });

  it("refuses an unknown zone every time, and the day falls back to the device's zone", () => {
    expect(() => zoneFormat("calendarDay", "Nowhere/City")).toThrow(RangeError);
    expect(() => zoneFormat("calendarDay", "Nowhere/City")).toThrow(RangeError);
    const now = Date.parse("2024-03-01T12:00:00Z");
    expect(dateInZone(now, "Nowhere/City")).toBe(dateInZone(now, Intl.DateTimeFormat().resolvedOptions().timeZone));
  });

  // The calendar dates are written out: a locale's date format (en-CA's among them) differs
  // between ICU versions.
  it.each([
    ["2024-03-10T06:59:59Z", "America/New_York", "2024-03-10"],
    ["2024-03-10T07:00:00Z", "America/New_York", "2024-03-10"],
    ["2024-12-31T16:30:05Z", "Asia/Shanghai", "2025-01-01"],
    ["2024-02-29T23:59:59.999Z", "UTC", "2024-02-29"],
    ["2024-11-03T04:30:00Z", "America/New_York", "2024-11-03"],
    ["2024-11-03T03:59:59Z", "America/New_York", "2024-11-02"],
  ])("shows %s in %s as toLocaleString does", (instant, zone, day) => {
    expect(shownDateTime(instant, zone)).toBe(new Date(instant).toLocaleString("zh-CN", { timeZone: zone }));
    expect(dateInZone(Date.parse(instant), zone)).toBe(day);
  });
});
