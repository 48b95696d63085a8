// The search page "搜索与筛选": offline search of the local workspace by text, scope, condition
// groups and the built-in smart views. It only reads; its state comes from `useSearchScreen`.
import { SearchForm } from "./SearchForm";
import { FullTextDialog, SearchResults } from "./SearchResults";
import { useSearchScreen } from "./useSearchScreen";
import "./search.css";

export function SearchScreen() {
  const model = useSearchScreen();
  const { catalog, result, busy, error, detail } = model.state;
  return (
    <section class="search-screen" aria-label="搜索与筛选">
      <p class="search-note">本机离线搜索。回收站内容不参与结果。</p>
      {error !== null && <p role="alert">{error}</p>}
      {catalog === null ? (
        <p>
          正在加载搜索…{" "}
          <button type="button" onClick={model.reloadCatalog}>
            重新加载
          </button>
        </p>
      ) : (
        <>
          <div class="search-shortcuts">
            <button type="button" disabled={busy} onClick={model.newSearch}>
              新搜索
            </button>
            {catalog.presets.map((preset) => (
              <button key={preset.name} type="button" disabled={busy} onClick={() => model.loadPreset(preset.query)}>
                {preset.name}
              </button>
            ))}
          </div>
          <SearchForm model={model} catalog={catalog} />
        </>
      )}
      <div class="search-results" aria-live="polite">
        {result === null ? (
          <p>输入文字或选择预设后查询；尚未执行搜索。</p>
        ) : (
          <SearchResults result={result} showDetail={model.showDetail} />
        )}
      </div>
      {detail !== null && <FullTextDialog row={detail} onClose={() => model.showDetail(null)} />}
    </section>
  );
}
