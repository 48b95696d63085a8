#pragma once
// The argument records of the commands that do not take one payload record under "command"
// (those take `CommandArg<T>`, see app/command_row.h). The keys of each are declared in its rows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "accounts/account_payloads.h"
#include "ai_gateway/ai_gateway_payloads.h"
#include "store/entities/entity_payloads.h"
#include "store/recurrence/recurrence_payloads.h"
#include "store/views/view_payloads.h"

struct ColorArgs {
    std::string color;
};
struct NameArgs {
    std::string name;
};
struct DateArgs {
    std::string date;
};
struct ProjectIdArgs {
    std::string project_id;
};
struct TaskIdArgs {
    std::string task_id;
};
struct OperationIdArgs {
    std::string operation_id;
};
struct UrlArgs {
    std::string url;
};
struct TimeZoneArgs {
    std::optional<std::string> time_zone;
};
struct RecurrenceActionArgs {
    RecurrenceAction action;
};
struct ViewQueryArgs {
    ViewQuery query;
};
struct AiRequestArgs {
    AiRequest request;
};
struct LoginArgs {
    Login login;
};
struct PasswordChangeArgs {
    PasswordChange change;
};
struct AiUndoArgs {
    std::string operation_id;
    std::string apply_operation_id;
};
struct LanSyncResolveArgs {
    std::string operation_id;
    std::string id;
    std::int64_t remote_version = 0;
    std::string local_text;
    bool keep_copy = false;
};
struct LanCaptureEditArgs {
    std::string operation_id;
    std::string id;
    std::int64_t expected_version = 0;
    std::string raw_text;
};
struct LanEntityResolveArgs {
    std::string operation_id;
    std::string resolution_id;
    std::string decision;
    std::string token;
    std::optional<std::vector<Entity>> merged;
};
struct LanEntityEditArgs {
    std::string operation_id;
    Entity entity;
    std::optional<Entity> expected;
};
