// "账户与安全" until the account forms arrive: the status read at opening, its failure with
// "重新读取", and the connection fields it fills, all read-only.
import type { AccountStatus } from "../core/commands";

export interface AccountBusy {
  accountAction: boolean;
  restarting: boolean;
  passwordSaving: boolean;
}

export interface AccountSectionProps {
  desktop: boolean;
  status: AccountStatus | null;
  error: string | null;
  onReload(): void;
  onBusy(busy: Partial<AccountBusy>): void;
}

export const PREVIEW_ACCOUNT_TEXT = "请在桌面或 Android 应用中登录账号。";

export function AccountSection({ desktop, status, error, onReload }: AccountSectionProps) {
  const user = status?.user ?? null;
  return (
    <section class="settings-card">
      {error !== null ? (
        <div class="account-error">
          <p role="alert">{error}</p>
          {status === null ? (
            <button type="button" onClick={onReload}>
              重新读取
            </button>
          ) : null}
        </div>
      ) : null}
      {!desktop ? <p class="settings-note">{PREVIEW_ACCOUNT_TEXT}</p> : null}
      {status !== null ? (
        <p class="account-who">{user ? `${user.displayName}（${user.email}）` : "未登录"}</p>
      ) : null}
      <fieldset class="account-fields" disabled>
        <label>
          邮箱
          <input type="email" value={user?.email ?? ""} readOnly />
        </label>
        <label>
          账号服务地址
          <input type="url" value={status?.baseUrl ?? ""} readOnly />
        </label>
      </fieldset>
      <p role="status">账号登录、注册与密码修改尚未提供。</p>
    </section>
  );
}
