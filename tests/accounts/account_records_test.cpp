// The account records: read by the one record engine (object or array form, the pairing
// closed), written in declared order, and the account status object.
#include "accounts/account_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "accounts/account_state.h"
#include "lan_sync/sync_payloads.h"
#include "payload/payload.h"

namespace {

// Reduces a decode to yes or no and drops the value, so the instantiations for different records
// share one signature and fit in one table.
template <class T>
bool reads(std::string_view text) {
    return payload::decode_text<T>(text).has_value();
}

struct ReadCase {
    const char* name;
    std::function<bool(std::string_view)> reader;
    std::string text;
    bool ok;
};

// The members without their braces, so that a case can add to them before closing the object.
const std::string kPairing =
    R"("baseUrl":"https://a.test","ownerId":"o","deviceId":"d","token":"tok","caPem":"")";
const std::string kUser = R"({"id":"u1","email":"a@b.c","displayName":"阿"})";
// Opens the object and leaves the closing brace to each case. It copies kUser during
// initialisation, which runs in order of definition, so kUser has to stay above it.
const std::string kAccount =
    R"({"baseUrl":"https://a.test","user":)" + kUser + R"(,"expiresAt":"2030-01-01T00:00:00Z")";

TEST(AccountRecords, ReadByTheRecordRules) {
    // An extra member separates the types: Pairing refuses it, while ActiveAccount and Session
    // skip it, even when its value is an array or an object. In array form the values go by
    // position, so four values for the five of Pairing are refused.
    const std::vector<ReadCase> cases = {
        {"pairing", reads<Pairing>, "{" + kPairing + "}", true},
        {"pairing with an extra member", reads<Pairing>, "{" + kPairing + R"(,"x":1})", false},
        {"pairing array", reads<Pairing>, R"(["https://a.test","o","d","tok",""])", true},
        {"pairing array of 4", reads<Pairing>, R"(["https://a.test","o","d","tok"])", false},
        {"active account with an extra member", reads<ActiveAccount>, kAccount + R"(,"x":[1]})",
         true},
        {"active account followed by x", reads<ActiveAccount>, kAccount + "}x", false},
        {"active account, user null", reads<ActiveAccount>,
         R"({"baseUrl":"b","user":null,"expiresAt":"e"})", false},
        {"session array", reads<Session>,
         R"([["u1","a@b.c","阿"],"d1","tok","2030-01-01T00:00:00Z"])", true},
        {"session object with extras", reads<Session>,
         R"({"user":)" + kUser +
             R"(,"deviceId":"d1","token":"tok","expiresAt":"e","refresh":{"a":1}})",
         true},
        {"session, displayName null", reads<Session>,
         R"({"user":{"id":"u1","email":"a@b.c","displayName":null},"deviceId":"d1","token":"tok","expiresAt":"e"})",
         false},
        {"session without expiresAt", reads<Session>,
         R"({"user":)" + kUser + R"(,"deviceId":"d1","token":"tok"})", false},
        {"user email a number", reads<User>, R"({"id":"u1","email":5,"displayName":"阿"})", false},
        {"user id twice", reads<User>, R"({"id":"u1","id":"u2","email":"e","displayName":"n"})",
         false},
        {"user Email in other letter case", reads<User>,
         R"({"id":"u1","Email":"e","displayName":"n"})", false},
        {"invalid UTF-8", reads<User>, "{\"id\":\"u\xc3\",\"email\":\"e\",\"displayName\":\"n\"}",
         false},
        {"a number", reads<User>, "5", false},
    };
    for (const ReadCase& c : cases) EXPECT_EQ(c.reader(c.text), c.ok) << c.name;
}

TEST(AccountRecords, ActiveAccountAndPairingWrittenInDeclaredOrder) {
    const ActiveAccount account{"https://a.test", User{"U", "a@b.c", "阿"}, "2030-01-01T00:00:00Z"};
    const std::string text = payload::write_text(account);
    EXPECT_EQ(
        text,
        R"({"baseUrl":"https://a.test","user":{"id":"U","email":"a@b.c","displayName":"阿"},"expiresAt":"2030-01-01T00:00:00Z"})");
    // Writing the decoded record again and comparing the texts covers all its members at once, the
    // nested user included.
    auto back = payload::decode_text<ActiveAccount>(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(payload::write_text(*back), text);

    // The unknown member is accepted on reading but not kept, so reading and writing a record back
    // drops it.
    auto extra = payload::decode_text<ActiveAccount>(kAccount + R"(,"x":1})");
    ASSERT_TRUE(extra);
    EXPECT_EQ(payload::write_text(*extra).find("\"x\""), std::string::npos);

    // The quote inside the token must come out escaped, and the empty caPem must still be written,
    // since Pairing is read with all five members.
    const Pairing pairing{"https://a.test", "U", "d1", "t\"ok", ""};
    EXPECT_EQ(
        pairing_text(pairing).text,
        R"({"baseUrl":"https://a.test","ownerId":"U","deviceId":"d1","token":"t\"ok","caPem":""})");
}

TEST(AccountRecords, StatusObjectInKeyOrderWithOrWithoutAnAccount) {
    // Here the keys are sorted, in the nested user too, unlike the declared order that write_text
    // gives for the same account.
    const ActiveAccount account{"https://a.test", User{"U", "a@b.c", "阿"}, "2030-01-01T00:00:00Z"};
    EXPECT_EQ(
        payload::write_json(account_status_json(account)),
        R"({"baseUrl":"https://a.test","expiresAt":"2030-01-01T00:00:00Z","user":{"displayName":"阿","email":"a@b.c","id":"U"}})");
    // A date in the past is passed through as it is; building the status object does not drop an
    // expired account.
    ActiveAccount expired = account;
    expired.expires_at = "2001-01-01T00:00:00Z";
    EXPECT_EQ(account_status_json(expired)["expiresAt"], "2001-01-01T00:00:00Z");
    // Without an account the address comes from the second argument, and the other two keys stay
    // present as null.
    EXPECT_EQ(payload::write_json(account_status_json(std::nullopt, "https://d.test")),
              R"({"baseUrl":"https://d.test","expiresAt":null,"user":null})");
}

}  // namespace
