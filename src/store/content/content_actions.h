#pragma once
// The content actions, each over the caller's connection inside the command's transaction. Each
// answers the id of the object its journal row names.
#include <string>
#include <string_view>

#include "store/content/content_payloads.h"
#include "store/store_error.h"

class Connection;

// The facts every action reads from its envelope.
struct ContentFrame {
    std::string_view owner_id;
    std::string_view operation_id;
    std::string_view occurred_at;
};

StoreResult<std::string> apply_capture(Connection& connection, const ContentFrame& frame,
                                       const ContentCapture& capture);
StoreResult<std::string> apply_resolve(Connection& connection, const ContentFrame& frame,
                                       const ContentResolve& resolve);
StoreResult<std::string> apply_undo(Connection& connection, const ContentFrame& frame,
                                    const ContentUndo& undo);
StoreResult<std::string> apply_context(Connection& connection, const ContentFrame& frame,
                                       const ContentContext& context);
StoreResult<std::string> apply_record(Connection& connection, const ContentFrame& frame,
                                      const ContentRecord& record);
