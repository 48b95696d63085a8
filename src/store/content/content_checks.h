#pragma once
// The checks the content actions share: object ids, record fields, the target project and the
// link set of one record. Each fails with a "USER:" sentence the user can act on.
#include <span>
#include <string_view>

#include "store/content/content_payloads.h"
#include "store/store_error.h"

class Connection;

// A UUID in one of the accepted forms (plain, hyphenated, in braces, as a URN), else
// "USER:无效的对象标识".
StoreResult<void> parse_object_id(std::string_view text);

// In order: the title at most 500 characters, the body at most 100000, not both blank, then a
// known record type.
StoreResult<void> validate_content_record(std::string_view title, std::string_view body,
                                          std::string_view record_type);

// `project_id` names a live project of the owner.
StoreResult<void> check_workspace_project(Connection& connection, std::string_view owner_id,
                                          std::string_view project_id);

// Checks every link first (at most 100, each a live task or project of the owner), then replaces
// the record's whole link set; a link listed twice is stored once.
StoreResult<void> replace_record_links(Connection& connection, std::string_view owner_id,
                                       std::string_view record_id, std::span<const Link> links);
