import { describe, expect, it } from "vitest";
import { Failure } from "../core/failure";
import type { TaskDetailsRow } from "../core/generated/commandTypes";
import { dayLabel, dayPickerLabel, EFFORT_CHOICES, effortLabel, panelDays, reminderLabel } from "./labels";
import {
  checkedDay,
  estimateMinutes,
  INVALID_DAY_TEXT,
  INVALID_DEADLINE_TEXT,
  INVALID_ESTIMATE_TEXT,
  reminderFields,
  reminderText,
} from "./values";

function refused(run: () => unknown): string | null {
  try {
    run();
  } catch (failure) {
    return (failure as Failure).text;
  }
  return null;
}

const NOW = Date.parse("2026-01-05T02:00:00Z"); // 10:00 in Asia/Shanghai
const ZONE = "Asia/Shanghai";

describe("labels", () => {
  it.each([
    ["2025-03-05", "3月5日 周三"],
    ["2026-01-04", "1月4日 周日"],
    ["2026-12-26", "12月26日 周六"],
  ])("day %s reads %s", (date, label) => {
    expect(dayLabel(date)).toBe(label);
  });

  it("names a picked day only when the day buttons do not show it, reckoned in the panel's zone", () => {
    const days = panelDays(NOW, ZONE);
    expect(days).toEqual({ today: "2026-01-05", tomorrow: "2026-01-06" });
    expect(["2026-01-05", "2026-01-06", ""].map((d) => dayPickerLabel(d, days))).toEqual(["选择日期", "选择日期", "选择日期"]);
    expect(dayPickerLabel("2026-01-09", days)).toBe("1月9日 周五");
    // 23:30 UTC on the 4th is already the 5th in Shanghai and still the 4th in New York.
    const late = Date.parse("2026-01-04T23:30:00Z");
    expect(panelDays(late, ZONE).today).toBe("2026-01-05");
    expect(panelDays(late, "America/New_York").today).toBe("2026-01-04");
  });

  it("shows the effort of an estimate, and each choice sets its estimate", () => {
    expect(["", "24", "25", "49", "50", "600"].map(effortLabel)).toEqual([
      "一般", "一般", "中等难度", "中等难度", "较高难度", "较高难度",
    ]);
    expect(EFFORT_CHOICES.map((c) => [c.label, c.estimate])).toEqual([
      ["一般", ""], ["中等难度", "30"], ["较高难度", "60"],
    ]);
  });

  it("reads an empty reminder as the invitation to add one", () => {
    expect(reminderLabel("")).toBe("添加提醒");
    expect(reminderLabel("2026-01-06T18:00")).toBe("1月6日 周二 18:00");
  });
});

describe("edited values", () => {
  it.each([
    ["", null],
    ["1", 1],
    ["1440", 1440],
    [" 30 ", 30],
  ])("estimate %j is %s minutes", (text, minutes) => {
    expect(estimateMinutes(text)).toBe(minutes);
  });

  it.each(["0", "1441", "2.5", "a", "-5", "1e3"])("estimate %j is refused", (text) => {
    expect(refused(() => estimateMinutes(text))).toBe(INVALID_ESTIMATE_TEXT);
  });

  const stored: Pick<TaskDetailsRow, "deadline" | "deadlineTimeZone"> = {
    deadline: "2026-01-07T01:30:00Z",
    deadlineTimeZone: "Europe/Paris",
  };

  it("sends an edited reminder in the device zone, keeps an unchanged one and clears both", () => {
    expect(reminderFields("2026-01-06T18:00", stored, ZONE)).toEqual({
      deadline: "2026-01-06T10:00:00.000Z",
      deadlineTimeZone: ZONE,
    });
    expect(reminderFields("2026-01-06 18:00", { deadline: null, deadlineTimeZone: null }, ZONE).deadline).toBe(
      "2026-01-06T10:00:00.000Z",
    );
    const shown = reminderText(stored.deadline, ZONE);
    expect(shown).toBe("2026-01-07T09:30");
    expect(reminderFields(shown, stored, ZONE)).toEqual(stored);
    expect(reminderFields("", stored, ZONE)).toEqual({ deadline: null, deadlineTimeZone: null });
  });

  it.each(["2026-02-30 10:00", "2026-01-06T24:00", "2026-01-06", "2026-03-08T02:30"])(
    "refuses the reminder %j",
    (local) => {
      // 02:30 on 8 March 2026 does not exist in New York: the clocks skip from 02:00 to 03:00.
      const zone = local.startsWith("2026-03-08") ? "America/New_York" : ZONE;
      expect(refused(() => reminderFields(local, stored, zone))).toBe(INVALID_DEADLINE_TEXT);
    },
  );

  it("refuses a day that does not exist", () => {
    expect(checkedDay("2026-01-06")).toBe("2026-01-06");
    expect(refused(() => checkedDay("2026-02-30"))).toBe(INVALID_DAY_TEXT);
    expect(refused(() => checkedDay(""))).toBe(INVALID_DAY_TEXT);
  });
});
