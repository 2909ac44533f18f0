/*
 * Tests that secret-store arguments are checked before any store is asked, that no error text
 * carries the secret value, and that a write, read and delete cycle works against a real
 * credential store. Argument checks are exercised directly through read_secret_request and again
 * through dispatch_native_command, which answers through a Reply callback. Tests that need a
 * running Secret Service skip themselves unless QV_THROWAWAY_KEYRING is set, and the no-store test
 * skips when it is set.
 */
#include "lib/secret_store.h"
#include "lib/dispatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

namespace quorvalent {
namespace {

// Returns the ArgumentError text, or "read" when parsing succeeds, which is why the accepted cases
// below expect "read".
std::string reading_error(const Json& args) {
    try {
        read_secret_request(args);
    } catch (const ArgumentError& error) {
        return error.what();
    }
    return "read";
}

TEST(SecretStore, ArgumentsAreCheckedAndTheValueNeverAppearsInAnError) {
    // Checks run in the order action, name, value: the last case has a valid value but a bad name
    // and gets the name message. A name must be 1 to 128 ASCII letters, digits or . _ : -, so the
    // empty name, a slash, non-ASCII letters and 129 characters all fail.
    const struct {
        Json args;
        std::string expected;
    } cases[] = {
        {{{"action", "read"}, {"name", "provider:deepseek-default"}}, "read"},
        {{{"action", "write"}, {"name", "search.bing_api-key"}, {"value", "sk-1"}}, "read"},
        {{{"action", "delete"}, {"name", "sync"}}, "read"},
        {Json::object(), "`action` must be a string"},
        {{{"action", "list"}, {"name", "x"}}, "`action` must be \"read\", \"write\" or \"delete\""},
        {{{"action", "read"}}, "`name` must be a string"},
        {{{"action", "read"}, {"name", ""}}, "`name` must be 1 to 128 letters, digits or . _ : -"},
        {{{"action", "read"}, {"name", "a/b"}}, "`name` must be 1 to 128 letters, digits or . _ : -"},
        {{{"action", "read"}, {"name", "名字"}}, "`name` must be 1 to 128 letters, digits or . _ : -"},
        {{{"action", "read"}, {"name", std::string(129, 'a')}},
         "`name` must be 1 to 128 letters, digits or . _ : -"},
        {{{"action", "write"}, {"name", "x"}}, "`value` must be a string"},
        {{{"action", "write"}, {"name", "x"}, {"value", 42}}, "`value` must be a string"},
        {{{"action", "write"}, {"name", "bad name"}, {"value", "sk-secret"}},
         "`name` must be 1 to 128 letters, digits or . _ : -"},
    };
    for (const auto& c : cases) EXPECT_EQ(reading_error(c.args), c.expected) << c.args.dump();
}

// Through the command handler and its secret lane, as the page calls it.
struct Answer {
    bool ok;
    std::string text;
};
// Sends one secret_store call through the command handler and blocks until the Reply callback
// fires, then returns its ok flag and text.
Answer dispatch_secret(const Json& args) {
    std::promise<Answer> answered;
    // The callback holds the promise by reference. The wait at the end of this function keeps the
    // promise alive until the callback has set it.
    auto reply = std::make_shared<Reply>([&](bool ok, std::string text) { answered.set_value({ok, text}); });
    BridgeCall call;
    call.name = "secret_store";
    call.args = args;
    // dispatch_native_command returns true when it takes the call. The answer may come later, so
    // the result is collected through the promise rather than a return value.
    EXPECT_TRUE(dispatch_native_command(call, reply));
    // Drops this function's own reference, so the handler holds the only one.
    reply.reset();
    return answered.get_future().get();
}

TEST(SecretStore, InvalidArgumentsAreRefusedBeforeTheStoreIsAsked) {
    const auto answer = dispatch_secret({{"action", "write"}, {"name", "../x"}, {"value", "sk-secret"}});
    EXPECT_FALSE(answer.ok);
    // Handler errors are prefixed with the command name in backticks, and the value sk-secret does
    // not appear in the text.
    EXPECT_EQ(answer.text,
              "invalid args for command `secret_store`: `name` must be 1 to 128 letters, digits or . _ : -");
}

TEST(SecretStore, WithoutACredentialStoreTheCallIsRefused) {
    if (std::getenv("QV_THROWAWAY_KEYRING")) GTEST_SKIP() << "a credential store is running";
    // No session bus, so no Secret Service: a refusal, never a plain-text fallback.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    const auto answer = dispatch_secret({{"action", "write"}, {"name", "sync"}, {"value", "sk-do-not-show"}});
    EXPECT_FALSE(answer.ok);
    // Store failures are prefixed "credential store: " and must not echo the value being written.
    // A read fails the same way.
    EXPECT_TRUE(answer.text.starts_with("credential store: ")) << answer.text;
    EXPECT_EQ(answer.text.find("sk-do-not-show"), std::string::npos);
    EXPECT_FALSE(dispatch_secret({{"action", "read"}, {"name", "sync"}}).ok);
}

// Needs the Secret Service of tests/support/with-throwaway-keyring.sh (its own ctest entry).
class SecretStoreKeyring : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("QV_THROWAWAY_KEYRING")) GTEST_SKIP() << "runs inside a throwaway keyring only";
    }
};

TEST_F(SecretStoreKeyring, RoundTrip) {
    const std::string name = "provider:test-" + std::to_string(std::rand());
    // A missing secret reads as the JSON empty string, and deleting a missing secret still answers
    // null, so the cycle can start from any state. Each write answers null, the second write
    // replaces the first, and non-ASCII text and emoji come back unchanged.
    EXPECT_EQ(dispatch_secret({{"action", "read"}, {"name", name}}).text, R"("")");
    EXPECT_EQ(dispatch_secret({{"action", "delete"}, {"name", name}}).text, "null");
    EXPECT_EQ(dispatch_secret({{"action", "write"}, {"name", name}, {"value", "first"}}).text, "null");
    EXPECT_EQ(dispatch_secret({{"action", "write"}, {"name", name}, {"value", "密钥 sk-ü 😀"}}).text, "null");
    EXPECT_EQ(dispatch_secret({{"action", "read"}, {"name", name}}).text, R"("密钥 sk-ü 😀")");
    EXPECT_EQ(dispatch_secret({{"action", "delete"}, {"name", name}}).text, "null");
    EXPECT_EQ(dispatch_secret({{"action", "read"}, {"name", name}}).text, R"("")");
}

}  // namespace
}  // namespace quorvalent
