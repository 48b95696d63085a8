#pragma once
// A JSON text that is known to be valid and valid UTF-8 (written by our own writer from a row,
// say) and is written into an answer as it stands, so large lists of rows skip a parse and a
// rewrite.
#include <string>
#include <vector>

#include "payload/record.h"

namespace payload {

struct JsonText {
    std::string text = "null";
};

// The length of the texts written one after another with a separator each.
std::size_t text_size(const std::vector<JsonText>& texts);

namespace detail {
Fault json_text_from_value(const Json& v, Mode, void* out);
Fault json_text_from_text(TextReader& r, void* out);
void json_text_write(JsonWriter& w, const void* in);
Json json_text_to_value(const void* in);
}  // namespace detail

template <>
struct Kind<JsonText> {
    static constexpr KindOps ops{detail::json_text_from_value,
                                 detail::json_text_from_text,
                                 detail::json_text_write,
                                 detail::json_text_to_value,
                                 false,
                                 detail::never<JsonText>,
                                 detail::never<JsonText>,
                                 detail::simple_shape<Shape::json>};
};

}  // namespace payload
