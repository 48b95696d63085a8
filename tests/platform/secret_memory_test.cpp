// What stays of a secret in this process's memory: the process may not be dumped, and once a
// request with a bearer token has been sent and a reply carrying it read and wiped, no copy of
// the token is left in any writable mapping.
#include <openssl/rand.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/https_fake.h"
#include "platform/https_client.h"
#include "platform/process_defaults.h"
#include "platform/wiped_text.h"

namespace {

TEST(ProcessDefaults, TheProcessIsNotDumpableAndLeavesNoCore) {
    apply_process_defaults();
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0);
    rlimit core{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
    EXPECT_EQ(core.rlim_cur, 0u);
    EXPECT_EQ(core.rlim_max, 0u);
}

// The token is looked for through a masked copy, so that the search keeps no plain one.
constexpr unsigned char kMask = 0x5a;

std::string masked(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(c ^ kMask);
    return out;
}

bool holds_masked(const unsigned char* begin, const unsigned char* end, const std::string& mask) {
    const auto first = static_cast<unsigned char>(mask[0] ^ kMask);
    for (const unsigned char* p = begin; p + mask.size() <= end; ++p) {
        if (*p != first) continue;
        std::size_t i = 1;
        while (i < mask.size() && p[i] == static_cast<unsigned char>(mask[i] ^ kMask)) ++i;
        if (i == mask.size()) return true;
    }
    return false;
}

// The writable private mappings of this process that hold the masked text.
std::vector<std::string> mappings_holding(const std::string& mask) {
    std::vector<std::string> found;
    std::ifstream maps("/proc/self/maps");
    std::vector<std::string> lines;
    for (std::string line; std::getline(maps, line);) lines.push_back(line);
    for (const auto& line : lines) {
        std::istringstream in(line);
        std::string range, perms;
        in >> range >> perms;
        if (perms.size() < 4 || perms[0] != 'r' || perms[1] != 'w' || perms[3] != 'p') continue;
        if (line.find("[vvar]") != std::string::npos) continue;
        const auto dash = range.find('-');
        const auto begin = std::stoull(range.substr(0, dash), nullptr, 16);
        const auto end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (holds_masked(reinterpret_cast<const unsigned char*>(begin),
                         reinterpret_cast<const unsigned char*>(end), mask))
            found.push_back(line);
    }
    return found;
}

std::string random_token() {
    unsigned char bytes[24];
    EXPECT_EQ(RAND_bytes(bytes, sizeof bytes), 1);
    static const char* hex = "0123456789abcdef";
    std::string token;
    token.reserve(2 * sizeof bytes);
    for (unsigned char b : bytes) {
        token += hex[b >> 4];
        token += hex[b & 0xf];
    }
    OPENSSL_cleanse(bytes, sizeof bytes);
    return token;
}

TEST(SecretMemory, NoCopyOfTheTokenStaysAfterARequestAndItsReply) {
    init_https_clients();
    std::string token = random_token();
    const std::string mask = masked(token);
    // The service runs in a child process: its own copies of the request are not ours.
    const auto certificates = fakes::make_test_certificates();
    std::string reply_body = R"({"token":")" + token + R"(","filler":")" +
                             std::string(200000, 'x') + R"("})";
    int ports[2];
    ASSERT_EQ(::pipe(ports), 0);
    const pid_t service = ::fork();
    ASSERT_GE(service, 0);
    if (service == 0) {
        fakes::HttpsFake fake(certificates);
        fakes::Reply reply;
        reply.body = reply_body;
        fake.script("/session", {reply});
        fake.start();
        const int port = fake.port();
        if (::write(ports[1], &port, sizeof port) != sizeof port) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    wipe_text(reply_body);
    int port = 0;
    ASSERT_EQ(::read(ports[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));

    {
        auto client = HttpsClient::build(certificates.ca_pem);
        ASSERT_TRUE(client.has_value());
        HttpsRequest request;
        request.url = "https://127.0.0.1:" + std::to_string(port) + "/session";
        request.bearer_token = token;
        HttpsReply reply = client->send(request);
        EXPECT_EQ(reply.outcome, HttpsReply::Outcome::complete);
        WipedText body;
        body.text.swap(reply.body);
        EXPECT_NE(body.text.find(token), std::string::npos);
    }
    wipe_text(token);
    ::kill(service, SIGKILL);
    ::waitpid(service, nullptr, 0);

    const auto holders = mappings_holding(mask);
    EXPECT_TRUE(holders.empty()) << holders.front();
}

}  // namespace
