#pragma once
// Absolute web addresses: read into their parts and written in one normalised form, the same
// for the same address however it was typed (the account directory derives from it).
//
// Covered: a scheme, "//", an optional user name and password, an ASCII host name, an IPv4
// address or a bracketed IPv6 address, a port up to 65535, a path, a query and a fragment.
// Anything else does not read: non-ASCII or percent-encoded hosts, backslashes, spaces and
// control characters anywhere, an address without "//".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct WebAddress {
    std::string scheme;  // lower case
    std::string username;
    std::optional<std::string> password;
    std::string host;                     // lower case; IPv6 in brackets
    std::optional<std::uint16_t> port;    // none when absent or the scheme's default
    std::string path;                     // "/" for a bare host of a special scheme
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"
};

std::optional<WebAddress> read_web_address(std::string_view text);

// scheme "://" [user [":" password] "@"] host [":" port] path ["?" query] ["#" fragment]
std::string serialize_web_address(const WebAddress& address);

// The port used when none is written: https and wss 443, http and ws 80, ftp 21; none for other
// schemes.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// The explicit port, else the scheme's default, else none.
std::optional<std::uint16_t> effective_port(const WebAddress& address);
