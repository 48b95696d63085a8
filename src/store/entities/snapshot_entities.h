#pragma once
// The entities of a recovery snapshot held as their compact texts, compressed a block at a time,
// and decoded again a few at a time: parsed, an entity takes several times its text, and a
// large snapshot is never needed parsed all at once. The ids stay plain, for lookups.
//
// Reading decompresses a block into a buffer kept for the next read, so one object is read from
// one thread at a time; reading in ascending positions decompresses each block once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/entities/entity_payloads.h"
#include "store/store_error.h"

class SnapshotEntities {
  public:
    SnapshotEntities() = default;
    explicit SnapshotEntities(const std::vector<Entity>& entities);

    // Keeps the entity's text after those already held.
    void append(const Entity& entity);

    std::size_t size() const { return spans_.size(); }
    bool empty() const { return spans_.empty(); }
    // The id of the entity at `index`, without decoding it.
    std::string_view id(std::size_t index) const;
    // The entity at `index`, decoded from its text.
    StoreResult<Entity> at(std::size_t index) const;

  private:
    // Where one entity's text stands in its block, and its id in the id store.
    struct Span {
        std::uint32_t block;
        std::uint32_t offset;
        std::uint32_t size;
        std::uint32_t id_chunk;
        std::uint32_t id_offset;
        std::uint32_t id_size;
    };
    // Texts of whole entities; every block but the last is compressed once it is full.
    struct Block {
        std::string bytes;
        std::size_t plain_size = 0;
        bool compressed = false;
    };
    void seal_last_block();
    StoreResult<std::string_view> plain_block(std::uint32_t block) const;

    std::vector<Block> blocks_;
    std::vector<std::string> ids_;  // filled to their reserved room, so that none moves
    std::vector<Span> spans_;
    mutable std::string plain_;  // the last block decompressed
    mutable std::uint32_t plain_of_ = UINT32_MAX;
};
