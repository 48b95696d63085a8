#include "accounts/web_address.h"

#include <arpa/inet.h>

#include <array>
#include <vector>

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

// Spaces, control characters, DEL, backslashes and non-ASCII bytes are refused everywhere.
bool plain_ascii(std::string_view s) {
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7f || c == '\\') return false;
    }
    return true;
}

bool is_special(std::string_view scheme) {
    return scheme == "https" || scheme == "http" || scheme == "wss" || scheme == "ws" ||
           scheme == "ftp";
}

std::optional<std::string> read_scheme(std::string_view s) {
    if (s.empty() || !is_alpha(s[0])) return std::nullopt;
    for (char c : s) {
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return lowered(s);
}

// A decimal part of an IPv4 address: 0 to 255, without leading zeros.
bool ipv4_part(std::string_view s) {
    if (s.empty() || s.size() > 3 || (s.size() > 1 && s[0] == '0')) return false;
    int v = 0;
    for (char c : s) {
        if (!is_digit(c)) return false;
        v = v * 10 + (c - '0');
    }
    return v <= 255;
}

// A host whose last label looks numeric must be a plain dotted IPv4 address; other hosts are
// names of letters, digits, "-", "_" and ".".
std::optional<std::string> read_name_host(std::string_view s) {
    if (s.empty()) return std::nullopt;
    for (char c : s) {
        if (!is_alpha(c) && !is_digit(c) && c != '-' && c != '_' && c != '.') return std::nullopt;
    }
    std::vector<std::string_view> labels;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = s.find('.', start);
        labels.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    std::string_view last = labels.back();
    if (last.empty() && labels.size() > 1) last = labels[labels.size() - 2];
    // A last label of digits, or "0x" and hex digits, makes the host an IPv4 address.
    const bool numeric =
        !last.empty() &&
        (last.find_first_not_of("0123456789") == std::string_view::npos ||
         ((last.substr(0, 2) == "0x" || last.substr(0, 2) == "0X") &&
          last.substr(2).find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos));
    if (numeric) {
        if (labels.size() != 4) return std::nullopt;
        for (auto label : labels) {
            if (!ipv4_part(label)) return std::nullopt;
        }
    }
    return lowered(s);
}

// The pieces in lower-case hex, the longest run of two or more zero pieces (the first of equal
// runs) written as "::".
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& pieces) {
    int best = -1;
    int best_len = 1;
    for (int i = 0; i < 8;) {
        if (pieces[static_cast<std::size_t>(i)] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && pieces[static_cast<std::size_t>(j)] == 0) ++j;
        if (j - i > best_len) {
            best = i;
            best_len = j - i;
        }
        i = j;
    }
    std::string out;
    static const char* digits = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        if (i == best) {
            out += i == 0 ? "::" : ":";
            i += best_len - 1;
            continue;
        }
        std::uint16_t v = pieces[static_cast<std::size_t>(i)];
        std::string hex;
        do {
            hex.insert(hex.begin(), digits[v & 0xf]);
            v = static_cast<std::uint16_t>(v >> 4);
        } while (v != 0);
        out += hex;
        if (i < 7) out += ':';
    }
    return out;
}

std::optional<std::string> read_ipv6_host(std::string_view s) {
    // Inside the brackets: hex digits, ":" and "." only (no zone identifier).
    if (s.size() < 2 || s.size() > 47) return std::nullopt;
    for (char c : s) {
        if (!is_digit(c) && !(lower(c) >= 'a' && lower(c) <= 'f') && c != ':' && c != '.') {
            return std::nullopt;
        }
    }
    std::array<unsigned char, 16> bytes{};
    const std::string text(s);
    if (::inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) return std::nullopt;
    std::array<std::uint16_t, 8> pieces{};
    for (std::size_t i = 0; i < 8; ++i) {
        pieces[i] = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    }
    return "[" + serialize_ipv6(pieces) + "]";
}

// An empty port text stands for no port.
bool read_port(std::string_view s, std::optional<std::uint16_t>& out) {
    out.reset();
    if (s.empty()) return true;
    if (s.size() > 5) return false;
    std::uint32_t v = 0;
    for (char c : s) {
        if (!is_digit(c)) return false;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (v > 65535) return false;
    out = static_cast<std::uint16_t>(v);
    return true;
}

// "." and ".." segments resolved, as a browser does, so that one path has one form.
std::string resolve_dots(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 1;
    bool trailing = false;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view segment = path.substr(start, slash - start);
        const bool last = slash == path.size();
        if (segment == "." || segment == "%2e" || segment == "%2E") {
            trailing = last;
        } else if (segment == ".." || lowered(segment) == ".%2e" || lowered(segment) == "%2e." ||
                   lowered(segment) == "%2e%2e") {
            if (!out.empty()) out.pop_back();
            trailing = last;
        } else {
            out.push_back(segment);
            trailing = false;
        }
        start = slash + 1;
    }
    std::string result;
    for (auto segment : out) result += "/" + std::string(segment);
    if (trailing || result.empty()) result += "/";
    return result;
}

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

std::optional<std::uint16_t> effective_port(const WebAddress& address) {
    return address.port ? address.port : default_port(address.scheme);
}

std::optional<WebAddress> read_web_address(std::string_view text) {
    if (!plain_ascii(text)) return std::nullopt;
    WebAddress out;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto scheme = read_scheme(text.substr(0, colon));
    if (!scheme) return std::nullopt;
    out.scheme = *scheme;
    std::string_view rest = text.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return std::nullopt;
    rest.remove_prefix(2);

    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        out.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        out.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? "" : rest.substr(slash);

    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userinfo = authority.substr(0, at);
        const std::size_t split = userinfo.find(':');
        out.username = std::string(userinfo.substr(0, split));
        if (split != std::string_view::npos) out.password = std::string(userinfo.substr(split + 1));
        if (out.password && out.password->empty()) out.password.reset();
        authority = authority.substr(at + 1);
    }
    std::string_view host_text = authority;
    std::string_view port_text;
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host_text = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return std::nullopt;
            port_text = after.substr(1);
        }
        auto host = read_ipv6_host(host_text.substr(1, host_text.size() - 2));
        if (!host) return std::nullopt;
        out.host = *host;
    } else {
        const std::size_t port_colon = authority.find(':');
        if (port_colon != std::string_view::npos) {
            host_text = authority.substr(0, port_colon);
            port_text = authority.substr(port_colon + 1);
        }
        if (host_text.find('%') != std::string_view::npos) return std::nullopt;
        auto host = read_name_host(host_text);
        if (!host) return std::nullopt;
        out.host = *host;
    }
    if (!read_port(port_text, out.port)) return std::nullopt;
    if (out.port && out.port == default_port(out.scheme)) out.port.reset();

    if (path.empty()) {
        out.path = is_special(out.scheme) ? "/" : "";
    } else {
        out.path = resolve_dots(path);
    }
    return out;
}

std::string serialize_web_address(const WebAddress& address) {
    std::string out = address.scheme + "://";
    if (!address.username.empty() || address.password) {
        out += address.username;
        if (address.password) out += ":" + *address.password;
        out += "@";
    }
    out += address.host;
    if (address.port) out += ":" + std::to_string(*address.port);
    out += address.path;
    if (address.query) out += "?" + *address.query;
    if (address.fragment) out += "#" + *address.fragment;
    return out;
}
