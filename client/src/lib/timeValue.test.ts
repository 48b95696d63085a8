import { describe, expect, it } from "vitest";

import {
  checkTimeValue,
  INVALID_DATE,
  INVALID_INSTANT,
  INVALID_KIND,
  PLAN_AFTER_DEADLINE,
  planAfterDeadline,
} from "./timeValue";

describe("time value checks", () => {
  it.each([
    [{ kind: "date", date: "2024-02-30" }, INVALID_DATE],
    [{ kind: "date", date: "2024-3-1" }, INVALID_DATE],
    [{ kind: "date", date: "2024-02-29" }, null],
    [{ kind: "instant", atUtc: "2024-03-01T08:00:00", displayTimezone: "UTC" }, INVALID_INSTANT],
    [{ kind: "instant", atUtc: "2024-02-30T08:00:00Z", displayTimezone: "UTC" }, INVALID_INSTANT],
    [{ kind: "instant", atUtc: "2024-03-01T08:00:00.123Z", displayTimezone: "Nowhere/City" }, INVALID_INSTANT],
    [{ kind: "instant", atUtc: "2024-03-01T16:00:00+08:00", displayTimezone: "Asia/Shanghai" }, null],
    [{ kind: "week", date: "2024-03-01" }, INVALID_KIND],
  ])("%j gives %s", (value, message) => {
    expect(checkTimeValue(value)).toBe(message);
  });

  it("warns when the plan is later than the deadline and still allows saving", () => {
    const plan = { kind: "instant" as const, atUtc: "2024-03-02T08:00:00Z", displayTimezone: "UTC" };
    const deadline = { kind: "instant" as const, atUtc: "2024-03-01T08:00:00Z", displayTimezone: "UTC" };
    expect(planAfterDeadline(plan, deadline, "Asia/Shanghai")).toBe(PLAN_AFTER_DEADLINE);
    expect(planAfterDeadline(deadline, plan, "Asia/Shanghai")).toBeNull();
    // A date against an instant compares calendar days in the editor's zone.
    const lateEvening = { kind: "instant" as const, atUtc: "2024-03-01T20:00:00Z", displayTimezone: "UTC" };
    expect(planAfterDeadline({ kind: "date", date: "2024-03-02" }, lateEvening, "Asia/Shanghai")).toBeNull();
    expect(planAfterDeadline({ kind: "date", date: "2024-03-02" }, lateEvening, "UTC")).toBe(PLAN_AFTER_DEADLINE);
    expect(planAfterDeadline(null, deadline, "UTC")).toBeNull();
  });
});
