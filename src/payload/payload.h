#pragma once
// Reading and writing the declared records (see payload/record.h for declaring one).
//   decode_value<T>: from an argument or held value (keys in ascending byte order);
//   decode_text<T>: from JSON text (text order, duplicates refused, " at line L column C");
//   write_text<T>: compact text, keys in declaration order (the one writer of payload texts);
//   to_value<T>: a value tree, whose text lists keys in ascending byte order.
#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "payload/decode_error.h"
#include "payload/json_value.h"
#include "payload/json_writer.h"
#include "payload/record.h"
#include "payload/text_reader.h"

namespace payload {

template <class T>
using Decoded = tl::expected<T, std::string>;

template <class T>
Decoded<T> decode_value(const Json& value, Mode mode = Mode::held) {
    T out{};
    if (auto f = Kind<T>::ops.from_value(value, mode, &out)) {
        return tl::unexpected(std::move(f->message));
    }
    return out;
}

template <class T>
Decoded<T> decode_text(std::string_view text) {
    T out{};
    TextReader reader(text);
    Fault f = Kind<T>::ops.from_text(reader, &out);
    if (!f) f = reader.end();
    if (f) return tl::unexpected(fault_text(*f, text));
    return out;
}

// A record that can tell about how long its text will be (`text_size_hint()`) has the buffer
// reserved once, so a large answer is not copied and faulted in again at each doubling.
template <class T>
std::string write_text(const T& record) {
    JsonWriter w;
    if constexpr (requires { record.text_size_hint(); }) w.text().reserve(record.text_size_hint());
    Kind<T>::ops.write(w, &record);
    return w.take();
}

template <class T>
Json to_value(const T& record) {
    return Kind<T>::ops.to_value(&record);
}

// One JSON value from text (the last of repeated keys stands); only blanks may follow.
Decoded<Json> parse_json_text(std::string_view text);

}  // namespace payload
