// The shell's own stores that also work in a browser preview: there they answer with a local
// substitute instead of a command.
import { isDesktopShell } from "./bridge";
import { invokeCommand, type AccountStatus, type LoginArgs, type ReleaseCheck } from "./commands";
import type { PasswordChange } from "./generated/commandTypes";

export const APP_VERSION = "1.0.1";

export function readAccountStatus(): Promise<AccountStatus> {
  if (!isDesktopShell()) return Promise.resolve({ baseUrl: "", expiresAt: null, user: null });
  return invokeCommand("account_status", {});
}

/** Signs in or registers; the core saves the account files, a restart then loads them. */
export function authenticateAccount(login: LoginArgs): Promise<null> {
  return invokeCommand("account_authenticate", { login });
}

/** Signs out: the core tells the service and deletes the account files. */
export function logoutAccount(): Promise<null> {
  return invokeCommand("account_logout", {});
}

export function changeAccountPassword(change: PasswordChange): Promise<null> {
  return invokeCommand("account_change_password", { change });
}

/** Restarts the workspace so that a new account state is loaded; a preview reloads itself. */
export function restartWorkspace(): Promise<unknown> {
  if (!isDesktopShell()) {
    window.location.reload();
    return Promise.resolve(null);
  }
  return invokeCommand("account_restart", {});
}

export function checkRelease(): Promise<ReleaseCheck> {
  if (!isDesktopShell()) return Promise.resolve({ current: APP_VERSION, release: null });
  return invokeCommand("app_release_check", {});
}

/**
 * Opens a download page. The desktop shell hands the address to the core, which checks it
 * again and opens the user's browser; the page never opens it itself there.
 */
export function openRelease(url: string): Promise<unknown> {
  if (!isDesktopShell()) {
    window.open(url, "_blank", "noopener");
    return Promise.resolve(null);
  }
  return invokeCommand("app_release_open", { url });
}
