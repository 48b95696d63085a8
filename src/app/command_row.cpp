/*
 * Carries one command call from argument text to answer. run_command_row parses the text and
 * passes the tree to the row's run function, which fills its record through decode_arguments and
 * sends a body's failure through command_failure_answer. Exceptions from that step become error
 * results, so run_command_row still reaches its cleanup.
 */
#include "app/command_row.h"

#include <cstring>
#include <exception>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "platform/wiped_text.h"
#include "store/database_handle.h"

namespace {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view message) {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += message;
    return text;
}

// Overwrites every text value of a parsed argument tree with zeros.
void wipe_json_texts(nlohmann::json& value) {
    if (value.is_string()) {
        // The reference reaches the string stored in the tree; wiping a copy would leave the
        // original intact.
        wipe_text(value.get_ref<std::string&>());
    } else if (value.is_structured()) {
        for (auto& item : value) wipe_json_texts(item);
    }
}

}  // namespace

std::string decode_arguments(const CommandRow& row, const nlohmann::json& args, void* out) {
    for (const ArgKey& k : row.keys) {
        const nlohmann::json* value = nullptr;
        if (args.is_object()) {
            const auto& object = args.get_ref<const nlohmann::json::object_t&>();
            auto it = object.find(k.key);
            if (it != object.end()) value = &it->second;
        }
        if (!value) {
            // The member keeps whatever `out` already held, so callers pass a value-initialized
            // record.
            if (k.kind->nullable) continue;
            // If `list_day` requires `date` and it is absent, the text is "invalid args `date` for
            // command `list_day`: command list_day missing required key date".
            return invalid_args(
                k.key, row.name,
                "command " + std::string(row.name) + " missing required key " + std::string(k.key));
        }
        // `member` takes an untyped pointer, so `out` must be the record these keys belong to.
        // Keys before a failing one have already been written.
        if (auto fault = k.kind->from_value(*value, payload::Mode::held, k.member(out))) {
            return invalid_args(k.key, row.name, fault->message);
        }
    }
    return {};
}

std::string command_failure_answer(const CommandRow& row, AppState& state,
                                   std::optional<std::string_view> operation_id,
                                   const CommandFailure& failure) {
    return map_command_error(state.database, row.policy, operation_id, failure);
}

const CommandRow* select_row(std::span<const CommandRow> rows, std::string_view name) {
    for (const CommandRow& row : rows) {
        // Comparing sizes first keeps memcmp within both names and stops `list` from matching
        // `list_day`.
        if (row.name.size() == name.size() &&
            std::memcmp(row.name.data(), name.data(), name.size()) == 0) {
            return &row;
        }
    }
    return nullptr;
}

CommandResult run_command_row(const CommandRow& row, std::string_view args_text, AppState& state) {
    auto args = parse_command_arguments(row.name, args_text);
    if (!args) return tl::unexpected(args.error());
    CommandResult result;
    try {
        result = row.run(row, *args, state);
    } catch (const std::exception& error) {
        result = tl::unexpected("command `" + std::string(row.name) + "` failed: " + error.what());
    } catch (...) {
        result = tl::unexpected("command `" + std::string(row.name) + "` failed");
    }
    // Must follow row.run, which still reads these strings while decoding.
    if (row.secret_arguments) wipe_json_texts(*args);
    return result;
}

BodyResult<OpenDatabase*> open_workspace(AppState& state,
                                         std::optional<std::string_view> operation_id) {
    auto open = database_handle(state.database, operation_id);
    if (!open) return answer_as_given(std::move(open.error()));
    return *open;
}
