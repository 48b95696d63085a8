// Shows who is signed in and opens the settings. It re-reads on appearance and on every window
// focus; a failed read keeps the last text, silently.
import { useEffect, useState } from "preact/hooks";
import { readAccountStatus } from "../core/accountStore";
import { useWindowFocus } from "./useWindowFocus";
import { UserIcon } from "./icons";

export function AccountButton({ disabled, onClick }: { disabled: boolean; onClick(): void }) {
  const [name, setName] = useState("未登录");
  const read = () => {
    readAccountStatus().then(
      (status) => setName(status?.user ? String(status.user.displayName ?? "") : "未登录"),
      () => {},
    );
  };
  useEffect(read, []);
  useWindowFocus(read);
  return (
    <button
      type="button"
      class="account-button"
      aria-label={`账号：${name}`}
      disabled={disabled}
      onClick={onClick}
    >
      <UserIcon />
      <span class="account-name">{name}</span>
    </button>
  );
}
