#pragma once
// The "section" action of `productivity_command`: creates, renames, re-ranks or deletes a
// section of one project.
#include <string_view>

#include "store/productivity/productivity_payloads.h"
#include "store/store_error.h"

class Connection;

// `occurred_at` marks a deleted section that trashed tasks still name.
StoreResult<void> save_section(Connection& connection, std::string_view owner_id,
                               std::string_view occurred_at, const ProductivitySection& section);
