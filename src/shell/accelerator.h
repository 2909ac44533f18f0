#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvalent {

// Modifier flags of a global shortcut.
enum AcceleratorModifier : unsigned {
    kModifierShift = 1u << 0,
    kModifierControl = 1u << 1,
    kModifierAlt = 1u << 2,
    kModifierSuper = 1u << 3,
};

// A parsed shortcut such as "Alt+Space": modifier flags and one key. `key` is
// the key's canonical name ("Space", "A", "F5", "Up"), `keysym` its X keysym
// (the keyboard-independent symbol the key produces without modifiers).
struct Accelerator {
    unsigned modifiers = 0;
    std::string key;
    std::uint32_t keysym = 0;

    // One text per distinct shortcut: "Control+Alt+Shift+Super+Key", present parts only.
    std::string canonical() const;
    bool operator==(const Accelerator&) const = default;
};

struct AcceleratorParse {
    std::optional<Accelerator> accelerator;
    std::string error;  // set when `accelerator` is empty
};

// Parses "Modifier+...+Key", case-insensitive, blanks around the parts ignored.
// Modifiers: Ctrl, Control, CommandOrControl, CmdOrCtrl (and the other spellings
// of it), Alt, Option, Shift, Super, Meta, Cmd, Command, Win. Keys: letters,
// digits, F1-F24, named keys (Space, Enter, Tab, arrows, Home, ...), punctuation,
// numpad and media keys, and the KeyboardEvent.code names (KeyA, Digit1, ArrowUp).
AcceleratorParse parse_accelerator(std::string_view text);

}  // namespace quorvalent
