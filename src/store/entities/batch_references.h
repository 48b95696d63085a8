#pragma once
// The references a batch leaves missing, found from the rows it changed: while the batch writes,
// a watch on its connection notes every row it inserts or whose referencing columns it changes,
// and every key it takes away from a table that others reference; afterwards only those rows
// and keys are looked up. Older damage in rows the batch did not touch is not the batch's and
// does not stop it, while no violation the batch adds can be balanced by one it removes.
#include <map>
#include <memory>
#include <string>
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

    // Looks up what the writes so far touched.
    StoreResult<MissingReferences> find_missing(Connection& connection);

    struct Watched;  // the notes of one row change

  private:
    BatchReferenceWatch(sqlite3* connection, std::shared_ptr<const ForeignKeyGraph> graph);
    static void on_change(void* self, sqlite3* connection, int op, const char* database,
                          const char* table, sqlite3_int64 old_rowid, sqlite3_int64 new_rowid);
    void note(int op, const char* table, sqlite3_int64 new_rowid);

    sqlite3* connection_;
    std::shared_ptr<const ForeignKeyGraph> graph_;
    const std::string* entity_ = nullptr;
    std::vector<Watched> notes_;
};
