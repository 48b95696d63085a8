// "账户与安全": the status read at opening (its failure with "重新读取"), then either the profile
// with the password form and "退出登录", or the sign-in and registration form. Every text that
// comes from the core or the account service is shown as plain text.
import { useEffect, useRef } from "preact/hooks";
import type { AccountStatus } from "../core/commands";
import {
  signedIn,
  signInExpired,
  useAccountSection,
  type AccountSectionAction,
  type AccountSectionState,
  type LoginFields,
  type PasswordFields,
} from "./useAccountSection";

export interface AccountSectionProps {
  desktop: boolean;
  status: AccountStatus | null;
  error: string | null;
  onReload(): void;
}

export const PREVIEW_ACCOUNT_TEXT = "请在桌面或 Android 应用中登录账号。";
export const EXPIRED_TEXT = "登录已到期，本机数据仍可使用。请重新登录继续同步。";
export const REOPENING_TEXT = "已保存账号状态，正在重新打开工作空间…";
export const UNREADABLE_ACCOUNT_FILE_TEXT = "账户文件无法读取，已以未登录状态打开。";

type Dispatch = (action: AccountSectionAction) => void;

/** A form's submit handler: the page stays, `run` does the work. */
function submitted(run: () => void) {
  return (event: Event) => {
    event.preventDefault();
    run();
  };
}

export function AccountSection({ desktop, status, error, onReload }: AccountSectionProps) {
  const section = useAccountSection(status);
  const { state, dispatch, actionRunning, reopening } = section;
  const now = Date.now();
  const profile = status !== null && signedIn(status, now);
  const disabled = !desktop || status === null || actionRunning || reopening;

  return (
    <div class="account-section">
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
      {status?.unreadableAccountFile !== undefined ? (
        <p class="account-error" role="status">
          {UNREADABLE_ACCOUNT_FILE_TEXT}
          <span class="account-file-path">{status.unreadableAccountFile}</span>
        </p>
      ) : null}
      {state.error !== null ? (
        <p class="account-error" role="alert">
          {state.error}
        </p>
      ) : null}
      {reopening ? (
        <div class="account-reopening" role="status">
          <span>{REOPENING_TEXT}</span>
          <button type="button" disabled={actionRunning} onClick={section.reopen}>
            重新打开
          </button>
        </div>
      ) : null}
      {profile && status?.user ? (
        <SignedIn
          user={status.user}
          state={state}
          dispatch={dispatch}
          disabled={disabled}
          saving={section.passwordSaving}
          onLogout={section.logout}
          onSavePassword={section.savePassword}
        />
      ) : (
        <LoginForm
          state={state}
          dispatch={dispatch}
          disabled={disabled}
          running={actionRunning}
          reopening={reopening}
          expired={status !== null && status.user !== null && signInExpired(status, now)}
          status={status}
          onSubmit={section.submitLogin}
        />
      )}
    </div>
  );
}

interface LoginFormProps {
  state: AccountSectionState;
  dispatch: Dispatch;
  disabled: boolean;
  running: boolean;
  reopening: boolean;
  expired: boolean;
  /** Each status read that shows this form (nobody, or an expired sign-in) focuses the e-mail. */
  status: AccountStatus | null;
  onSubmit(): void;
}

function LoginForm({ state, dispatch, disabled, running, reopening, expired, status, onSubmit }: LoginFormProps) {
  const email = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (status !== null) email.current?.focus();
  }, [status]);
  const register = state.mode === "register";
  const field = (name: keyof LoginFields) => ({
    value: state.login[name],
    onInput: (event: Event) =>
      dispatch({ type: "loginField", field: name, value: (event.currentTarget as HTMLInputElement).value }),
  });
  const submitText = reopening ? "正在打开工作空间…" : running ? "正在连接…" : register ? "注册并登录" : "登录账号";

  return (
    <section class="settings-card">
      {expired ? <p class="account-expired">{EXPIRED_TEXT}</p> : null}
      <h3>用户登录与注册</h3>
      <form class="account-form" onSubmit={submitted(onSubmit)}>
        <fieldset class="account-fields" disabled={disabled}>
          {register ? (
            <label>
              昵称
              <input type="text" required maxLength={60} placeholder="怎么称呼你" {...field("displayName")} />
            </label>
          ) : null}
          <label>
            邮箱
            <input ref={email} type="email" required maxLength={254} placeholder="请输入邮箱" {...field("email")} />
          </label>
          <label>
            密码
            <span class="account-password">
              <input
                type={state.passwordShown ? "text" : "password"}
                required
                minLength={6}
                maxLength={128}
                placeholder={register ? "设置密码（6–128 个字符）" : "请输入密码"}
                {...field("password")}
              />
              <button type="button" onClick={() => dispatch({ type: "togglePasswordShown" })}>
                {state.passwordShown ? "隐藏密码" : "显示密码"}
              </button>
            </span>
          </label>
          <details class="account-advanced">
            <summary>高级连接设置</summary>
            <label>
              账号服务地址
              <input type="url" required placeholder="https://你的服务地址" {...field("baseUrl")} />
            </label>
            <label>
              服务证书（可选）
              <textarea maxLength={65536} rows={4} {...field("caPem")} />
            </label>
          </details>
          <button type="submit" class="account-submit">
            {submitText}
          </button>
          <p class="account-switch">
            {register ? "已有账号？" : "还没有账号？"}
            <button type="button" onClick={() => dispatch({ type: "switchMode" })}>
              {register ? "返回登录" : "注册账号"}
            </button>
          </p>
        </fieldset>
      </form>
    </section>
  );
}

interface SignedInProps {
  user: { displayName: string; email: string };
  state: AccountSectionState;
  dispatch: Dispatch;
  disabled: boolean;
  saving: boolean;
  onLogout(): void;
  onSavePassword(): void;
}

function SignedIn({ user, state, dispatch, disabled, saving, onLogout, onSavePassword }: SignedInProps) {
  return (
    <>
      <section class="settings-card">
        <h3>个人资料</h3>
        <div class="settings-row">
          <span>昵称</span>
          <span class="account-value">{user.displayName}</span>
        </div>
        <div class="settings-row">
          <span>账号</span>
          <span class="account-value">{user.email}</span>
        </div>
      </section>
      <section class="settings-card">
        <h3>登录与安全</h3>
        <div class="settings-row">
          <span>密码</span>
          <button type="button" disabled={disabled} onClick={() => dispatch({ type: "togglePasswordForm" })}>
            更改登录密码
          </button>
        </div>
        {state.passwordFormOpen ? (
          <PasswordForm
            passwords={state.passwords}
            error={state.passwordError}
            dispatch={dispatch}
            disabled={disabled}
            saving={saving}
            onSave={onSavePassword}
          />
        ) : null}
        {state.passwordNote !== null ? (
          <p class="settings-note" role="status">
            {state.passwordNote}
          </p>
        ) : null}
        <div class="settings-row">
          <button type="button" class="account-logout" disabled={disabled} onClick={onLogout}>
            退出登录
          </button>
        </div>
      </section>
    </>
  );
}

interface PasswordFormProps {
  passwords: PasswordFields;
  error: string | null;
  dispatch: Dispatch;
  disabled: boolean;
  saving: boolean;
  onSave(): void;
}

function PasswordForm({ passwords, error, dispatch, disabled, saving, onSave }: PasswordFormProps) {
  const field = (name: keyof PasswordFields) => ({
    type: "password",
    required: true,
    minLength: 6,
    maxLength: 128,
    value: passwords[name],
    onInput: (event: Event) =>
      dispatch({ type: "passwordField", field: name, value: (event.currentTarget as HTMLInputElement).value }),
  });
  return (
    <form class="account-form" onSubmit={submitted(onSave)}>
      <fieldset class="account-fields" disabled={disabled}>
        <label>
          当前密码
          <input {...field("currentPassword")} />
        </label>
        <label>
          新密码
          <input placeholder="6–128 个字符" {...field("newPassword")} />
        </label>
        <label>
          再次输入新密码
          <input {...field("repeatPassword")} />
        </label>
        {error !== null ? <p role="alert">{error}</p> : null}
        <span class="account-actions">
          <button type="submit">{saving ? "正在保存…" : "保存密码"}</button>
          <button type="button" onClick={() => dispatch({ type: "togglePasswordForm" })}>
            取消
          </button>
        </span>
      </fieldset>
    </form>
  );
}
