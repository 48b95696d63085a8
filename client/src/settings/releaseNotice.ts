// The update card's notice: what the release answer means for this version, and the download
// address when there is a usable one.
import type { ReleaseCheck } from "../core/commands";

/** The release entry the desktop reads. */
export const RELEASE_PLATFORM = "windows";

export const CHECKING_TEXT = "正在检查更新…";
export const CHECK_FAILED_TEXT = "暂时无法检查更新。";
export const OPEN_FAILED_TEXT = "无法打开下载页面。";

type Version = [number, number, number];

/** Three dot-separated numbers of 1 to 6 decimal digits; anything else is unrecognisable. */
export function parseVersion(text: unknown): Version | null {
  if (typeof text !== "string") return null;
  const match = /^(\d{1,6})\.(\d{1,6})\.(\d{1,6})$/.exec(text);
  return match ? [Number(match[1]), Number(match[2]), Number(match[3])] : null;
}

function older(a: Version, b: Version): boolean {
  for (let i = 0; i < 3; i += 1) {
    if (a[i] !== b[i]) return a[i] < b[i];
  }
  return false;
}

/** An absolute https address without user name or password, else null. */
export function downloadAddress(url: unknown): string | null {
  if (typeof url !== "string") return null;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  if (parsed.protocol !== "https:" || parsed.username !== "" || parsed.password !== "") return null;
  return url;
}

export interface ReleaseNotice {
  text: string;
  url: string | null;
}

export function releaseNotice(check: ReleaseCheck): ReleaseNotice {
  const { release } = check;
  if (!release) return { text: "更新服务尚未就绪，可以继续使用当前版本。", url: null };
  const current = parseVersion(check.current);
  const version = parseVersion(release.version);
  const minimum = parseVersion(release.minimumVersion);
  if (!current || !version || !minimum) return { text: "无法识别版本号。", url: null };
  const required = older(current, minimum);
  if (!required && !older(current, version)) return { text: "当前已是最新版本。", url: null };
  const entry = release[RELEASE_PLATFORM];
  const url = downloadAddress(entry?.url);
  if (url === null) {
    return {
      text: required
        ? `此版本已停止支持。${release.version} 已发布，安装包尚未提供。`
        : `已发布 ${release.version}，安装包尚未提供。`,
      url: null,
    };
  }
  const notes = typeof release.notes === "string" && release.notes !== "" ? `${release.notes} ` : "";
  return {
    text: notes + (required ? `此版本已停止支持，请安装 ${release.version}。` : `可以安装 ${release.version}。`),
    url,
  };
}
