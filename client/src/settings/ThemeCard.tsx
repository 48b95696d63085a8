// The appearance card: the palette as a radio group, a free colour picker and the reset.
import { useEffect, useRef, useState } from "preact/hooks";
import { DEFAULT_COLOR, PALETTE } from "../theme/derive";
import { currentThemeColor, saveThemeColor, subscribeThemeColor } from "../theme/themeStore";

export const THEME_SAVE_FAILED_TEXT = "主题颜色暂未保存，请重试。";

export function ThemeCard() {
  const [color, setColor] = useState(currentThemeColor());
  const [saving, setSaving] = useState(false);
  const [failed, setFailed] = useState(false);
  const running = useRef(false);

  useEffect(() => subscribeThemeColor(setColor), []);

  /** One save at a time: a request that arrives while saving is dropped. */
  const save = (next: string) => {
    if (running.current) return;
    running.current = true;
    setSaving(true);
    setFailed(false);
    saveThemeColor(next)
      .catch(() => setFailed(true))
      .finally(() => {
        running.current = false;
        setSaving(false);
      });
  };

  return (
    <section class="settings-card">
      <h3>主题颜色</h3>
      <div class="theme-palette" role="radiogroup" aria-label="主题颜色" aria-busy={saving}>
        {PALETTE.map((entry) => {
          const selected = entry.color === color;
          return (
            <label class="theme-choice" key={entry.color}>
              <input
                type="radio"
                name="theme-color"
                value={entry.color}
                checked={selected}
                disabled={saving}
                onChange={() => save(entry.color)}
              />
              <span class="theme-swatch" style={{ background: entry.color }} aria-hidden="true" />
              <span class="theme-name">{entry.name}</span>
              {selected ? <span class="theme-check">✓</span> : null}
            </label>
          );
        })}
      </div>
      <div class="theme-custom">
        <label>
          自定义颜色
          <input
            type="color"
            value={color.toLowerCase()}
            onChange={(event) => save((event.currentTarget as HTMLInputElement).value)}
          />
        </label>
        <span class="theme-value">{color}</span>
        <button type="button" disabled={saving || color === DEFAULT_COLOR} onClick={() => save(DEFAULT_COLOR)}>
          恢复青玉
        </button>
      </div>
      {failed ? (
        <p role="alert">{THEME_SAVE_FAILED_TEXT}</p>
      ) : (
        <p role="status">{saving ? "正在保存…" : "自动保存，重启后仍会保留。"}</p>
      )}
    </section>
  );
}
