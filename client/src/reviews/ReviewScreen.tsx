// The review screen: the project checks with the stale-days setting, the list of weekly reviews
// and the review editor. Every name, reason and review text from the core is rendered as text.
import { shownDateTime } from "../lib/shownTime";
import { projectName, reviewTitle, type ProjectCheck, type WeeklyReview } from "./reviewClient";
import { ReviewEditor } from "./ReviewEditor";
import { useReviewScreen, type ReviewModel, type ReviewScreenProps } from "./useReviewScreen";
import { WindowedList } from "../lib/windowing";
import "./reviews.css";

const CHECKS_NOTE = "检查活跃项目。推进证据包括已完成任务、关联的推进记录和恢复卡更新；“未记录”不代表没有实际工作。日期按";
const REVIEWS_NOTE = "把成果和思考保存在独立记录中；保存不会创建任务或更改项目状态。";

function CheckEntry({ model, check, zone }: { model: ReviewModel; check: ProjectCheck; zone: string }) {
  return (
    <li class="review-check">
      <button type="button" class="review-link" onClick={() => model.openProject(check.id)}>
        {check.name}
      </button>
      <ul>
        {check.reasons.map((reason, index) => (
          <li key={index}>{reason}</li>
        ))}
      </ul>
      {check.lastProgressAt !== null && <p>{`最近推进证据：${shownDateTime(check.lastProgressAt, zone)}`}</p>}
    </li>
  );
}

function ProjectChecks({ model }: { model: ReviewModel }) {
  const { view, saving, staleInput } = model.state;
  if (view === null) return null;
  const { snapshot } = view;
  return (
    <section aria-label="项目检查" class="review-section">
      <h3>项目检查</h3>
      <p class="review-note">{`${CHECKS_NOTE} ${snapshot.timeZone} 计算。`}</p>
      <form
        class="review-stale"
        onSubmit={(event) => {
          event.preventDefault();
          model.saveStaleDays();
        }}
      >
        <label class="work-field">
          <span class="work-field-caption">未记录推进的天数</span>
          <input
            type="number"
            aria-label="未记录推进的天数"
            required
            min={1}
            max={365}
            disabled={saving}
            value={staleInput}
            onInput={(event) => model.changeStaleDays(event.currentTarget.value)}
          />
        </label>
        <button type="submit" disabled={saving}>
          保存检查天数
        </button>
        <button type="button" disabled={saving} onClick={model.refresh}>
          刷新检查
        </button>
      </form>
      {snapshot.checks.length === 0 ? (
        <p>当前没有需要提醒的活跃项目。</p>
      ) : (
        <ul class="review-checks">
          {snapshot.checks.map((check) => (
            <CheckEntry key={check.id} model={model} check={check} zone={snapshot.timeZone} />
          ))}
        </ul>
      )}
    </section>
  );
}

function ReviewEntry({ model, review }: { model: ReviewModel; review: WeeklyReview }) {
  const projects = model.state.view?.snapshot.projects ?? [];
  return (
    <li class="review-entry">
      <button type="button" disabled={model.state.saving} onClick={() => model.open(review)}>
        {reviewTitle(review)}
      </button>
      {review.projectIds.map((id) => {
        const project = projects.find((p) => p.id === id);
        return project === undefined ? (
          <span key={id} class="review-missing">
            关联项目已删除
          </span>
        ) : (
          <button key={id} type="button" class="review-link" onClick={() => model.openProject(id)}>
            {projectName(project)}
          </button>
        );
      })}
    </li>
  );
}

function WeeklyReviews({ model }: { model: ReviewModel }) {
  const { view, saving } = model.state;
  if (view === null) return null;
  return (
    <section aria-label="手动周回顾" class="review-section">
      <h3>手动周回顾</h3>
      <p class="review-note">{REVIEWS_NOTE}</p>
      <button type="button" disabled={saving} onClick={model.createReview}>
        新建周回顾
      </button>
      <WindowedList
        class="review-list"
        items={view.reviews}
        row={(review) => <ReviewEntry key={review.id} model={model} review={review} />}
      />
    </section>
  );
}

export function ReviewScreen(props: ReviewScreenProps) {
  const model = useReviewScreen(props);
  const { view, alert, editor } = model.state;
  return (
    <section class="review-screen" aria-label="项目检查与周回顾">
      <h2>项目检查与周回顾</h2>
      {alert !== "" && <p role="alert">{alert}</p>}
      {view === null ? (
        <p role="status">正在读取本机记录…</p>
      ) : (
        <>
          <ProjectChecks model={model} />
          <WeeklyReviews model={model} />
          {editor !== null && <ReviewEditor model={model} editor={editor} />}
        </>
      )}
    </section>
  );
}
