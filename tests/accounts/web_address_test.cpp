// Absolute web addresses: the normalised form, the effective port, and what does not read.
#include "accounts/web_address.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::string normalised(std::string_view text) {
    auto address = read_web_address(text);
    return address ? serialize_web_address(*address) : "does not read";
}

TEST(WebAddress, NormalisedSerialisation) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"HTTPS://Dl.Example.TEST", "https://dl.example.test/"},
        {"https://h.test:443/x", "https://h.test/x"},
        {"https://h.test:8443", "https://h.test:8443/"},
        {"http://h:80/", "http://h/"},
        {"wss://h:443", "wss://h/"},
        {"ftp://h:21/f", "ftp://h/f"},
        {"https://h:/", "https://h/"},
        {"https://u:p@H/a?q=1#f", "https://u:p@h/a?q=1#f"},
        {"https://h/a/./b/../c", "https://h/a/c"},
        {"https://h/?", "https://h/?"},
        {"https://127.0.0.1:8443/dl", "https://127.0.0.1:8443/dl"},
        {"https://[0:0:0:0:0:0:0:1]:9/", "https://[::1]:9/"},
        {"https://[2001:DB8:0:0:1:0:0:1]", "https://[2001:db8::1:0:0:1]/"},
        {"https://h:65535", "https://h:65535/"},
        {"https://h:65536", "does not read"},
        {"https://h:8x", "does not read"},
        {"nope", "does not read"},
        {"x", "does not read"},
        {"https:h", "does not read"},
        {"https://", "does not read"},
        {"https://h st/", "does not read"},
        {"https://h\\x", "does not read"},
        {"https://h/\x01", "does not read"},
        {"https://bücher.test/", "does not read"},
        {"https://%68/", "does not read"},
        {"https://1.2.3/", "does not read"},
        {"https://01.2.3.4/", "does not read"},
        {"https://256.1.1.1/", "does not read"},
        {"https://0x7f.1/", "does not read"},
        {"https://[::1/", "does not read"},
        {"https://[fe80::1%eth0]/", "does not read"},
        {" https://h", "does not read"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(normalised(text), expected) << text;
}

TEST(WebAddress, EffectivePorts) {
    EXPECT_EQ(effective_port(*read_web_address("https://h")), 443);
    EXPECT_EQ(effective_port(*read_web_address("HTTPS://h:443/x")), 443);
    EXPECT_EQ(effective_port(*read_web_address("http://h")), 80);
    EXPECT_EQ(effective_port(*read_web_address("https://h:1")), 1);
    EXPECT_EQ(effective_port(*read_web_address("gopher://h")), std::nullopt);
    EXPECT_FALSE(read_web_address("https://h")->port.has_value());
}

}  // namespace
