#include "store/entities/snapshot_entities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payload/payload.h"

namespace {

// Enough entities to fill several compressed blocks, with values that do not repeat exactly.
std::vector<Entity> many_entities() {
    std::vector<Entity> entities;
    for (int n = 0; n < 6000; ++n) {
        Entity entity;
        entity.id = "e-" + std::to_string(n) + (n % 7 == 0 ? "\"\\\t" : "");
        entity.kind = n % 3 == 0 ? "project" : "task";
        entity.version = n + 1;
        entity.data = {
            {"title", "第 " + std::to_string(n * 7919) + " 项 " + std::string(n % 900, 'x')},
            {"estimate", n * 0.25},
            {"big", 18446744073709551615ull - n}};
        entity.deleted = n % 5 == 0;
        entity.created_at = "2026-01-01T00:00:00Z";
        entity.updated_at = "2026-01-02T00:00:00.123Z";
        entities.push_back(std::move(entity));
    }
    return entities;
}

TEST(SnapshotEntities, EveryEntityComesBackAsKeptInAnyOrder) {
    const std::vector<Entity> entities = many_entities();
    const SnapshotEntities kept(entities);
    ASSERT_EQ(kept.size(), entities.size());
    // Backwards, then forwards: every block is decompressed again after another one.
    for (std::size_t turn = 0; turn < 2; ++turn) {
        for (std::size_t step = 0; step < entities.size(); ++step) {
            const std::size_t index = turn == 0 ? entities.size() - 1 - step : step;
            EXPECT_EQ(kept.id(index), entities[index].id);
            auto entity = kept.at(index);
            ASSERT_TRUE(entity) << entity.error().text();
            ASSERT_EQ(payload::write_text(*entity), payload::write_text(entities[index])) << index;
        }
    }
}

}  // namespace
