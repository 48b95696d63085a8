// The texts a task panel shows for days, the day picker, the reminder and the effort.
import { dateInZone, isCalendarDate } from "../lib/dayClock";

const WEEKDAYS = ["周日", "周一", "周二", "周三", "周四", "周五", "周六"];

export const PICK_DAY_TEXT = "选择日期";
export const ADD_REMINDER_TEXT = "添加提醒";

/** A calendar day as "3月5日 周三": month and day without leading zeros, then the weekday. */
export function dayLabel(date: string): string {
  if (!isCalendarDate(date)) return date;
  const [year, month, day] = date.split("-").map(Number);
  const weekday = new Date(Date.UTC(year, month - 1, day)).getUTCDay();
  return `${month}月${day}日 ${WEEKDAYS[weekday]}`;
}

/** The day after a calendar day. */
export function nextDay(date: string): string {
  const [year, month, day] = date.split("-").map(Number);
  return new Date(Date.UTC(year, month - 1, day + 1)).toISOString().slice(0, 10);
}

export interface PanelDays {
  today: string;
  tomorrow: string;
}

/** Today and tomorrow in the panel's zone. */
export function panelDays(now: number, zone: string): PanelDays {
  const today = dateInZone(now, zone);
  return { today, tomorrow: nextDay(today) };
}

/** The picker names only a day that the two day buttons do not already show. */
export function dayPickerLabel(chosen: string, days: PanelDays): string {
  if (chosen === "" || chosen === days.today || chosen === days.tomorrow) return PICK_DAY_TEXT;
  return dayLabel(chosen);
}

/** The reminder as its day and time, or the invitation to add one. */
export function reminderLabel(local: string): string {
  if (local === "") return ADD_REMINDER_TEXT;
  const [date, time = ""] = local.split(/[T ]/);
  return `${dayLabel(date)} ${time}`.trim();
}

export interface EffortChoice {
  label: string;
  /** The estimate text the choice sets. */
  estimate: string;
}

export const EFFORT_CHOICES: readonly EffortChoice[] = [
  { label: "一般", estimate: "" },
  { label: "中等难度", estimate: "30" },
  { label: "较高难度", estimate: "60" },
];

/** The effort choice shown for an estimate text: under 25 minutes (or none) is "一般". */
export function effortLabel(estimate: string): string {
  const minutes = Number(estimate.trim());
  if (estimate.trim() === "" || !Number.isFinite(minutes) || minutes < 25) return EFFORT_CHOICES[0].label;
  return minutes < 50 ? EFFORT_CHOICES[1].label : EFFORT_CHOICES[2].label;
}
