// The account section's state: the sign-in form, the password form and the account action
// (sign-in, registration or sign-out, then the reopening of the workspace). Its busy conditions
// live in the shared busy store under this section's own owner, so that the settings dialog
// stays open while one holds; the reducer keeps the fields, the texts and the open form.
import { useCallback, useEffect, useReducer, useRef } from "preact/hooks";
import {
  authenticateAccount,
  changeAccountPassword,
  logoutAccount,
  restartWorkspace,
} from "../core/accountStore";
import { busyState, clearScreenFlags, setScreenFlags, useBusy, type ScreenFlags } from "../core/busy";
import type { AccountStatus } from "../core/commands";
import { errorText } from "../core/errors";

export type LoginMode = "login" | "register";

export const PASSWORD_MISMATCH_TEXT = "两次输入的新密码不一致。";
export const PASSWORD_CHANGED_TEXT = "密码已更改。这台设备保持登录，其他设备需要重新登录。";

export interface LoginFields {
  displayName: string;
  email: string;
  password: string;
  baseUrl: string;
  caPem: string;
}

export interface PasswordFields {
  currentPassword: string;
  newPassword: string;
  repeatPassword: string;
}

export interface AccountSectionState {
  mode: LoginMode;
  login: LoginFields;
  passwordShown: boolean;
  /** The failure of the last sign-in, sign-out or restart, as the core worded it. */
  error: string | null;
  passwordFormOpen: boolean;
  passwords: PasswordFields;
  passwordError: string | null;
  /** Shown after a password change went through. */
  passwordNote: string | null;
  /** Counts the successful account actions; each asks for one restart once it is shown. */
  restartRequests: number;
}

export type AccountSectionAction =
  | { type: "statusRead"; status: AccountStatus }
  | { type: "loginField"; field: keyof LoginFields; value: string }
  | { type: "switchMode" }
  | { type: "togglePasswordShown" }
  | { type: "actionStarted" }
  | { type: "actionSucceeded" }
  | { type: "failed"; text: string }
  | { type: "togglePasswordForm" }
  | { type: "passwordField"; field: keyof PasswordFields; value: string }
  | { type: "passwordFailed"; text: string }
  | { type: "passwordSaveStarted" }
  | { type: "passwordChanged" };

const NO_PASSWORDS: PasswordFields = { currentPassword: "", newPassword: "", repeatPassword: "" };

export function initialAccountSection(): AccountSectionState {
  return {
    mode: "login",
    login: { displayName: "", email: "", password: "", baseUrl: "", caPem: "" },
    passwordShown: false,
    error: null,
    passwordFormOpen: false,
    passwords: NO_PASSWORDS,
    passwordError: null,
    passwordNote: null,
    restartRequests: 0,
  };
}

export function accountSectionReducer(state: AccountSectionState, action: AccountSectionAction): AccountSectionState {
  switch (action.type) {
    case "statusRead":
      return {
        ...state,
        login: { ...state.login, baseUrl: action.status.baseUrl, email: action.status.user?.email ?? "" },
        error: null,
      };
    case "loginField":
      return { ...state, login: { ...state.login, [action.field]: action.value } };
    case "switchMode":
      return {
        ...state,
        mode: state.mode === "login" ? "register" : "login",
        login: { ...state.login, password: "" },
        passwordShown: false,
        error: null,
      };
    case "togglePasswordShown":
      return { ...state, passwordShown: !state.passwordShown };
    case "actionStarted":
      return { ...state, error: null };
    case "actionSucceeded":
      return { ...state, login: { ...state.login, password: "" }, restartRequests: state.restartRequests + 1 };
    case "failed":
      return { ...state, error: action.text };
    case "togglePasswordForm":
      return { ...state, passwordFormOpen: !state.passwordFormOpen, passwordError: null };
    case "passwordField":
      return { ...state, passwords: { ...state.passwords, [action.field]: action.value } };
    case "passwordFailed":
      return { ...state, passwordError: action.text };
    case "passwordSaveStarted":
      return { ...state, passwordError: null, passwordNote: null };
    case "passwordChanged":
      return { ...state, passwords: NO_PASSWORDS, passwordFormOpen: false, passwordNote: PASSWORD_CHANGED_TEXT };
  }
}

/** Expired: the sign-in names an expiry that is not later than now. */
export function signInExpired(status: AccountStatus, now: number): boolean {
  if (status.expiresAt === null || status.expiresAt === undefined) return false;
  return Date.parse(status.expiresAt) <= now;
}

/** A user whose sign-in has not expired. */
export function signedIn(status: AccountStatus | null, now: number): boolean {
  return status !== null && status.user !== null && !signInExpired(status, now);
}

type AccountFlag = Extract<keyof ScreenFlags, "accountAction" | "restarting" | "passwordSaving">;

let nextSection = 1;

export function useAccountSection(status: AccountStatus | null) {
  const [state, dispatch] = useReducer(accountSectionReducer, undefined, initialAccountSection);
  const owner = useRef(`account-section-${nextSection++}`).current;
  const flag = (name: AccountFlag) => (busyState().flags.get(owner)?.[name] ?? false) === true;
  const setFlags = (flags: Partial<Pick<ScreenFlags, AccountFlag>>) => setScreenFlags(owner, flags);
  const actionRunning = useBusy((busy) => busy.flags.get(owner)?.accountAction === true);
  const reopening = useBusy((busy) => busy.flags.get(owner)?.restarting === true);
  const passwordSaving = useBusy((busy) => busy.flags.get(owner)?.passwordSaving === true);

  useEffect(() => () => clearScreenFlags(owner), [owner]);
  useEffect(() => {
    if (status !== null) dispatch({ type: "statusRead", status });
  }, [status]);

  // On success the program ends, so only a rejection ever comes back; it is not waited for.
  const restart = useCallback(() => {
    restartWorkspace().catch((failure: unknown) => dispatch({ type: "failed", text: errorText(failure) }));
  }, []);

  // The restart is asked for once the reopening note is on the page, so the note is what the
  // user sees while the program ends.
  useEffect(() => {
    if (state.restartRequests > 0) restart();
  }, [state.restartRequests, restart]);

  const runAction = (call: () => Promise<unknown>) => {
    if (flag("accountAction")) return;
    setFlags({ accountAction: true });
    dispatch({ type: "actionStarted" });
    call()
      .then(() => {
        setFlags({ restarting: true });
        dispatch({ type: "actionSucceeded" });
      })
      .catch((failure: unknown) => dispatch({ type: "failed", text: errorText(failure) }))
      .finally(() => setFlags({ accountAction: false }));
  };

  const submitLogin = () => {
    const { displayName, email, password, baseUrl, caPem } = state.login;
    runAction(() => authenticateAccount({ mode: state.mode, baseUrl, email, password, displayName, caPem }));
  };

  const logout = () => runAction(logoutAccount);

  const reopen = () => {
    if (flag("accountAction")) return;
    dispatch({ type: "actionStarted" });
    restart();
  };

  const savePassword = () => {
    if (flag("passwordSaving")) return;
    const { currentPassword, newPassword, repeatPassword } = state.passwords;
    if (newPassword !== repeatPassword) {
      dispatch({ type: "passwordFailed", text: PASSWORD_MISMATCH_TEXT });
      return;
    }
    setFlags({ passwordSaving: true });
    dispatch({ type: "passwordSaveStarted" });
    changeAccountPassword({ currentPassword, newPassword })
      .then(() => dispatch({ type: "passwordChanged" }))
      .catch((failure: unknown) => dispatch({ type: "passwordFailed", text: errorText(failure) }))
      .finally(() => setFlags({ passwordSaving: false }));
  };

  return { state, dispatch, actionRunning, reopening, passwordSaving, submitLogin, logout, reopen, savePassword };
}
