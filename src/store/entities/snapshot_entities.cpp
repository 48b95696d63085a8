/*
 * Packs entities as text into blocks of about 1 MiB and finds them again by position. An append
 * adds the text, the id and a span locating both; when the text does not fit, the last block is
 * sealed and a new one opened. Spans count offsets in uncompressed text, so reads go through
 * plain_block, which hands out a block's own bytes or decompresses them into one shared buffer.
 */
#include "store/entities/snapshot_entities.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>

#include "payload/payload.h"

namespace {

// A target rather than a hard limit: a longer text gets a block of its own size.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kIdChunkBytes = std::size_t{1} << 18;
// Fast settings: the texts of one snapshot repeat their member names and much of their values,
// which even the quickest levels find.
constexpr int kQuality = 2;
constexpr int kWindowBits = 22;

constexpr const char* kSnapshotTextLost = "恢复快照暂存内容无法读取";

std::uint32_t narrow(std::size_t value) { return static_cast<std::uint32_t>(value); }

}  // namespace

SnapshotEntities::SnapshotEntities(const std::vector<Entity>& entities) {
    for (const Entity& entity : entities) append(entity);
}

void SnapshotEntities::append(const Entity& entity) {
    const std::string text = payload::write_text(entity);
    // A block holding 1,000,000 bytes still takes a text of 48,576 bytes, but 48,577 opens a new
    // block.
    if (blocks_.empty() || blocks_.back().bytes.size() + text.size() > kBlockBytes) {
        seal_last_block();
        blocks_.emplace_back().bytes.reserve(std::max(kBlockBytes, text.size()));
    }
    // A chunk is never filled past its capacity, so its characters stay in place and views
    // returned by id() survive later appends.
    if (ids_.empty() || ids_.back().capacity() - ids_.back().size() < entity.id.size())
        ids_.emplace_back().reserve(std::max(kIdChunkBytes, entity.id.size()));
    Block& block = blocks_.back();
    std::string& ids = ids_.back();
    // The offsets are the sizes before the text and id are added, so the span must be recorded
    // first.
    spans_.push_back({narrow(blocks_.size() - 1), narrow(block.bytes.size()), narrow(text.size()),
                      narrow(ids_.size() - 1), narrow(ids.size()), narrow(entity.id.size())});
    block.bytes += text;
    // Sealing replaces the bytes with packed ones, after which only this field knows the length to
    // decompress to.
    block.plain_size = block.bytes.size();
    ids += entity.id;
}

// Compresses the last block; one that would not shrink stays as it is.
void SnapshotEntities::seal_last_block() {
    if (blocks_.empty()) return;
    Block& block = blocks_.back();
    std::string packed(BrotliEncoderMaxCompressedSize(block.bytes.size()), '\0');
    std::size_t packed_size = packed.size();
    if (packed_size == 0 ||
        !BrotliEncoderCompress(kQuality, kWindowBits, BROTLI_MODE_TEXT, block.bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(block.bytes.data()),
                               &packed_size, reinterpret_cast<std::uint8_t*>(packed.data())) ||
        packed_size >= block.bytes.size()) {
        block.bytes.shrink_to_fit();
        return;
    }
    packed.resize(packed_size);
    packed.shrink_to_fit();
    block.bytes = std::move(packed);
    block.compressed = true;
}

// The view points into the block or the shared buffer, so use it before the next read or append.
StoreResult<std::string_view> SnapshotEntities::plain_block(std::uint32_t index) const {
    const Block& block = blocks_[index];
    if (!block.compressed) return std::string_view(block.bytes);
    if (plain_of_ != index) {
        plain_.resize(block.plain_size);
        std::size_t plain_size = plain_.size();
        if (BrotliDecoderDecompress(block.bytes.size(),
                                    reinterpret_cast<const std::uint8_t*>(block.bytes.data()),
                                    &plain_size, reinterpret_cast<std::uint8_t*>(plain_.data())) !=
                BROTLI_DECODER_RESULT_SUCCESS ||
            plain_size != block.plain_size) {
            // The buffer may be partly overwritten; forgetting its index keeps a later read from
            // taking it for the block it held before.
            plain_of_ = UINT32_MAX;
            return store_failure(kSnapshotTextLost);
        }
        plain_of_ = index;
    }
    return std::string_view(plain_);
}

std::string_view SnapshotEntities::id(std::size_t index) const {
    const Span& span = spans_[index];
    return std::string_view(ids_[span.id_chunk]).substr(span.id_offset, span.id_size);
}

StoreResult<Entity> SnapshotEntities::at(std::size_t index) const {
    const Span& span = spans_[index];
    const std::string_view block = TRY(plain_block(span.block));
    auto entity = payload::decode_text<Entity>(block.substr(span.offset, span.size));
    if (!entity) return store_failure(std::move(entity.error()));
    return std::move(*entity);
}
