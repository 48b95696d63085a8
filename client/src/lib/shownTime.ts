// How the page shows an instant to the user: a zh-CN local date and time.
import { zoneFormat } from "./zoneFormats";

/**
 * An instant as a zh-CN local date and time in `zone` (the device's zone when none is given or
 * the zone is unknown); a text that is no instant is shown as it is.
 */
export function shownDateTime(instant: string, zone?: string): string {
  const date = new Date(instant);
  if (Number.isNaN(date.getTime())) return instant;
  try {
    return zoneFormat("zhDateTime", zone).format(date);
  } catch {
    return date.toLocaleString("zh-CN");
  }
}
