#pragma once
// The "label" action of `productivity_command`: creates a label or renames it. A rename keeps
// the label's id, so every task that carries it shows the new name.
#include <string_view>

#include "store/productivity/productivity_payloads.h"
#include "store/store_error.h"

class Connection;

StoreResult<void> save_label(Connection& connection, std::string_view owner_id,
                             const ProductivityLabel& label);
