#include "payload/json_writer.h"

#include <charconv>
#include <cmath>

#include "payload/utf8.h"

namespace payload {

namespace {

// For each byte below 0x80: 0 written as is, otherwise the escape letter ('u' for \u00xx).
constexpr auto make_escape_table() {
    struct Table {
        char e[128];
    } t{};
    for (int c = 0; c < 0x20; ++c) t.e[c] = 'u';
    t.e['\b'] = 'b';
    t.e['\t'] = 't';
    t.e['\n'] = 'n';
    t.e['\f'] = 'f';
    t.e['\r'] = 'r';
    t.e['"'] = '"';
    t.e['\\'] = '\\';
    return t;
}
constexpr auto escape_table = make_escape_table();

}  // namespace

void JsonWriter::string(std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    out_ += '"';
    const char* p = s.data();
    const std::size_t n = s.size();
    std::size_t run = 0;
    bool non_ascii = false;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c >= 0x80) {
            non_ascii = true;
            continue;
        }
        const char e = escape_table.e[c];
        if (!e) continue;
        if (non_ascii) {
            append_utf8_repaired(out_, std::string_view(p + run, i - run));
        } else {
            out_.append(p + run, i - run);
        }
        non_ascii = false;
        out_ += '\\';
        out_ += e;
        if (e == 'u') {
            out_.append("00");
            out_ += hex[c >> 4];
            out_ += hex[c & 0xf];
        }
        run = i + 1;
    }
    if (non_ascii) {
        append_utf8_repaired(out_, std::string_view(p + run, n - run));
    } else {
        out_.append(p + run, n - run);
    }
    out_ += '"';
}

void JsonWriter::key(std::string_view k) {
    // Keys are the program's own plain names: nothing in them needs escaping.
    out_ += '"';
    out_.append(k);
    out_.append("\":", 2);
}

void JsonWriter::integer(std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}

void JsonWriter::unsigned_integer(std::uint64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}

void append_json_float(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out.append("null");
        return;
    }
    bool negative = false;
    std::string digits;
    int exp = 0;
    shortest_decimal(v, negative, digits, exp);
    if (negative) out += '-';
    const int len = static_cast<int>(digits.size());
    const int kk = exp + 1;  // position of the decimal point after the first digit group
    if (len <= kk && kk <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(kk - len), '0');
        out += ".0";
    } else if (0 < kk && kk <= 16) {
        out.append(digits, 0, static_cast<std::size_t>(kk));
        out += '.';
        out.append(digits, static_cast<std::size_t>(kk), std::string::npos);
    } else if (-5 < kk && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        out += digits[0];
        if (len > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
}

void JsonWriter::floating(double v) { append_json_float(out_, v); }

void JsonWriter::value(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            null();
            return;
        case Json::value_t::boolean:
            boolean(v.get<bool>());
            return;
        case Json::value_t::number_integer:
            integer(v.get<std::int64_t>());
            return;
        case Json::value_t::number_unsigned:
            unsigned_integer(v.get<std::uint64_t>());
            return;
        case Json::value_t::number_float:
            floating(v.get<double>());
            return;
        case Json::value_t::string:
            string(v.get_ref<const std::string&>());
            return;
        case Json::value_t::array: {
            out_ += '[';
            bool first = true;
            for (const auto& e : v) {
                if (!first) out_ += ',';
                first = false;
                value(e);
            }
            out_ += ']';
            return;
        }
        case Json::value_t::object: {
            out_ += '{';
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out_ += ',';
                first = false;
                string(it.key());
                out_ += ':';
                value(it.value());
            }
            out_ += '}';
            return;
        }
        default:
            null();
    }
}

std::string write_json(const Json& value) {
    JsonWriter w;
    w.value(value);
    return w.take();
}

}  // namespace payload
