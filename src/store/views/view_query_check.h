#pragma once
// The one check every view query passes before it is evaluated, stored, or taken in from sync:
// only the fields, operators and value forms listed in the .cpp exist, everything else is
// refused. Pure: it reads nothing but the query.
#include <optional>

#include "store/store_error.h"
#include "store/views/view_payloads.h"

// None for an acceptable query, else the first failure as a "USER:" sentence.
std::optional<StoreError> validate_view_query(const ViewQuery& query);
