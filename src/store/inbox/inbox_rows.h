#pragma once
// The task rows of the inbox, read by column name.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "store/row_records.h"

// A task of the inbox.
struct InboxTaskRow {
    bool important = false;
    std::string task_id;
    std::string title;
    std::int64_t version = 0;
    std::string created_at;
};

template <>
struct RecordFields<InboxTaskRow> {
    static constexpr auto fields =
        std::tuple{record_field("important", &InboxTaskRow::important),
                   record_field("task_id", &InboxTaskRow::task_id),
                   record_field("title", &InboxTaskRow::title),
                   record_field("version", &InboxTaskRow::version),
                   record_field("created_at", &InboxTaskRow::created_at)};
};
