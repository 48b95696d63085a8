#pragma once
// The side writes of one incoming entity: the rows its data implies beyond its own native row
// (a record's weekly review and links, a recurrence's rules, a project's context, a habit's
// schedule versions, a check-in, a day plan with its plan items).
//
// Runs on the connection of the caller's open batch transaction, after the native rows are in
// place and with the schema's triggers taken out; the statements run one after another. It never
// reads the clock: every time stamp it writes is the entity's own. Derived row ids follow from the
// entity's content, so applying the same entity again reaches the same rows. The first failure
// ends the call with its text; nothing is undone here, the caller abandons the transaction.
#include <nlohmann/json.hpp>
#include <string_view>

#include "store/database.h"
#include "store/entities/entity_payloads.h"
#include "store/store_error.h"

inline constexpr const char* kLinkTypeInvalid = "记录关联类型无效";
inline constexpr const char* kLinkTargetMissing = "记录关联缺少目标";
inline constexpr const char* kRepeatIntervalOutOfRange = "重复间隔超出范围";
inline constexpr const char* kRuleZoneInvalid = "重复规则时区无效";
inline constexpr const char* kHabitFrequencyUnmapped =
    "此习惯频率尚不能映射到桌面日历，原批次已保留";
inline constexpr const char* kCheckWithoutSchedule = "打卡缺少生效习惯规则";
inline constexpr const char* kPlanDateInvalid = "安排日期无效";
inline constexpr const char* kPlanTaskIdInvalid = "安排任务标识无效";

// The side writes of `entity`, by kind, in the fixed order: weekly review, record links,
// recurrence rules, the capture and task writes, project context, habit schedules, check-in,
// day plan. Kinds without side tables write nothing and succeed.
StoreResult<void> apply_lan_entity(Connection& connection, std::string_view owner_id,
                                   const Entity& entity);

// Entity weekdays (Sunday 0) as stored weekdays (Sunday 7): 0 becomes 7, any other integer of
// the signed 64-bit range stays, every other item (a float, 2^63 or more, a non-number) becomes
// 1. One item per item, in order; a value that is not an array gives [].
nlohmann::json weekday_numbers_sunday7(const nlohmann::json& items);
