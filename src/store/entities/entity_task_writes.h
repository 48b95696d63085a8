#pragma once
// The side writes of captures and tasks (clarification outputs or their undoing, labels, the
// planned date, completion), run by apply_lan_entity between the recurrence rules and the
// project context, and the small readers they decide with.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.h"
#include "store/entities/entity_payloads.h"
#include "store/store_error.h"

inline constexpr const char* kOutputsInvalid = "澄清输出格式无效";
inline constexpr const char* kOutputIdInvalid = "澄清输出标识无效";
inline constexpr const char* kOutputKindInvalid = "澄清输出类型无效";
inline constexpr const char* kOutputMissing = "澄清输出引用缺失";
inline constexpr const char* kOutputReferenceInvalid = "澄清输出引用无效";
inline constexpr const char* kTagInvalid = "标签格式无效";
inline constexpr const char* kCompletionTimeInvalid = "完成时刻无效";

// A capture's clarification or its undoing, then a task's labels, planned date and completion,
// in that order; every other kind writes nothing.
StoreResult<void> apply_capture_and_task_writes(Connection& connection, std::string_view owner_id,
                                                const Entity& entity);

// The given id unchanged; without one the id derived from the capture id and each output's `id`
// member as it stands (null for an output without one), so that every device names the same
// clarification alike.
std::string resolve_mobile_resolution(const std::optional<std::string>& given,
                                      std::string_view capture_id,
                                      const std::vector<nlohmann::json>& outputs);

// An incoming execution record in force where the task already has another one in force (two
// devices completed it before either heard of the other): the one recorded first stays in force,
// the other is revoked at its own time, on every device alike. A revoked local record gives the
// task's active completion to the incoming one; a revoked incoming one is written so in `row`.
// The revocation differs from the applied entity, so the device holding it sends it.
StoreResult<void> settle_competing_completion(Connection& connection, std::string_view owner_id,
                                              nlohmann::json& row);

// The given value (a JSON null included); without one the `completed_at` member of the data's
// `desktop` member, or none when either is missing.
const nlohmann::json* pick_desktop_completed_at(const nlohmann::json* given,
                                                const nlohmann::json& data);

// Whether a stored outputs text names other items than `given`: false without a text, true for
// a text that is not a JSON array; else the `id` texts of both lists ("" for a missing or
// non-text id) compared in order and in number.
bool stored_ids_differ(const std::optional<std::string>& stored,
                       const std::vector<nlohmann::json>& given);

// The text when it reads as a UUID in one of its four accepted forms; none otherwise.
std::optional<std::string_view> optional_uuid_text_check(std::optional<std::string_view> text);

// An owned copy of an optional text; none stays none.
std::optional<std::string> optional_text_to_owned(std::optional<std::string_view> text);
