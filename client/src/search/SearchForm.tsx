// The search form: the text field and its submit button, and the collapsible panel with the
// scope, the condition groups of a task search, and the order and grouping.
import { useEffect, useMemo, useRef } from "preact/hooks";
import { Picker } from "../lib/Picker";
import { valueOf } from "../workspace/tabFields";
import { ConditionLine } from "./ConditionLine";
import {
  ENTITY_TYPE_NAMES,
  filtersSet,
  GROUPING_NAMES,
  MAX_CONDITIONS,
  MAX_GROUPS,
  SORT_NAMES,
  STATUS_NAMES,
} from "./model";
import type { SearchCatalog } from "./searchClient";
import type { SearchModel } from "./useSearchScreen";

const ENTITY_ORDER = ["all", "task", "project", "record", "habit"];

function Choice({ caption, value, options, disabled, onChoose }: {
  caption: string;
  value: string;
  options: readonly [string, string][];
  disabled: boolean;
  onChoose(value: string): void;
}) {
  return (
    <label class="search-field">
      <span>{caption}</span>
      <select aria-label={caption} value={value} disabled={disabled} onChange={(event) => onChoose(valueOf(event))}>
        {options.map(([option, name]) => (
          <option key={option} value={option}>
            {name}
          </option>
        ))}
      </select>
    </label>
  );
}

function ScopeGroup({ model, catalog }: { model: SearchModel; catalog: SearchCatalog }) {
  const { query, busy } = model.state;
  const projectItems = useMemo(() => catalog.projects.map((project) => ({ value: project.id, label: project.name })), [catalog.projects]);
  return (
    <fieldset>
      <legend>搜索范围</legend>
      <Choice
        caption="类型"
        value={query.entityType}
        options={ENTITY_ORDER.map((type) => [type, ENTITY_TYPE_NAMES[type]])}
        disabled={busy}
        onChoose={(entityType) => model.change({ entityType })}
      />
      <label class="search-field">
        <span>项目范围</span>
        <Picker
          label="项目范围"
          items={projectItems}
          value={query.projectId ?? ""}
          emptyLabel="所有项目"
          disabled={busy}
          onChoose={(id) => model.change({ projectId: id === "" ? null : id })}
        />
      </label>
      <Choice
        caption="状态"
        value={query.status ?? ""}
        options={[["", "全部状态"], ...Object.entries(STATUS_NAMES)]}
        disabled={busy}
        onChoose={(status) => model.change({ status: status === "" ? null : status })}
      />
      <label class="search-field">
        <input
          type="checkbox"
          checked={query.includeArchived}
          disabled={busy}
          onChange={(event) => model.change({ includeArchived: (event.currentTarget as HTMLInputElement).checked })}
        />
        包含归档项目及其任务
      </label>
    </fieldset>
  );
}

function ConditionGroups({ model, catalog }: { model: SearchModel; catalog: SearchCatalog }) {
  const { query, busy } = model.state;
  return (
    <fieldset>
      <legend>条件组：组内全部符合（AND），组间任一符合（OR，最多 3 组）</legend>
      {query.groups.map((group, at) => (
        <div class="search-group" key={at}>
          <h4>{`条件组 ${at + 1}`}</h4>
          {group.map((condition, index) => (
            <ConditionLine
              key={index}
              groupNumber={at + 1}
              conditionNumber={index + 1}
              condition={condition}
              catalog={catalog}
              disabled={busy}
              onChange={(next) => model.editGroups({ type: "setCondition", group: at, index, condition: next })}
              onRemove={() => model.editGroups({ type: "removeCondition", group: at, index })}
            />
          ))}
          <button
            type="button"
            disabled={busy || group.length >= MAX_CONDITIONS}
            onClick={() => model.editGroups({ type: "addCondition", group: at })}
          >
            添加 AND 条件
          </button>
        </div>
      ))}
      <button type="button" disabled={busy || query.groups.length >= MAX_GROUPS} onClick={() => model.editGroups({ type: "addGroup" })}>
        添加 OR 条件组
      </button>
      <p class="search-note">预计时长由你填写；“零碎处理”的 15 分钟阈值可在条件中修改。</p>
    </fieldset>
  );
}

export function SearchForm({ model, catalog }: { model: SearchModel; catalog: SearchCatalog }) {
  const { query, busy, advancedOpen } = model.state;
  const textField = useRef<HTMLInputElement>(null);
  useEffect(() => textField.current?.focus(), []);
  return (
    <form
      class="search-form"
      onSubmit={(event) => {
        event.preventDefault();
        model.submit();
      }}
    >
      <label class="search-field">
        <span>文字</span>
        <input
          ref={textField}
          type="search"
          aria-label="搜索文字"
          placeholder="搜索标题、正文、项目或记录"
          value={query.text}
          disabled={busy}
          onInput={(event) => model.change({ text: valueOf(event) })}
          onKeyDown={(event) => {
            if (event.key !== "Enter") return;
            // The form submits itself only here, so Enter that ends a composition never does.
            event.preventDefault();
            if (!event.isComposing && event.keyCode !== 229) model.submit();
          }}
        />
      </label>
      <button type="submit" disabled={busy}>
        {busy ? "查询中…" : "搜索 / 应用筛选"}
      </button>
      <details
        class="search-advanced"
        open={advancedOpen}
        onToggle={(event) => {
          const open = (event.currentTarget as HTMLDetailsElement).open;
          if (open !== advancedOpen) model.setAdvanced(open);
        }}
      >
        <summary>{filtersSet(query) ? "筛选与排序（已设置）" : "筛选与排序"}</summary>
        <ScopeGroup model={model} catalog={catalog} />
        {query.entityType === "task" && <ConditionGroups model={model} catalog={catalog} />}
        <fieldset>
          <legend>展示</legend>
          <Choice caption="排序" value={query.sort} options={Object.entries(SORT_NAMES)} disabled={busy} onChoose={(sort) => model.change({ sort })} />
          <Choice
            caption="分组"
            value={query.groupBy}
            options={Object.entries(GROUPING_NAMES)}
            disabled={busy}
            onChoose={(groupBy) => model.change({ groupBy })}
          />
        </fieldset>
      </details>
    </form>
  );
}
