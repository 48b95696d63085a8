#include "payload/record.h"

#include <limits>

#include "payload/json_writer.h"
#include "payload/text_reader.h"

namespace payload {

namespace {

int find_field(const RecordDesc& d, std::string_view key) {
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
        const std::string_view k = d.fields[i].key;
        if (k.size() == key.size() && k == key) return static_cast<int>(i);
    }
    return -1;
}

using Seen = std::uint64_t;
bool was_seen(Seen seen, int i) { return (seen >> i) & 1u; }

std::string too_few(const RecordDesc& d) {
    return d.expecting + " with " + elements(d.fields.size());
}

// After the last entry: the first field not met that has neither a default nor "no value".
Fault settle_missing(const RecordDesc& d, Seen seen) {
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
        const FieldDesc& f = d.fields[i];
        if (!was_seen(seen, static_cast<int>(i)) && !f.defaulted && !f.kind->nullable) {
            return missing_field(f.key);
        }
    }
    return nullptr;
}

std::string_view key_of(const std::pair<const std::string, Json>& e) { return e.first; }
const Json& value_of(const std::pair<const std::string, Json>& e) { return e.second; }
std::string_view key_of(const std::pair<std::string_view, const Json*>& e) { return e.first; }
const Json& value_of(const std::pair<std::string_view, const Json*>& e) { return *e.second; }

// Reads one known entry: a key met again fails, else the value is read by its kind.
Fault read_entry(const RecordDesc& d, int i, std::string_view key, const Json& value, Mode mode,
                 Seen& seen, void* out) {
    if (was_seen(seen, i)) return duplicate_field(key);
    seen |= Seen{1} << i;
    const FieldDesc& f = d.fields[static_cast<std::size_t>(i)];
    return f.kind->from_value(value, mode, f.member(out));
}

template <class Range>
Fault object_form(const RecordDesc& d, const Range& entries, Mode mode, void* out) {
    Seen seen = 0;
    for (const auto& e : entries) {
        const std::string_view key = key_of(e);
        const int i = find_field(d, key);
        if (i < 0) {
            if (d.open) continue;
            return unknown_field(key, d.keys);
        }
        if (auto f = read_entry(d, i, key, value_of(e), mode, seen, out)) return f;
    }
    return settle_missing(d, seen);
}

Fault tagged_from_entries(const TaggedDesc& td, const Entries& entries, Mode mode, void* out);

// The record's own keys are read at once; every other entry is set aside for its action.
template <class Range>
Fault flattened_form(const RecordDesc& d, const Range& entries, Mode mode, void* out) {
    Seen seen = 0;
    Entries rest;
    for (const auto& e : entries) {
        const std::string_view key = key_of(e);
        const int i = find_field(d, key);
        if (i < 0) {
            rest.emplace_back(key, &value_of(e));
            continue;
        }
        if (auto f = read_entry(d, i, key, value_of(e), mode, seen, out)) return f;
    }
    if (auto f = settle_missing(d, seen)) return f;
    return tagged_from_entries(*d.flattened, rest, Mode::buffered, d.flattened_member(out));
}

Fault array_form(const RecordDesc& d, const Json* elems, std::size_t length, Mode mode, void* out) {
    const std::size_t n = d.fields.size();
    for (std::size_t i = 0; i < n; ++i) {
        const FieldDesc& f = d.fields[i];
        if (i < length) {
            if (auto x = f.kind->from_value(elems[i], mode, f.member(out))) return x;
        } else if (!f.defaulted) {
            return invalid_length(i, too_few(d));
        }
    }
    if (length > n) {
        if (mode == Mode::buffered) return invalid_length(length, elements(n) + " in sequence");
        return invalid_length(length, "fewer elements in array");
    }
    return nullptr;
}

// The variant named by a tag value: a tag text, or in a buffered body also its position.
Fault variant_from_value(const TaggedDesc& td, const Json& tag, Mode mode, std::size_t& index) {
    if (tag.is_string()) {
        const auto& s = tag.get_ref<const std::string&>();
        for (std::size_t i = 0; i < td.tags.size(); ++i) {
            if (td.tags[i] == s) {
                index = i;
                return nullptr;
            }
        }
        return unknown_variant(s, td.tags);
    }
    const bool non_negative =
        tag.is_number_unsigned() || (tag.is_number_integer() && tag.get<std::int64_t>() >= 0);
    if (mode == Mode::buffered && non_negative) {
        const std::uint64_t i = tag.get<std::uint64_t>();
        if (i < td.tags.size()) {
            index = static_cast<std::size_t>(i);
            return nullptr;
        }
        return invalid_value(describe_unsigned(i),
                             "variant index 0 <= i < " + std::to_string(td.tags.size()));
    }
    return invalid_type(describe_value(tag), "variant identifier");
}

Fault variant_from_text(const TaggedDesc& td, TextReader& r, std::size_t& index) {
    const int c = r.peek_ws();
    if (c < 0) return r.peek_error(SyntaxCode::eof_value);
    if (c != '"') return r.peek_invalid_type("variant identifier");
    r.eat();
    std::string tag;
    if (auto f = r.parse_string(tag)) return f;
    for (std::size_t i = 0; i < td.tags.size(); ++i) {
        if (td.tags[i] == tag) {
            index = i;
            return nullptr;
        }
    }
    return r.fix(unknown_variant(tag, td.tags));
}

Fault body_from_entries(const TaggedDesc& td, std::size_t index, const Entries& body, void* out) {
    const VariantDesc& v = td.variants[index];
    return object_form(v.body(), body, Mode::buffered, v.emplace(out));
}

Fault tagged_from_entries(const TaggedDesc& td, const Entries& entries, Mode mode, void* out) {
    const Json* tag = nullptr;
    Entries body;
    body.reserve(entries.size());
    for (const auto& e : entries) {
        if (e.first == td.tag_key) {
            if (tag) return duplicate_field(td.tag_key);
            tag = e.second;
        } else {
            body.push_back(e);
        }
    }
    if (!tag) return missing_field(td.tag_key);
    std::size_t index = 0;
    if (auto f = variant_from_value(td, *tag, mode, index)) return f;
    return body_from_entries(td, index, body, out);
}

Fault object_form_text(const RecordDesc& d, TextReader& r, void* out) {
    Seen seen = 0;
    bool first = true;
    std::string key;
    Fault failure;
    for (;;) {
        bool has = false;
        if (auto f = r.next_key(first, has, key)) return f;
        if (!has) break;
        const int i = find_field(d, key);
        if (i < 0) {
            if (!d.open) {
                failure = unknown_field(key, d.keys);
                break;
            }
            if (auto f = r.colon()) return f;
            if (auto f = r.skip_value()) return f;
            continue;
        }
        if (was_seen(seen, i)) {
            failure = duplicate_field(key);
            break;
        }
        seen |= Seen{1} << i;
        if (auto f = r.colon()) return f;
        const FieldDesc& fd = d.fields[static_cast<std::size_t>(i)];
        if (auto f = fd.kind->from_text(r, fd.member(out))) return r.fix(std::move(f));
    }
    if (!failure) failure = settle_missing(d, seen);
    if (failure) {
        r.settle_map();
        return r.fix(std::move(failure));
    }
    return r.end_map();
}

// An element past the last field is pending: the rest is counted to the end of the array,
// which then fails.
Fault too_many_text(TextReader& r, bool& first, std::size_t n) {
    std::size_t count = n;
    for (;;) {
        if (auto f = r.skip_value()) return f;
        ++count;
        bool has = false;
        if (auto f = r.next_element(first, has)) return f;
        if (!has) break;
    }
    if (auto f = r.end_seq()) return f;
    return r.fix(invalid_length(count, "fewer elements in array"));
}

Fault array_form_text(const RecordDesc& d, TextReader& r, void* out) {
    bool first = true;
    const std::size_t n = d.fields.size();
    for (std::size_t i = 0; i < n; ++i) {
        bool has = false;
        if (auto f = r.next_element(first, has)) return f;
        const FieldDesc& fd = d.fields[i];
        if (has) {
            if (auto f = fd.kind->from_text(r, fd.member(out))) return r.fix(std::move(f));
        } else if (!fd.defaulted) {
            r.settle_seq();
            return r.fix(invalid_length(i, too_few(d)));
        }
    }
    bool has = false;
    if (auto f = r.next_element(first, has)) return f;
    if (has) return too_many_text(r, first, n);
    return r.end_seq();
}

void write_fields(JsonWriter& w, const RecordDesc& d, const void* in, bool& first) {
    for (const FieldDesc& f : d.fields) {
        const void* m = f.cmember(in);
        if (f.omit_when_absent && f.kind->absent(m)) continue;
        if (f.omit_when_empty && f.kind->empty(m)) continue;
        if (!first) w.raw(',');
        first = false;
        w.key(f.key);
        f.kind->write(w, m);
    }
}

void write_tagged_fields(JsonWriter& w, const TaggedDesc& td, const void* in, bool& first) {
    const std::size_t index = td.index(in);
    const VariantDesc& v = td.variants[index];
    if (!first) w.raw(',');
    first = false;
    w.key(td.tag_key);
    w.string(v.tag);
    write_fields(w, v.body(), v.get(in), first);
}

void value_fields(Json& obj, const RecordDesc& d, const void* in) {
    auto& o = obj.get_ref<Json::object_t&>();
    for (const FieldDesc& f : d.fields) {
        const void* m = f.cmember(in);
        if (f.omit_when_absent && f.kind->absent(m)) continue;
        if (f.omit_when_empty && f.kind->empty(m)) continue;
        o.insert_or_assign(std::string(f.key), f.kind->to_value(m));
    }
}

void value_tagged_fields(Json& obj, const TaggedDesc& td, const void* in) {
    const VariantDesc& v = td.variants[td.index(in)];
    obj[std::string(td.tag_key)] = std::string(v.tag);
    value_fields(obj, v.body(), v.get(in));
}

RecordDesc make_record(std::string_view type_name, std::string expecting,
                       std::span<const FieldDesc> fields, bool open) {
    RecordDesc d;
    d.type_name = type_name;
    d.expecting = std::move(expecting);
    d.fields = fields;
    for (const FieldDesc& f : fields) d.keys.push_back(f.key);
    d.open = open;
    return d;
}

}  // namespace

Fault record_from_entries(const RecordDesc& desc, const Entries& entries, Mode mode, void* out) {
    if (desc.flattened) return flattened_form(desc, entries, mode, out);
    return object_form(desc, entries, mode, out);
}

Fault record_from_value(const RecordDesc& d, const Json& value, Mode mode, void* out) {
    if (value.is_object()) {
        const auto& obj = value.get_ref<const Json::object_t&>();
        if (d.flattened) return flattened_form(d, obj, mode, out);
        return object_form(d, obj, mode, out);
    }
    if (value.is_array() && d.array_form) {
        const auto& arr = value.get_ref<const Json::array_t&>();
        return array_form(d, arr.data(), arr.size(), mode, out);
    }
    return invalid_type(describe_value(value), d.expecting);
}

Fault record_from_text(const RecordDesc& d, TextReader& r, void* out) {
    const int c = r.peek_ws();
    if (c < 0) return r.peek_error(SyntaxCode::eof_value);
    if (c == '{') {
        if (d.flattened) {
            // Read whole, then as a value: the action's entries have to be set aside anyway.
            Json value;
            if (auto f = r.parse_value(value)) return f;
            auto f = record_from_value(d, value, Mode::held, out);
            if (f) f->index = r.index();
            return f;
        }
        if (auto f = r.enter()) return f;
        r.eat();
        auto f = object_form_text(d, r, out);
        r.leave();
        return f;
    }
    if (c == '[' && d.array_form) {
        if (auto f = r.enter()) return f;
        r.eat();
        auto f = array_form_text(d, r, out);
        r.leave();
        return f;
    }
    return r.peek_invalid_type(d.expecting);
}

Fault tagged_from_value(const TaggedDesc& td, const Json& value, Mode mode, void* out) {
    if (value.is_object()) {
        const auto& obj = value.get_ref<const Json::object_t&>();
        const Json* tag = nullptr;
        Entries body;
        body.reserve(obj.size());
        for (const auto& [k, v] : obj) {
            if (k == td.tag_key) {
                tag = &v;
            } else {
                body.emplace_back(k, &v);
            }
        }
        if (!tag) return missing_field(td.tag_key);
        std::size_t index = 0;
        if (auto f = variant_from_value(td, *tag, mode, index)) return f;
        return body_from_entries(td, index, body, out);
    }
    if (value.is_array()) {
        const auto& arr = value.get_ref<const Json::array_t&>();
        if (arr.empty()) return missing_field(td.tag_key);
        std::size_t index = 0;
        if (auto f = variant_from_value(td, arr[0], mode, index)) return f;
        const VariantDesc& v = td.variants[index];
        return array_form(v.body(), arr.data() + 1, arr.size() - 1, Mode::buffered, v.emplace(out));
    }
    return invalid_type(describe_value(value), td.expecting);
}

Fault tagged_from_text(const TaggedDesc& td, TextReader& r, void* out) {
    const int c = r.peek_ws();
    if (c < 0) return r.peek_error(SyntaxCode::eof_value);
    if (c == '{') {
        // The tag is read where it stands; the other members are buffered as values and read
        // as the variant's body once the object has ended.
        if (auto f = r.enter()) return f;
        r.eat();
        std::vector<std::pair<std::string, Json>> members;
        bool tag_seen = false;
        std::size_t index = 0;
        bool first = true;
        std::string key;
        for (;;) {
            bool has = false;
            if (auto f = r.next_key(first, has, key)) return f;
            if (!has) break;
            if (key == td.tag_key) {
                if (tag_seen) {
                    r.settle_map();
                    return r.fix(duplicate_field(td.tag_key));
                }
                tag_seen = true;
                if (auto f = r.colon()) return f;
                if (auto f = variant_from_text(td, r, index)) return f;
                continue;
            }
            if (auto f = r.colon()) return f;
            Json value;
            if (auto f = r.parse_value(value)) return f;
            members.emplace_back(key, std::move(value));
        }
        if (auto f = r.end_map()) return f;
        r.leave();
        if (!tag_seen) return r.fix(missing_field(td.tag_key));
        Entries body;
        body.reserve(members.size());
        for (const auto& [k, v] : members) body.emplace_back(k, &v);
        auto f = body_from_entries(td, index, body, out);
        if (f) f->index = r.index();
        return f;
    }
    if (c == '[') {
        if (auto f = r.enter()) return f;
        r.eat();
        bool first = true;
        bool has = false;
        if (auto f = r.next_element(first, has)) return f;
        if (!has) {
            r.settle_seq();
            return r.fix(missing_field(td.tag_key));
        }
        std::size_t index = 0;
        if (auto f = variant_from_text(td, r, index)) return f;
        std::vector<Json> rest;
        for (;;) {
            if (auto f = r.next_element(first, has)) return f;
            if (!has) break;
            rest.emplace_back();
            if (auto f = r.parse_value(rest.back())) return f;
        }
        if (auto f = r.end_seq()) return f;
        r.leave();
        const VariantDesc& v = td.variants[index];
        auto f = array_form(v.body(), rest.data(), rest.size(), Mode::buffered, v.emplace(out));
        if (f) f->index = r.index();
        return f;
    }
    return r.peek_invalid_type(td.expecting);
}

void write_record(JsonWriter& w, const RecordDesc& d, const void* in) {
    w.raw('{');
    bool first = true;
    write_fields(w, d, in, first);
    if (d.flattened) write_tagged_fields(w, *d.flattened, d.flattened_cmember(in), first);
    w.raw('}');
}

void write_tagged(JsonWriter& w, const TaggedDesc& td, const void* in) {
    w.raw('{');
    bool first = true;
    write_tagged_fields(w, td, in, first);
    w.raw('}');
}

Json record_to_value(const RecordDesc& d, const void* in) {
    Json obj = Json::object();
    value_fields(obj, d, in);
    if (d.flattened) value_tagged_fields(obj, *d.flattened, d.flattened_cmember(in));
    return obj;
}

Json tagged_to_value(const TaggedDesc& td, const void* in) {
    Json obj = Json::object();
    value_tagged_fields(obj, td, in);
    return obj;
}

RecordDesc closed_record(std::string_view type_name, std::span<const FieldDesc> fields) {
    return make_record(type_name, "struct " + std::string(type_name), fields, false);
}

RecordDesc open_record(std::string_view type_name, std::span<const FieldDesc> fields) {
    return make_record(type_name, "struct " + std::string(type_name), fields, true);
}

RecordDesc variant_body(std::string_view action, std::string_view variant,
                        std::span<const FieldDesc> fields, bool open) {
    return make_record(variant,
                       "struct variant " + std::string(action) + "::" + std::string(variant),
                       fields, open);
}

// ---- kinds ----
namespace detail {

namespace {

Fault text_value_fault(TextReader& r, std::string_view expected) {
    const int c = r.peek_ws();
    if (c < 0) return r.peek_error(SyntaxCode::eof_value);
    return r.peek_invalid_type(expected);
}

// A number at the reader, or the invalid-type fault naming what stands there.
Fault number_from_text(TextReader& r, std::string_view expected, JsonNumber& n) {
    const int c = r.peek_ws();
    if (c == '-') {
        r.eat();
        return r.parse_number(false, n);
    }
    if (c >= '0' && c <= '9') return r.parse_number(true, n);
    return text_value_fault(r, expected);
}

constexpr auto i64_max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

Fault i64_from_number(const JsonNumber& n, std::int64_t& out) {
    switch (n.kind) {
        case JsonNumber::Kind::unsigned_integer:
            if (n.u > i64_max) return invalid_value(describe_unsigned(n.u), "i64");
            out = static_cast<std::int64_t>(n.u);
            return nullptr;
        case JsonNumber::Kind::negative_integer:
            out = n.i;
            return nullptr;
        default:
            return invalid_type(describe_float(n.f), "i64");
    }
}

Fault unsigned_from_number(const JsonNumber& n, std::uint64_t max, std::string_view name,
                           std::uint64_t& out) {
    switch (n.kind) {
        case JsonNumber::Kind::unsigned_integer:
            if (n.u > max) return invalid_value(describe_unsigned(n.u), name);
            out = n.u;
            return nullptr;
        case JsonNumber::Kind::negative_integer:
            return invalid_value(describe_integer(n.i), name);
        default:
            return invalid_type(describe_float(n.f), name);
    }
}

// A held number as read; other values give the invalid-type fault.
bool number_of(const Json& v, JsonNumber& n) {
    if (v.is_number_unsigned()) {
        n.kind = JsonNumber::Kind::unsigned_integer;
        n.u = v.get<std::uint64_t>();
    } else if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i >= 0) {
            n.kind = JsonNumber::Kind::unsigned_integer;
            n.u = static_cast<std::uint64_t>(i);
        } else {
            n.kind = JsonNumber::Kind::negative_integer;
            n.i = i;
        }
    } else if (v.is_number_float()) {
        n.kind = JsonNumber::Kind::floating;
        n.f = v.get<double>();
    } else {
        return false;
    }
    return true;
}

template <class T>
T& as(void* p) {
    return *static_cast<T*>(p);
}
template <class T>
const T& as(const void* p) {
    return *static_cast<const T*>(p);
}

}  // namespace

Fault text_from_value(const Json& v, Mode, void* out) {
    if (!v.is_string()) return invalid_type(describe_value(v), "a string");
    as<std::string>(out) = v.get_ref<const std::string&>();
    return nullptr;
}
Fault text_from_text(TextReader& r, void* out) {
    if (r.peek_ws() != '"') return text_value_fault(r, "a string");
    r.eat();
    return r.parse_string(as<std::string>(out));
}
void text_write(JsonWriter& w, const void* in) { w.string(as<std::string>(in)); }
Json text_to_value(const void* in) { return as<std::string>(in); }

Fault bool_from_value(const Json& v, Mode, void* out) {
    if (!v.is_boolean()) return invalid_type(describe_value(v), "a boolean");
    as<bool>(out) = v.get<bool>();
    return nullptr;
}
Fault bool_from_text(TextReader& r, void* out) {
    const int c = r.peek_ws();
    if (c == 't') {
        r.eat();
        as<bool>(out) = true;
        return r.parse_ident("rue");
    }
    if (c == 'f') {
        r.eat();
        as<bool>(out) = false;
        return r.parse_ident("alse");
    }
    return text_value_fault(r, "a boolean");
}
void bool_write(JsonWriter& w, const void* in) { w.boolean(as<bool>(in)); }
Json bool_to_value(const void* in) { return as<bool>(in); }

Fault i64_from_value(const Json& v, Mode, void* out) {
    JsonNumber n;
    if (!number_of(v, n)) return invalid_type(describe_value(v), "i64");
    return i64_from_number(n, as<std::int64_t>(out));
}
Fault i64_from_text(TextReader& r, void* out) {
    JsonNumber n;
    if (auto f = number_from_text(r, "i64", n)) return f;
    return r.fix(i64_from_number(n, as<std::int64_t>(out)));
}
void i64_write(JsonWriter& w, const void* in) { w.integer(as<std::int64_t>(in)); }
Json i64_to_value(const void* in) { return as<std::int64_t>(in); }

Fault u32_from_value(const Json& v, Mode, void* out) {
    JsonNumber n;
    if (!number_of(v, n)) return invalid_type(describe_value(v), "u32");
    std::uint64_t u = 0;
    if (auto f = unsigned_from_number(n, std::numeric_limits<std::uint32_t>::max(), "u32", u)) {
        return f;
    }
    as<std::uint32_t>(out) = static_cast<std::uint32_t>(u);
    return nullptr;
}
Fault u32_from_text(TextReader& r, void* out) {
    JsonNumber n;
    if (auto f = number_from_text(r, "u32", n)) return f;
    std::uint64_t u = 0;
    if (auto f = unsigned_from_number(n, std::numeric_limits<std::uint32_t>::max(), "u32", u)) {
        return r.fix(std::move(f));
    }
    as<std::uint32_t>(out) = static_cast<std::uint32_t>(u);
    return nullptr;
}
void u32_write(JsonWriter& w, const void* in) { w.unsigned_integer(as<std::uint32_t>(in)); }
Json u32_to_value(const void* in) { return as<std::uint32_t>(in); }

// A count: the unsigned 64-bit range, named "usize".
Fault u64_from_value(const Json& v, Mode, void* out) {
    JsonNumber n;
    if (!number_of(v, n)) return invalid_type(describe_value(v), "usize");
    return unsigned_from_number(n, std::numeric_limits<std::uint64_t>::max(), "usize",
                                as<std::uint64_t>(out));
}
Fault u64_from_text(TextReader& r, void* out) {
    JsonNumber n;
    if (auto f = number_from_text(r, "usize", n)) return f;
    return r.fix(unsigned_from_number(n, std::numeric_limits<std::uint64_t>::max(), "usize",
                                      as<std::uint64_t>(out)));
}
void u64_write(JsonWriter& w, const void* in) { w.unsigned_integer(as<std::uint64_t>(in)); }
Json u64_to_value(const void* in) { return as<std::uint64_t>(in); }

Fault json_from_value(const Json& v, Mode, void* out) {
    as<Json>(out) = v;
    return nullptr;
}
Fault json_from_text(TextReader& r, void* out) { return r.parse_value(as<Json>(out)); }
void json_write(JsonWriter& w, const void* in) { w.value(as<Json>(in)); }
Json json_to_value(const void* in) { return as<Json>(in); }

namespace {

// A pair given as a two-element array: elements in order, then the length.
template <class Second>
Fault pair_from_value(const Json& v, Mode mode, std::pair<std::string, Second>& out,
                      Fault (*second)(const Json&, Mode, void*)) {
    constexpr std::string_view tuple = "a tuple of size 2";
    if (!v.is_array()) return invalid_type(describe_value(v), tuple);
    const std::size_t size = v.size();
    if (size < 1) return invalid_length(0, tuple);
    if (auto f = text_from_value(v[0], mode, &out.first)) return f;
    if (size < 2) return invalid_length(1, tuple);
    if (auto f = second(v[1], mode, &out.second)) return f;
    if (size > 2) {
        if (mode == Mode::buffered) return invalid_length(size, "2 elements in sequence");
        return invalid_length(size, "fewer elements in array");
    }
    return nullptr;
}

template <class Second>
Fault pair_from_text(TextReader& r, std::pair<std::string, Second>& out,
                     Fault (*second)(TextReader&, void*)) {
    constexpr std::string_view tuple = "a tuple of size 2";
    if (r.peek_ws() != '[') return text_value_fault(r, tuple);
    if (auto f = r.enter()) return f;
    r.eat();
    bool first = true;
    bool has = false;
    if (auto f = r.next_element(first, has)) return f;
    if (!has) {
        r.settle_seq();
        return r.fix(invalid_length(0, tuple));
    }
    if (auto f = text_from_text(r, &out.first)) return r.fix(std::move(f));
    if (auto f = r.next_element(first, has)) return f;
    if (!has) {
        r.settle_seq();
        return r.fix(invalid_length(1, tuple));
    }
    if (auto f = second(r, &out.second)) return r.fix(std::move(f));
    if (auto f = r.next_element(first, has)) return f;
    r.leave();
    if (has) return too_many_text(r, first, 2);
    return r.end_seq();
}

}  // namespace

Fault version_pair_from_value(const Json& v, Mode mode, void* out) {
    return pair_from_value(v, mode, as<VersionPair>(out), i64_from_value);
}
Fault version_pair_from_text(TextReader& r, void* out) {
    return pair_from_text(r, as<VersionPair>(out), i64_from_text);
}
void version_pair_write(JsonWriter& w, const void* in) {
    const auto& p = as<VersionPair>(in);
    w.raw('[');
    w.string(p.first);
    w.raw(',');
    w.integer(p.second);
    w.raw(']');
}
Json version_pair_to_value(const void* in) {
    const auto& p = as<VersionPair>(in);
    return Json::array({p.first, p.second});
}

Fault text_pair_from_value(const Json& v, Mode mode, void* out) {
    return pair_from_value(v, mode, as<TextPair>(out), text_from_value);
}
Fault text_pair_from_text(TextReader& r, void* out) {
    return pair_from_text(r, as<TextPair>(out), text_from_text);
}
void text_pair_write(JsonWriter& w, const void* in) {
    const auto& p = as<TextPair>(in);
    w.raw('[');
    w.string(p.first);
    w.raw(',');
    w.string(p.second);
    w.raw(']');
}
Json text_pair_to_value(const void* in) {
    const auto& p = as<TextPair>(in);
    return Json::array({p.first, p.second});
}

bool is_null_value(const Json& v) { return v.is_null(); }

Fault text_peek_null(TextReader& r, bool& is_null) {
    is_null = false;
    if (r.peek_ws() != 'n') return nullptr;
    r.eat();
    is_null = true;
    return r.parse_ident("ull");
}

void write_null(JsonWriter& w) { w.null(); }

Fault list_begin_value(const Json& v, std::size_t& size) {
    if (!v.is_array()) return invalid_type(describe_value(v), "a sequence");
    size = v.size();
    return nullptr;
}

Fault list_begin_text(TextReader& r) {
    if (r.peek_ws() != '[') return text_value_fault(r, "a sequence");
    if (auto f = r.enter()) return f;
    r.eat();
    return nullptr;
}

Fault list_next_text(TextReader& r, bool& first, bool& has) { return r.next_element(first, has); }

Fault list_end_text(TextReader& r) {
    r.leave();
    return r.end_seq();
}

void list_write_open(JsonWriter& w) { w.raw('['); }
void list_write_sep(JsonWriter& w) { w.raw(','); }
void list_write_close(JsonWriter& w) { w.raw(']'); }

}  // namespace detail

}  // namespace payload
