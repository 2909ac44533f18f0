/*
 * Checks parse_accelerator from three angles. Accepted spellings give one canonical text and key
 * value, modifier names map to flags, and refused text names a reason after an "invalid shortcut"
 * prefix.
 */
#include "shell/accelerator.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvalent {
namespace {

// One accepted spelling with the canonical text and key value it must give.
struct ParsedCase {
    const char* text;
    const char* canonical;
    std::uint32_t keysym;
};

TEST(AcceleratorTest, ParsesTheFormsTheFrontEndStores) {
    // The cases cover several rules. Case and blanks are ignored, and aliases such as Ctrl,
    // CmdOrCtrl, Option, Meta and Return are accepted. Key and Digit prefixes are dropped.
    // Modifiers come out in the order Control, Alt, Shift, Super, and a repeated modifier
    // collapses. "+" works as a key both alone and after a separator.
    const ParsedCase cases[] = {
        {"Alt+Space", "Alt+Space", 0x20},
        {"alt+space", "Alt+Space", 0x20},
        {"  ALT + SPACE ", "Alt+Space", 0x20},
        {"Ctrl+Shift+K", "Control+Shift+K", 'k'},
        {"Control+k", "Control+K", 'k'},
        {"CommandOrControl+Shift+P", "Control+Shift+P", 'p'},
        {"CmdOrCtrl+1", "Control+1", '1'},
        {"Super+KeyA", "Super+A", 'a'},
        {"Meta+Digit9", "Super+9", '9'},
        {"Shift+Alt+Ctrl+Super+Z", "Control+Alt+Shift+Super+Z", 'z'},
        {"Option+F1", "Alt+F1", 0xffbe},
        {"F12", "F12", 0xffc9},
        {"Ctrl+F24", "Control+F24", 0xffd5},
        {"Alt+Enter", "Alt+Enter", 0xff0d},
        {"Alt+Return", "Alt+Enter", 0xff0d},
        {"Ctrl+Tab", "Control+Tab", 0xff09},
        {"Ctrl+Esc", "Control+Escape", 0xff1b},
        {"Alt+Up", "Alt+Up", 0xff52},
        {"Alt+ArrowDown", "Alt+Down", 0xff54},
        {"Ctrl+PageUp", "Control+PageUp", 0xff55},
        {"Ctrl+Numpad5", "Control+Num5", 0xffb5},
        {"Ctrl+-", "Control+Minus", '-'},
        {"Ctrl+=", "Control+Equal", '='},
        {"Ctrl+/", "Control+Slash", '/'},
        {"Ctrl++", "Control+Plus", '+'},
        {"Ctrl+Plus", "Control+Plus", '+'},
        {"+", "Plus", '+'},
        {"MediaPlayPause", "MediaPlayPause", 0x1008ff14},
        {"Alt+Alt+Space", "Alt+Space", 0x20},
    };
    for (const ParsedCase& c : cases) {
        const AcceleratorParse parsed = parse_accelerator(c.text);
        // ASSERT ends the test at the first refusal, so the dereferences below never touch an
        // empty result.
        ASSERT_TRUE(parsed.accelerator) << c.text << ": " << parsed.error;
        EXPECT_EQ(parsed.accelerator->canonical(), c.canonical) << c.text;
        EXPECT_EQ(parsed.accelerator->keysym, c.keysym) << c.text;
    }
}

TEST(AcceleratorTest, ModifierFlags) {
    const auto parsed = parse_accelerator("CmdOrCtrl+Alt+Shift+Super+Space");
    ASSERT_TRUE(parsed.accelerator);
    EXPECT_EQ(parsed.accelerator->modifiers,
              kModifierControl | kModifierAlt | kModifierShift | kModifierSuper);
    // A key with no modifiers has no flags set.
    EXPECT_EQ(parse_accelerator("Space").accelerator->modifiers, 0u);
}

struct RefusedCase {
    const char* text;
    const char* reason;
};

TEST(AcceleratorTest, RefusesWhatNamesNoSingleKey) {
    // Refusals cover several forms: blank text, modifiers with no key, and an empty part (unlike
    // "Ctrl++", "Alt++Space" is refused). Also refused are F numbers outside 1 to 24, two keys, an
    // unknown modifier and a non-ASCII key name.
    const RefusedCase cases[] = {
        {"", "empty text"},
        {"   ", "empty text"},
        {"Alt", "no key after the modifiers"},
        {"Ctrl+Alt", "no key after the modifiers"},
        {"Alt+", "empty part"},
        {"Alt++Space", "empty part"},
        {"+Space", "empty part"},
        {"Alt+Foo", "unknown key \"Foo\""},
        {"Alt+F25", "unknown key \"F25\""},
        {"Alt+F0", "unknown key \"F0\""},
        {"Alt+AB", "unknown key \"AB\""},
        {"A+B", "more than one key"},
        {"Hyper+Space", "unknown modifier \"Hyper\""},
        {"Alt+空格", "unknown key \"空格\""},
    };
    for (const RefusedCase& c : cases) {
        const AcceleratorParse parsed = parse_accelerator(c.text);
        EXPECT_FALSE(parsed.accelerator) << c.text;
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << c.text << " gave: " << parsed.error;
        // rfind with start position 0 only matches at the front, so this checks the prefix.
        EXPECT_EQ(parsed.error.rfind("invalid shortcut", 0), 0u) << parsed.error;
    }
}

}  // namespace
}  // namespace quorvalent
