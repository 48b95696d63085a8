#include "payload/payload.h"

namespace payload {

Decoded<Json> parse_json_text(std::string_view text) {
    Json out;
    if (auto f = read_json_text(text, out)) return tl::unexpected(fault_text(*f, text));
    return out;
}

Decoded<Json> parse_argument_text(std::string_view text) { return parse_json_text(text); }

}  // namespace payload
