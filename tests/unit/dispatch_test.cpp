/*
 * Tests dispatch_with on a table of three commands. The runner runs each task inline, so every
 * reply has arrived by the time dispatch_with returns. Each table entry gives a name, the argument
 * key it reads (empty for none), a lane, and a reader that checks the argument and returns the
 * work to run later. The runs counter shows whether that work really ran. The tests cover unknown
 * names, argument errors with their exact texts, successful and refused outcomes, and Reply's rule
 * of one answer per call.
 */
#include "lib/dispatch.h"

#include <gtest/gtest.h>

#include <optional>

namespace quorvalent {
namespace {

struct Answer {
    bool ok;
    std::string text;
};

// Runs a call through the dispatcher with the work run inline.
std::optional<Answer> call(const std::vector<NativeCommand>& table, const std::string& name, Json args,
                           std::optional<std::string> bytes = std::nullopt) {
    // Stays empty if the reply never fires.
    std::optional<Answer> answer;
    // The callback captures answer by reference. This relies on the inline runner: the reply fires
    // before call returns.
    auto reply = std::make_shared<Reply>([&](bool ok, std::string text) { answer = Answer{ok, text}; });
    BridgeCall bridge_call;
    bridge_call.name = name;
    bridge_call.args = std::move(args);
    bridge_call.bytes = std::move(bytes);
    const bool handled = dispatch_with(
        table, [](CommandLane, std::function<void()> task) { task(); }, bridge_call, reply);
    // nullopt means the name is not in the table, which is different from a present answer with ok
    // false.
    if (!handled) return std::nullopt;
    return answer;
}

std::vector<NativeCommand> test_table(int* runs) {
    return {
        {"no_argument", "", CommandLane::Worker,
         [runs](const Json*) -> CommandWork {
             // The reader only returns a closure, and runs changes only when that closure is
             // executed. This is how the tests tell reading the argument apart from doing the
             // work.
             return [runs] {
                 ++*runs;
                 return CommandOutcome::answer(R"({"done":true})");
             };
         }},
        {"echo_text", "command", CommandLane::Worker,
         [runs](const Json* value) -> CommandWork {
             // The thrown ArgumentError becomes a failing answer: "invalid args `command` for
             // command `echo_text`: " followed by this text, as the cases below check.
             if (!value->is_string()) throw ArgumentError("invalid type: not a string, expected a string");
             const std::string text = value->get<std::string>();
             return [runs, text] {
                 ++*runs;
                 // The text is answered as JSON, so "dir" comes back with its quotes.
                 return CommandOutcome::answer(to_json_text(Json(text)));
             };
         }},
        {"refuses", "", CommandLane::Secret,
         [](const Json*) -> CommandWork { return [] { return CommandOutcome::refusal("store locked"); }; }},
    };
}

TEST(Dispatch, UnknownNamesAreNotHandled) {
    int runs = 0;
    const auto table = test_table(&runs);
    // Names are matched exactly: a change of case, an added suffix, the empty name and a prefix
    // are all unknown.
    for (const std::string name : {"No_argument", "no_argumentx", "", "echo"}) {
        EXPECT_FALSE(call(table, name, Json::object()).has_value()) << name;
    }
    EXPECT_EQ(runs, 0);
}

TEST(Dispatch, ArgumentReadingErrors) {
    int runs = 0;
    const auto table = test_table(&runs);
    // Each case is args, an optional bytes payload, and the expected error. Key lookup is
    // case-sensitive ("Command" does not match), and a bytes payload counts as giving no value for
    // a command that needs a key.
    const std::vector<std::tuple<Json, std::optional<std::string>, std::string>> cases{
        {Json::object(), std::nullopt,
         "invalid args `command` for command `echo_text`: command echo_text missing required key command"},
        {Json{{"Command", "x"}}, std::nullopt,
         "invalid args `command` for command `echo_text`: command echo_text missing required key command"},
        {Json::object(), std::string("raw"),
         "invalid args `command` for command `echo_text`: command echo_text expected a value for key command "
         "but "
         "the IPC call used a bytes payload"},
        {Json{{"command", 5}}, std::nullopt,
         "invalid args `command` for command `echo_text`: invalid type: not a string, expected a string"},
    };
    for (const auto& [args, bytes, expected] : cases) {
        const auto answer = call(table, "echo_text", args, bytes);
        ASSERT_TRUE(answer.has_value());
        EXPECT_FALSE(answer->ok);
        EXPECT_EQ(answer->text, expected);
    }
    EXPECT_EQ(runs, 0) << "a command never runs when its argument cannot be read";
}

TEST(Dispatch, AnswersWithTheRecordOrRefusal) {
    int runs = 0;
    const auto table = test_table(&runs);
    // A command with no argument key ignores any args or bytes it is given, and echo_text ignores
    // keys other than "command".
    auto answer = call(table, "no_argument", Json{{"unrelated", 1}});
    ASSERT_TRUE(answer && answer->ok);
    EXPECT_EQ(answer->text, R"({"done":true})");
    answer = call(table, "no_argument", Json::object(), std::string("bytes are ignored"));
    EXPECT_TRUE(answer && answer->ok);
    answer = call(table, "echo_text", Json{{"command", "dir"}, {"extra", true}});
    ASSERT_TRUE(answer && answer->ok);
    EXPECT_EQ(answer->text, R"("dir")");
    answer = call(table, "refuses", Json::object());
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->text, "store locked");
    // Three calls ran work that counts: no_argument twice and echo_text once. The work of
    // "refuses" never touches runs.
    EXPECT_EQ(runs, 3);
}

TEST(Reply, AnswersExactlyOnceAndNeverHangs) {
    std::vector<Answer> answers;
    {
        auto reply = std::make_shared<Reply>([&](bool ok, std::string text) {
            answers.push_back({ok, text});
        });
        // The first resolve wins and the later reject is dropped, so this block adds one answer.
        reply->resolve_json_text("1");
        reply->reject("late");
    }
    {
        // A Reply destroyed without being resolved still answers once, with ok false, so a waiting
        // caller is not left hanging.
        auto dropped = std::make_shared<Reply>([&](bool ok, std::string text) {
            answers.push_back({ok, text});
        });
    }
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[0].ok);
    EXPECT_FALSE(answers[1].ok);
}

}  // namespace
}  // namespace quorvalent
