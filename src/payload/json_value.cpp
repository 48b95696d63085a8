#include "payload/json_value.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace payload {

namespace {

bool is_integer(const Json& v) { return v.is_number_integer(); }

}  // namespace

bool json_value_eq(const Json& a, const Json& b) {
    if (is_integer(a) && is_integer(b)) {
        const bool a_unsigned = a.is_number_unsigned(), b_unsigned = b.is_number_unsigned();
        if (a_unsigned && b_unsigned) return a.get<std::uint64_t>() == b.get<std::uint64_t>();
        if (!a_unsigned && !b_unsigned) return a.get<std::int64_t>() == b.get<std::int64_t>();
        // One stored signed: equal only when that one is non-negative and the values match.
        const Json& s = a_unsigned ? b : a;
        const Json& u = a_unsigned ? a : b;
        const std::int64_t sv = s.get<std::int64_t>();
        return sv >= 0 && static_cast<std::uint64_t>(sv) == u.get<std::uint64_t>();
    }
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Json::value_t::null:
            return true;
        case Json::value_t::boolean:
            return a.get<bool>() == b.get<bool>();
        case Json::value_t::number_float:
            return a.get<double>() == b.get<double>();
        case Json::value_t::string:
            return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
        case Json::value_t::array: {
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (!json_value_eq(a[i], b[i])) return false;
            }
            return true;
        }
        case Json::value_t::object: {
            if (a.size() != b.size()) return false;
            auto ia = a.begin();
            auto ib = b.begin();
            for (; ia != a.end(); ++ia, ++ib) {
                if (ia.key() != ib.key() || !json_value_eq(ia.value(), ib.value())) return false;
            }
            return true;
        }
        default:
            return false;
    }
}

std::string describe_string(std::string_view text) {
    // Quotes, backslashes and control characters are escaped with a backslash.
    std::string out = "string \"";
    static const char hex[] = "0123456789abcdef";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\u{";
                    if (c >= 0x10) out += hex[c >> 4];
                    out += hex[c & 0xf];
                    out += '}';
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

void shortest_decimal(double value, bool& negative, std::string& digits, int& exponent) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    negative = !sci.empty() && sci[0] == '-';
    if (negative) sci.remove_prefix(1);
    const std::size_t e = sci.find('e');
    digits.clear();
    for (char c : sci.substr(0, e)) {
        if (c != '.') digits += c;
    }
    exponent = 0;
    std::size_t k = e + 1;
    if (k < sci.size() && sci[k] == '+') ++k;
    std::from_chars(sci.data() + k, sci.data() + sci.size(), exponent);
}

std::string describe_float(double value) {
    // The shortest digits that read back as the same number, written positionally (no
    // exponent), with ".0" when integral.
    if (!std::isfinite(value))
        return std::string("floating point `") +
               (std::isnan(value) ? "NaN"
                : value < 0       ? "-inf"
                                  : "inf") +
               "`";
    bool negative = false;
    std::string digits;
    int exp = 0;
    shortest_decimal(value, negative, digits, exp);
    std::string out = negative ? "-" : "";
    const int len = static_cast<int>(digits.size());
    const int point = exp + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= len) {
        out += digits;
        out.append(static_cast<std::size_t>(point - len), '0');
        out += ".0";
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point), std::string::npos);
    }
    return "floating point `" + out + "`";
}

std::string describe_integer(long long value) { return "integer `" + std::to_string(value) + "`"; }

std::string describe_unsigned(unsigned long long value) {
    return "integer `" + std::to_string(value) + "`";
}

std::string describe_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::number_unsigned:
            return describe_unsigned(value.get<std::uint64_t>());
        case Json::value_t::number_integer:
            return describe_integer(value.get<std::int64_t>());
        case Json::value_t::number_float:
            return describe_float(value.get<double>());
        case Json::value_t::string:
            return describe_string(value.get_ref<const std::string&>());
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "unit";
    }
}

}  // namespace payload

namespace payload {

std::vector<std::string> collect_json_ids(const std::vector<Json>& values) {
    std::vector<std::string> ids;
    ids.reserve(values.size());
    for (const Json& v : values) {
        std::string id;
        if (v.is_object()) {
            auto it = v.find("id");
            if (it != v.end() && it->is_string()) id = it->get<std::string>();
        }
        ids.push_back(std::move(id));
    }
    return ids;
}

}  // namespace payload
