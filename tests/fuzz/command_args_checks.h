#pragma once
// The properties the command-argument fuzz target holds the command table's argument decoding
// to, shared with the GoogleTest replay of the corpus. An input's first byte picks a row of the
// command table (index mod 65); the rest is the argument text, parsed as the channel parses it.
// Only that row's argument decoding runs: no state, no body, no database.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "payload/payload.h"

namespace fuzz_checks {

using Json = nlohmann::json;

// Every decoded argument, written as its payload text and decoded again as the same argument
// (the other keys unchanged), writes to the same bytes.
inline std::string check_arguments_round_trip(const CommandRow& row, const Json& args) {
    std::string failure;
    row.check_arguments(row, args, [&](void* decoded) {
        for (const ArgKey& k : row.keys) {
            if (!failure.empty()) return;
            const bool present = args.is_object() && args.contains(std::string(k.key));
            if (!present) continue;
            payload::JsonWriter writer;
            k.kind->write(writer, k.member(decoded));
            const std::string text = writer.take();
            auto value = parse_command_arguments(row.name, text);
            if (!value) {
                failure = "payload text of `" + std::string(k.key) + "` not JSON: " + text;
                return;
            }
            Json again = args;
            again[std::string(k.key)] = std::move(*value);
            std::string second_text;
            const std::string refused = row.check_arguments(row, again, [&](void* second) {
                payload::JsonWriter second_writer;
                k.kind->write(second_writer, k.member(second));
                second_text = second_writer.take();
            });
            if (!refused.empty()) {
                failure = "payload text refused on decoding it again: " + refused;
            } else if (second_text != text) {
                failure =
                    "payload text changed on decoding it again: " + text + " -> " + second_text;
            }
        }
    });
    return failure;
}

// The channel refuses exactly the argument texts that nest past the reader's depth budget.
inline std::string check_channel_depth(std::string_view command, std::string_view text,
                                       bool channel_accepted) {
    auto reader = payload::parse_json_text(text);
    const bool too_deep = !reader && reader.error().rfind("recursion limit exceeded", 0) == 0;
    if (too_deep && channel_accepted) {
        return "the channel accepted arguments past the depth budget of " + std::string(command);
    }
    if (!too_deep && !channel_accepted && reader) {
        auto again = parse_command_arguments(command, text);
        if (!again && again.error().find("nest") != std::string::npos) {
            return "the channel refused arguments within the depth budget: " + again.error();
        }
    }
    return {};
}

inline std::string check_command_args_input(std::string_view input) {
    if (input.empty()) return {};
    const auto rows = command_table();
    const CommandRow& row = rows[static_cast<unsigned char>(input[0]) % rows.size()];
    const std::string_view text = input.substr(1);
    auto args = parse_command_arguments(row.name, text);
    if (auto failure = check_channel_depth(row.name, text, args.has_value()); !failure.empty()) {
        return failure;
    }
    if (!args) return {};
    // The row's decoding: a decoded record ("") or the shell's wrapped error text.
    const std::string error = row.check_arguments(row, *args, nullptr);
    const std::string prefix = "invalid args `";
    const std::string suffix = "` for command `" + std::string(row.name) + "`: ";
    if (!error.empty()) {
        if (error.rfind(prefix, 0) != 0 || error.find(suffix) == std::string::npos) {
            return "decoding error not in the shell's form: " + error;
        }
        return {};
    }
    return check_arguments_round_trip(row, *args);
}

}  // namespace fuzz_checks
