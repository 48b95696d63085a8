#pragma once
// Checks shared by the actions of `productivity_command`, run inside the operation's
// transaction on its connection.
#include <cstddef>
#include <string_view>
#include <vector>

#include "payload/record.h"
#include "store/store_error.h"

class Connection;

// "USER:内容超出长度限制" when `text` has more than `limit` characters (not bytes).
StoreResult<void> check_char_limit(std::string_view text, std::size_t limit);

// A live task of the owner, else "USER:任务不存在".
StoreResult<void> require_task(Connection& connection, std::string_view owner_id,
                               std::string_view task_id);

// A live project of the owner, else "USER:项目不存在".
StoreResult<void> require_project(Connection& connection, std::string_view owner_id,
                                  std::string_view project_id);

// The client's [id, version] pairs of every live task of the owner, in any order, against the
// live tasks as stored: the same length and the same pairs, else
// "STATE_CONFLICT:任务已改变，请重新预览".
StoreResult<void> check_task_list_versions(Connection& connection, std::string_view owner_id,
                                           const std::vector<payload::VersionPair>& expected);
