#include "payload/payload.h"

namespace payload {

Decoded<Json> parse_json_text(std::string_view text) {
    Json out;
    if (auto f = read_json_text(text, out)) return tl::unexpected(fault_text(*f, text));
    return out;
}

}  // namespace payload
