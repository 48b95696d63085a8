#pragma once
// The references a batch leaves missing, found from the rows it changed: while the batch writes,
// a watch on its connection notes every row it inserts or whose referencing columns it changes,
// and every key it takes away from a table that others reference; afterwards only those rows
// and keys are looked up. Older damage in rows the batch did not touch is not the batch's and
// does not stop it, while no violation the batch adds can be balanced by one it removes.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.h"
#include "store/store_error.h"

struct ForeignKeyGraph;

// The violations found: whether there is any, and the entities whose writes made them (each
// once, in the order found; empty when none can be named).
struct MissingReferences {
    bool any = false;
    std::vector<std::string> entity_ids;
};

// Watches one connection from `start` until destroyed; at most one at a time per connection.
class BatchReferenceWatch {
  public:
    static StoreResult<std::unique_ptr<BatchReferenceWatch>> start(Connection& connection);
    ~BatchReferenceWatch();
    BatchReferenceWatch(const BatchReferenceWatch&) = delete;
    BatchReferenceWatch& operator=(const BatchReferenceWatch&) = delete;

    // The entity the writes that follow belong to (none: no entity is named for them).
    void attribute_to(const std::string* entity_id) { entity_ = entity_id; }

    // Stops or starts noting writes, for a batch written in parts: the watch listens only while
    // a part writes. Listening takes the connection's hook for this watch.
    void listen(bool on);
    // Points the entity names of the notes so far at `keep(name)`, text that outlives the
    // entities the names were taken from.
    void keep_names(const std::function<std::string_view(std::string_view)>& keep);

    // Looks up what the writes so far touched.
    StoreResult<MissingReferences> find_missing(Connection& connection);

    struct Notes;  // the notes of the row changes

  private:
    BatchReferenceWatch(sqlite3* connection, std::shared_ptr<const ForeignKeyGraph> graph);
    static void on_change(void* self, sqlite3* connection, int op, const char* database,
                          const char* table, sqlite3_int64 old_rowid, sqlite3_int64 new_rowid);
    void note(int op, const char* table, sqlite3_int64 new_rowid);

    sqlite3* connection_;
    std::shared_ptr<const ForeignKeyGraph> graph_;
    const std::string* entity_ = nullptr;
    std::unique_ptr<Notes> notes_;
};
