// The project form's save: made anew each time the form opens, for one project or a new one.
// It refuses a second submit while saving, checks the fields, holds an unconfirmed attempt's
// content until it is retried unchanged, and sends only under the account that was signed in
// when the form opened. A definite refusal drops the kept command; anything else keeps it, so a
// retry resends the same operation.
import { readAccountStatus } from "../core/accountStore";
import type { AccountStatus } from "../core/commands";
import { refusal } from "../core/failure";
import { PROJECT_FORM_PENDING_TEXT, PendingCommands } from "../core/pendingCommands";
import { defaultDeps, isoInstant, type ClientDeps } from "../core/planning";
import { isCalendarDate } from "../lib/dayClock";
import { saveProject, type ProjectRow, type SaveProjectCommand } from "./projectClient";

export const PROJECT_SAVING_TEXT = "正在保存项目";
export const PROJECT_NAME_REQUIRED_TEXT = "请填写项目名称";
export const TARGET_DATE_INVALID_TEXT = "目标日期无效";
export const ACCOUNT_UNKNOWN_TEXT = "无法确认账号，请关闭后重新打开项目表单";
export const ACCOUNT_CHANGED_TEXT = "账号或工作空间已变化，请返回原账号和工作空间后重试";
/** The text `save_project` answers for a version conflict. */
export const PROJECT_CONFLICT_TEXT = "安排已发生变化，请刷新后重试。";

const SAVE_KEY = "project-form";

export interface ProjectFormValues {
  name: string;
  outcome: string;
}

/** The account service address and the signed-in user, or "local" when signed out. */
export interface AccountScope {
  baseUrl: string;
  user: string;
}

export function accountScope(status: AccountStatus): AccountScope {
  return { baseUrl: status.baseUrl, user: status.user?.id ?? "local" };
}

export class ProjectSaveClient {
  private readonly registry = new PendingCommands<SaveProjectCommand>({
    strict: true,
    pendingText: PROJECT_FORM_PENDING_TEXT,
  });
  private readonly openingScope: Promise<AccountScope | null>;
  private saving = false;
  private savedId: string | null = null;

  /** `project` is the project being edited, or null for a new one. */
  constructor(
    private readonly project: ProjectRow | null,
    private readonly deps: ClientDeps = defaultDeps,
  ) {
    this.openingScope = readAccountStatus().then(accountScope, () => null);
  }

  isSaving(): boolean {
    return this.saving;
  }

  /** True while an earlier attempt is kept unconfirmed: the next submit must resend it. */
  isUnconfirmed(): boolean {
    return this.registry.pending(SAVE_KEY) !== undefined;
  }

  /** The saved project's id, once this form has saved. */
  saved(): string | null {
    return this.savedId;
  }

  /** Saves the form; answers the project's id. */
  async save(values: ProjectFormValues): Promise<string> {
    if (this.savedId !== null) return this.savedId;
    if (this.saving) throw refusal(PROJECT_SAVING_TEXT);
    this.saving = true;
    try {
      return await this.attempt(values);
    } finally {
      this.saving = false;
    }
  }

  private async attempt(values: ProjectFormValues): Promise<string> {
    const name = values.name.trim();
    const outcome = values.outcome.trim();
    const targetDate = this.project?.targetDate ?? null;
    if (name === "") throw refusal(PROJECT_NAME_REQUIRED_TEXT);
    if (targetDate !== null && !isCalendarDate(targetDate)) throw refusal(TARGET_DATE_INVALID_TEXT);
    const same = (kept: SaveProjectCommand) =>
      kept.name === name && kept.outcome === outcome && kept.targetDate === targetDate;
    const kept = this.registry.pending(SAVE_KEY);
    if (kept !== undefined && !same(kept)) throw refusal(PROJECT_FORM_PENDING_TEXT);

    const opening = await this.openingScope;
    if (opening === null) throw refusal(ACCOUNT_UNKNOWN_TEXT);
    const now = accountScope(await readAccountStatus());
    if (now.baseUrl !== opening.baseUrl || now.user !== opening.user) throw refusal(ACCOUNT_CHANGED_TEXT);

    const { envelope } = await this.registry.execute(
      SAVE_KEY,
      same,
      () => ({
        operationId: this.deps.newId(),
        projectId: this.project?.id ?? this.deps.newId(),
        expectedVersion: this.project?.version ?? null,
        name,
        outcome,
        targetDate,
        priority: this.project?.priority ?? 1,
        occurredAt: isoInstant(this.deps.now()),
      }),
      saveProject,
    );
    this.savedId = envelope.projectId;
    return envelope.projectId;
  }
}
