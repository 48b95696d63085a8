#pragma once
// The "day" action of `productivity_command`: saves the note of one calendar day (its hoped-for
// outcome, its closing remark and its focus tasks).
#include <string_view>

#include "store/productivity/productivity_payloads.h"
#include "store/store_error.h"

class Connection;

StoreResult<void> save_day_note(Connection& connection, std::string_view owner_id,
                                const ProductivityDay& day);
