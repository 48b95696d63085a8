// "软件更新": the current version, the notice and the download button.
import { useEffect, useRef, useState } from "preact/hooks";
import { checkRelease, openRelease } from "../core/accountStore";
import { asFailure } from "../core/failure";
import { CHECKING_TEXT, CHECK_FAILED_TEXT, OPEN_FAILED_TEXT, releaseNotice } from "./releaseNotice";

/** The core's failures get the fixed sentence; a failure raised on the page shows itself. */
function failureText(failure: unknown, fixed: string): string {
  const { origin, text } = asFailure(failure);
  return origin === "page" && text !== null ? text : fixed;
}

export function UpdateCard() {
  const [version, setVersion] = useState("");
  const [status, setStatus] = useState(CHECKING_TEXT);
  const [url, setUrl] = useState<string | null>(null);
  // The card checks as soon as it opens, so its first frame already shows the check running.
  const [checking, setChecking] = useState(true);
  const running = useRef(false);

  const check = () => {
    if (running.current) return;
    running.current = true;
    setChecking(true);
    setUrl(null);
    checkRelease()
      .then((answer) => {
        setVersion(String(answer.current ?? ""));
        const notice = releaseNotice(answer);
        setStatus(notice.text);
        setUrl(notice.url);
      })
      .catch((failure) => setStatus(failureText(failure, CHECK_FAILED_TEXT)))
      .finally(() => {
        running.current = false;
        setChecking(false);
      });
  };

  useEffect(check, []);

  const download = () => {
    if (url === null || running.current) return;
    openRelease(url).catch((failure) => setStatus(failureText(failure, OPEN_FAILED_TEXT)));
  };

  return (
    <section class="settings-card">
      <h3>软件更新</h3>
      <p class="settings-note">发现新版本后打开下载页面。安装由你确认，不会在使用中替换当前程序。</p>
      <div class="settings-row">
        <span>当前版本</span>
        <span class="update-version">{version || "…"}</span>
      </div>
      <div class="settings-row">
        <span class="update-status">{status}</span>
        <span class="update-actions">
          {url !== null ? (
            <button type="button" disabled={checking} onClick={download}>
              下载新版本
            </button>
          ) : null}
          <button type="button" disabled={checking} onClick={check}>
            {checking ? "正在检查…" : "检查更新"}
          </button>
        </span>
      </div>
    </section>
  );
}
