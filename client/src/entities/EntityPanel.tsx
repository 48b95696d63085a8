// The page "策略与专注": the strategies, decisions and focus records shared with the phone, each
// on a card that opens it in the form, and the two buttons that start a new strategy or decision.
// Titles and texts come from other devices: they are rendered as text, never as markup.
import type { ClientDeps } from "../core/planning";
import { cardOf, CREATABLE_KINDS, formTextsOf, KIND_LABELS, listedEntities, type Entity } from "./entityClient";
import { useEntityPanel, type EntityPanelModel } from "./useEntityPanel";
import "./entities.css";

export const PAGE_TITLE = "策略与专注";

function EntityCard({ entity, onEdit }: { entity: Entity; onEdit(): void }) {
  const card = cardOf(entity);
  return (
    <article class="entity-card">
      <h4>{card.title}</h4>
      <p class="entity-kind">{card.line}</p>
      <p class="entity-body">{card.body}</p>
      <button type="button" onClick={onEdit}>{`编辑 ${card.title}`}</button>
    </article>
  );
}

function EntityList({ model }: { model: EntityPanelModel }) {
  return (
    <>
      <div class="entity-new">
        {CREATABLE_KINDS.map((kind) => (
          <button key={kind} type="button" onClick={() => model.create(kind)}>
            {`新建${KIND_LABELS[kind]}`}
          </button>
        ))}
      </div>
      {listedEntities(model.state.entities).map((entity) => (
        <EntityCard key={entity.id} entity={entity} onEdit={() => model.edit(entity)} />
      ))}
    </>
  );
}

function EntityForm({ model, entity }: { model: EntityPanelModel; entity: Entity }) {
  const texts = formTextsOf(entity);
  const { state, locked } = model;
  return (
    <form
      class="entity-form"
      onSubmit={(event) => {
        event.preventDefault();
        model.save();
      }}
    >
      <fieldset disabled={locked}>
        <label class="entity-field">
          <span>标题</span>
          <input
            type="text"
            aria-label="标题"
            required
            value={texts.title}
            onInput={(event) => model.type("title", event.currentTarget.value)}
          />
        </label>
        <label class="entity-field">
          <span>正文</span>
          <textarea
            aria-label="正文"
            rows={14}
            value={texts.body}
            onInput={(event) => model.type("body", event.currentTarget.value)}
          />
        </label>
        <div class="entity-buttons">
          <button type="submit">保存内容</button>
        </div>
      </fieldset>
      <div class="entity-buttons">
        {state.pending !== null ? (
          <button type="button" disabled={state.saving} onClick={model.save}>
            重试保存内容
          </button>
        ) : null}
        {/* Outside the locked group: a kept or running request never holds the form open. */}
        <button type="button" onClick={model.cancel}>
          取消
        </button>
      </div>
    </form>
  );
}

export function EntityPanel({ deps }: { deps?: ClientDeps }) {
  const model = useEntityPanel(deps);
  const { editing, error } = model.state;
  return (
    <div class="entity-page">
      <h2>{PAGE_TITLE}</h2>
      <section class="entity-panel" aria-label="策略决策与专注">
        <h3>策略、决策与专注</h3>
        <p class="entity-note">与手机共享的策略、决策正文和专注记录。</p>
        <p class="entity-error" role="alert">
          {error}
        </p>
        {editing === null ? <EntityList model={model} /> : <EntityForm model={model} entity={editing} />}
      </section>
    </div>
  );
}
