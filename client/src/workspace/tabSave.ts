// What the settings and projects tabs share around a send: the busy report to the view while
// the tab holds drafts or a save, and one send at a time whose failure leaves the drafts as
// they are (the view shows the failure's text).
import { useEffect, useState } from "preact/hooks";
import type { WorkspaceTabProps } from "./tabScreens";

export function useTabSave(props: Pick<WorkspaceTabProps, "send" | "onBusy">, holding: boolean) {
  const [saving, setSaving] = useState(false);
  const busy = holding || saving;
  const onBusy = props.onBusy;
  useEffect(() => onBusy(busy), [busy, onBusy]);
  useEffect(() => () => onBusy(false), [onBusy]);

  /** Sends one action; answers whether the core took it. */
  const save = async (action: Parameters<WorkspaceTabProps["send"]>[0]): Promise<boolean> => {
    setSaving(true);
    try {
      await props.send(action);
      return true;
    } catch {
      return false;
    } finally {
      setSaving(false);
    }
  };
  return { saving, save };
}
