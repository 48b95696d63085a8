// The workspace view's tab "项目回顾": the review screen, opening the review the frame handed
// over and holding the view busy while it saves or has unsaved edits.
import type { WorkspaceTabProps } from "../workspace/tabScreens";
import { ReviewScreen } from "./ReviewScreen";

export function ReviewTab({ host, onBusy }: WorkspaceTabProps) {
  return <ReviewScreen initialReviewId={host.initialReviewId} onBusy={onBusy} />;
}
