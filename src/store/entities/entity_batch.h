#pragma once
// Applying a batch of incoming entities as one unit: the native row each stands for, replaced
// whole by primary key, its side writes, its mirror row and its kept local copy, then checks that
// the batch left no missing reference, no invalid parent link and no parent cycle.
//
// Runs on the connection of the caller's open transaction and never commits or rolls back: the
// caller commits after success and rolls back after any failure, so a batch lands whole or not at
// all. Foreign keys are deferred for the rest of the transaction; the connection's triggers are
// switched off while the batch writes and back on when it returns, the schema left unchanged.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <vector>

#include "store/database.h"
#include "store/entities/entity_mirror.h"
#include "store/entities/entity_payloads.h"
#include "store/entities/native_row_convert.h"

inline constexpr const char* kBatchMissingReference = "同步批次存在缺失引用，已保留本机内容";
inline constexpr const char* kBatchInvalidParent = "同步批次存在无效父子关系";
inline constexpr const char* kBatchParentCycle = "同步批次存在父子循环关系";

// Why a batch failed, and the ids of the entities that failure belongs to (empty when none can
// be named), so that a caller can set those aside and try the rest.
struct BatchFailure {
    std::string text;
    std::vector<std::string> entity_ids;
};
using BatchResult = tl::expected<void, BatchFailure>;

// The native rows a batch of tasks converted, by entity, kept so that applying the same entities
// again later in the transaction takes them instead of converting anew (see
// convert_native_row_again). Only that application and the writing of kept local forms may come
// between the two.
struct ConvertedRows {
    std::map<const Entity*, NativeRow> rows;
};

class BatchReferenceWatch;

// The checks of what a batch wrote (missing references, invalid parent links, parent cycles),
// kept for one batch written in parts and run once the last part is in: a reference or a parent
// may come in a later part than the row that names it.
class DeferredBatchChecks {
  public:
    static StoreResult<DeferredBatchChecks> start(Connection& connection);
    DeferredBatchChecks(DeferredBatchChecks&&) noexcept;
    DeferredBatchChecks& operator=(DeferredBatchChecks&&) noexcept;
    ~DeferredBatchChecks();

    // Points the entity names kept so far at `keep(name)`, text that outlives the entities of
    // the parts written so far.
    void keep_names(const std::function<std::string_view(std::string_view)>& keep);
    // The checks a whole batch runs after its writes, over every part written.
    BatchResult run(Connection& connection, std::string_view owner_id);

    // For the batch writer: the watch over every part, and the tasks each part wrote.
    BatchReferenceWatch& watch() { return *watch_; }
    void add_task_ids(const nlohmann::json& ids);

  private:
    explicit DeferredBatchChecks(std::unique_ptr<BatchReferenceWatch> watch);
    std::unique_ptr<BatchReferenceWatch> watch_;
    // The ids of the tasks the parts wrote, as JSON array texts of about 1 MiB at most, each
    // without its closing bracket.
    std::vector<std::string> task_ids_;
};

// Writes `entities` in order: every entity checked before any statement runs; the identity of
// `desktop_row` entities; every conversion; every delete; every insert; then side writes, mirror
// row and kept copy of each entity in kind order; then the checks of what the batch wrote.
// `mirrored` names entities whose mirror row and kept copy already hold exactly their entity of
// this batch, written earlier in the caller's transaction: only their side writes run.
BatchResult apply_lan_batch(Connection& connection, const std::vector<Entity>& entities,
                            std::string_view owner_id, const std::set<std::string>& mirrored = {});
// The same for entities held elsewhere; one entity may stand at several places. With
// `converted`, the rows it holds for entities of the batch are taken from it, and after success it
// holds the rows of this batch when the batch is one of tasks under distinct ids. With
// `deferred`, the entities are one part of a larger batch: the checks of what it wrote are left
// to `deferred`. With `texts`, the mirror rows and kept copies of the entities they hold take
// their data texts from them.
BatchResult apply_lan_batch(Connection& connection, const std::vector<const Entity*>& entities,
                            std::string_view owner_id, const std::set<std::string>& mirrored = {},
                            ConvertedRows* converted = nullptr,
                            DeferredBatchChecks* deferred = nullptr,
                            const EntityDataTexts* texts = nullptr);

// Stable order of application: habits first, habit checks last, every other kind in between.
void sort_entities_for_apply(std::vector<const Entity*>& entities);

// Whether two entities name the same natural record: the one settings record, or the check of
// one habit on one date. Ids are never compared.
bool same_entity_key(const Entity& a, const Entity& b);
