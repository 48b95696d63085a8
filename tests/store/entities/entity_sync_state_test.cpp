/*
 * Checks the readers of the synchronization state: the counts of waiting and blocked entities, the
 * cursor, the last success and the generation. The tests write the pending rows and the single
 * state row with SQL and compare the counts as compact JSON text. A value not yet set is a
 * successful read without a value, while a missing state row is an error.
 */
#include "store/entities/entity_sync_state.h"

#include <gtest/gtest.h>

#include "store/json_values.h"
#include "store/planning/planning_fixture.h"

namespace {

class EntitySyncState : public planning_test::WorkspaceFixture {
  protected:
    void pending(const std::string& id, int blocked) {
        sql("INSERT INTO lan_entity_pending(operation_id,payload,blocked) VALUES('" + id +
            "','{}'," + std::to_string(blocked) + ")");
    }
    // Folds success and failure into one string, so the tests can compare both the same way.
    std::string counts() {
        auto read = read_lan_sync_counts(db_);
        return read ? compact_json(*read) : "fails: " + read.error().text();
    }
};

TEST_F(EntitySyncState, AFreshWorkspaceHasNothingPendingAndNoGeneration) {
    EXPECT_EQ(counts(), R"({"conflicts":0,"entityConflicts":0,"entityCursor":0,)"
                        R"("entityPending":0,"lastSuccess":null,"pending":0})");
    auto generation = read_entity_generation(db_);
    ASSERT_TRUE(generation.has_value()) << generation.error().text();
    // Two levels: the outer result says the read worked, the inner optional that no generation is
    // stored yet.
    EXPECT_FALSE(generation->has_value());
}

TEST_F(EntitySyncState, CountsWaitingAndBlockedRowsUnderBothNames) {
    pending("a", 0);
    pending("b", 0);
    pending("c", 1);
    // A stored time comes back as it was written, not reformatted.
    sql("UPDATE lan_entity_state SET cursor=-3,last_success='2026-01-05T08:00:00.5Z',"
        "generation='g' WHERE singleton=1");
    // The two rows with blocked 0 count as pending and the one with blocked 1 as a conflict. The
    // negative cursor is passed through unchanged.
    EXPECT_EQ(counts(), R"({"conflicts":1,"entityConflicts":1,"entityCursor":-3,)"
                        R"("entityPending":2,"lastSuccess":"2026-01-05T08:00:00.5Z","pending":2})");
    EXPECT_EQ(read_entity_cursor(db_).value(), -3);
    EXPECT_EQ(read_entity_generation(db_).value(), "g");
}

TEST_F(EntitySyncState, AMissingStateRowFailsEveryRead) {
    // An empty pending table counts as zero, but there is no default for the state row.
    sql("DELETE FROM lan_entity_state");
    const std::string no_row(no_rows_text);
    EXPECT_EQ(counts(), "fails: " + no_row);
    EXPECT_EQ(read_entity_cursor(db_).error().text(), no_row);
    EXPECT_EQ(read_entity_generation(db_).error().text(), no_row);
}

}  // namespace
