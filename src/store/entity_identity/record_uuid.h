#pragma once
// Name-based record ids: every peer derives the same id for the same natural record.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// The text hashed for a record id: "tavrin:" + prefix + ":" + the compact JSON text of `value`
// (object members in byte order of their names, non-ASCII as raw UTF-8).
std::string record_name_text(std::string_view prefix, const nlohmann::json& value);

// The version-5 UUID in the URL name space of `record_name_text(prefix, value)`, in lower-case
// hyphenated form.
std::string derive_record_uuid(std::string_view prefix, const nlohmann::json& value);
