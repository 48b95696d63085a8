#include "payload/json_text.h"

#include "payload/json_writer.h"
#include "payload/text_reader.h"

namespace payload {

std::size_t text_size(const std::vector<JsonText>& texts) {
    std::size_t size = 0;
    for (const JsonText& text : texts) size += text.text.size() + 1;
    return size;
}

namespace detail {

Fault json_text_from_value(const Json& v, Mode, void* out) {
    static_cast<JsonText*>(out)->text = write_json(v);
    return nullptr;
}

Fault json_text_from_text(TextReader& r, void* out) {
    Json value;
    if (auto f = r.parse_value(value)) return f;
    static_cast<JsonText*>(out)->text = write_json(value);
    return nullptr;
}

void json_text_write(JsonWriter& w, const void* in) {
    w.raw(static_cast<const JsonText*>(in)->text);
}

Json json_text_to_value(const void* in) {
    Json value = Json::parse(static_cast<const JsonText*>(in)->text, nullptr, false);
    return value.is_discarded() ? Json() : value;
}

}  // namespace detail
}  // namespace payload
