/*
 * Turns shortcut text such as "Ctrl+Shift+A" into an Accelerator of modifier flags, a canonical
 * key name and an X keysym, and prints it back in one fixed spelling. parse_accelerator trims the
 * text, splits it on '+' (treating the plus key itself as a special case), sends every part but
 * the last through the modifier table and the last through key_named. key_named first rewrites
 * KeyboardEvent.code spellings, then tries letters, digits, numpad digits and F-keys by rule, and
 * only then scans the named-key table.
 */
#include "accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace quorvalent {
namespace {

// One table entry. A spelling matches when it equals the lower-cased name or any listed alias, so
// "space" and "SPACE" both reach Space.
struct NamedKey {
    std::string_view name;  // canonical spelling
    std::uint32_t keysym;
    std::array<std::string_view, 3> aliases;  // lower-case, besides the name itself
};

// X keysym values of the named keys (X11/keysymdef.h, XF86keysym.h).
constexpr NamedKey kNamedKeys[] = {
    {"Space", 0x0020, {"space"}},
    {"Enter", 0xff0d, {"return"}},
    {"Tab", 0xff09, {}},
    {"Escape", 0xff1b, {"esc"}},
    {"Backspace", 0xff08, {}},
    {"Delete", 0xffff, {"del"}},
    {"Insert", 0xff63, {"ins"}},
    {"Home", 0xff50, {}},
    {"End", 0xff57, {}},
    {"PageUp", 0xff55, {"pgup"}},
    {"PageDown", 0xff56, {"pgdn"}},
    {"Up", 0xff52, {"arrowup"}},
    {"Down", 0xff54, {"arrowdown"}},
    {"Left", 0xff51, {"arrowleft"}},
    {"Right", 0xff53, {"arrowright"}},
    {"PrintScreen", 0xff61, {"printscrn", "prtsc", "print"}},
    {"ScrollLock", 0xff14, {}},
    {"Pause", 0xff13, {}},
    {"Plus", 0x002b, {"+"}},
    {"Minus", 0x002d, {"-"}},
    {"Equal", 0x003d, {"="}},
    {"Comma", 0x002c, {","}},
    {"Period", 0x002e, {".", "dot"}},
    {"Slash", 0x002f, {"/"}},
    {"Backslash", 0x005c, {"\\"}},
    {"Semicolon", 0x003b, {";"}},
    {"Quote", 0x0027, {"'"}},
    {"Backquote", 0x0060, {"`"}},
    {"BracketLeft", 0x005b, {"["}},
    {"BracketRight", 0x005d, {"]"}},
    {"NumAdd", 0xffab, {"numpadadd"}},
    {"NumSubtract", 0xffad, {"numsub", "numpadsubtract"}},
    {"NumMultiply", 0xffaa, {"nummult", "numpadmultiply"}},
    {"NumDivide", 0xffaf, {"numdiv", "numpaddivide"}},
    {"NumDecimal", 0xffae, {"numdec", "numpaddecimal"}},
    {"NumEnter", 0xff8d, {"numpadenter"}},
    {"MediaPlayPause", 0x1008ff14, {}},
    {"MediaStop", 0x1008ff15, {}},
    {"MediaPreviousTrack", 0x1008ff16, {"mediaprevtrack"}},
    {"MediaNextTrack", 0x1008ff17, {}},
    {"VolumeMute", 0x1008ff12, {"audiovolumemute"}},
    {"VolumeDown", 0x1008ff11, {"audiovolumedown"}},
    {"VolumeUp", 0x1008ff13, {"audiovolumeup"}},
};

// Several spellings share one flag, so naming a modifier twice ("Ctrl+Control+A") sets the same
// bit twice and is accepted.
struct NamedModifier {
    std::string_view name;  // lower-case
    unsigned flag;
};

// On this platform the "Command" family means the Super key; CommandOrControl means Control.
constexpr NamedModifier kModifiers[] = {
    {"ctrl", kModifierControl},
    {"control", kModifierControl},
    {"commandorcontrol", kModifierControl},
    {"commandorctrl", kModifierControl},
    {"cmdorctrl", kModifierControl},
    {"cmdorcontrol", kModifierControl},
    {"alt", kModifierAlt},
    {"option", kModifierAlt},
    {"shift", kModifierShift},
    {"super", kModifierSuper},
    {"meta", kModifierSuper},
    {"cmd", kModifierSuper},
    {"command", kModifierSuper},
    {"win", kModifierSuper},
};

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Only spaces and tabs are stripped; any other whitespace stays in the part and makes it unknown.
std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<unsigned> modifier_flag(std::string_view part) {
    const std::string name = lower(part);
    for (const NamedModifier& modifier : kModifiers) {
        if (modifier.name == name) return modifier.flag;
    }
    return std::nullopt;
}

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Resolves one key part. The code-name rewrite runs first, so "KeyA" becomes "a", "Digit1" becomes
// "1" and "Numpad1" becomes "num1", and each then falls into the rules below. Only single letters
// or digits are rewritten, so "Numpad10" stays as it is and finds no match.
std::optional<Accelerator> key_named(std::string_view part) {
    std::string name = lower(part);
    // KeyboardEvent.code spellings: KeyA, Digit1, Numpad1.
    if (name.size() == 4 && name.starts_with("key") && std::isalpha(static_cast<unsigned char>(name[3])))
        name = name.substr(3);
    else if (name.size() == 6 && name.starts_with("digit") && all_digits(name.substr(5)))
        name = name.substr(5);
    else if (name.size() == 7 && name.starts_with("numpad") && all_digits(name.substr(6)))
        name = "num" + name.substr(6);

    Accelerator key;
    // Letters keep an upper-case name but a lower-case keysym, so "a" and "A" both give key "A"
    // with keysym 0x61.
    if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0]))) {
        key.key = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
        key.keysym = static_cast<unsigned char>(name[0]);  // lower-case letter keysyms
        return key;
    }
    if (name.size() == 1 && std::isdigit(static_cast<unsigned char>(name[0]))) {
        key.key = name;
        key.keysym = static_cast<unsigned char>(name[0]);
        return key;
    }
    // Numpad digits: "num7" gives key "Num7" and keysym 0xffb0 + 7 = 0xffb7.
    if (name.size() == 4 && name.starts_with("num") && all_digits(name.substr(3))) {
        key.key = "Num" + name.substr(3);
        key.keysym = 0xffb0 + static_cast<std::uint32_t>(name[3] - '0');
        return key;
    }
    // F-keys F1 to F24. A leading zero is refused, so "f0" and "f05" skip this rule and then find
    // no table entry either. "F5" gives keysym 0xffbe + 4 = 0xffc2, and "f25" returns nothing at
    // once.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' && all_digits(name.substr(1)) &&
        name[1] != '0') {
        const int number = std::stoi(name.substr(1));
        if (number > 24) return std::nullopt;
        key.key = "F" + std::to_string(number);
        key.keysym = 0xffbe + static_cast<std::uint32_t>(number - 1);
        return key;
    }
    // Scanned in declaration order; the first entry whose lowered name or alias matches wins.
    for (const NamedKey& named : kNamedKeys) {
        const bool alias = std::find(named.aliases.begin(), named.aliases.end(), name) != named.aliases.end();
        if (alias || lower(named.name) == name) {
            key.key = std::string(named.name);
            key.keysym = named.keysym;
            return key;
        }
    }
    return std::nullopt;
}

// Every parse error quotes the trimmed input, e.g. invalid shortcut "Ctrl+": empty part.
AcceleratorParse failure(std::string_view text, const std::string& why) {
    return {std::nullopt, "invalid shortcut \"" + std::string(text) + "\": " + why};
}

}  // namespace

// Modifiers always print in the order Control, Alt, Shift, Super, so "shift+ctrl+a" prints as
// "Control+Shift+A".
std::string Accelerator::canonical() const {
    std::string out;
    if (modifiers & kModifierControl) out += "Control+";
    if (modifiers & kModifierAlt) out += "Alt+";
    if (modifiers & kModifierShift) out += "Shift+";
    if (modifiers & kModifierSuper) out += "Super+";
    return out + key;
}

// Every part before the last must be a modifier, and the last must be a key. A key name in front
// gives "more than one key" ("Ctrl+A+B"). A modifier in last place gives "no key after the
// modifiers" ("Ctrl+Shift").
AcceleratorParse parse_accelerator(std::string_view text) {
    const std::string_view whole = trim(text);
    if (whole.empty()) return {std::nullopt, "invalid shortcut: empty text"};

    // "Ctrl++" and "+" name the plus key; every other "+" separates parts.
    std::vector<std::string_view> parts;
    std::string_view rest = whole;
    std::string_view last;
    // "Ctrl++" splits into "Ctrl" plus the key "+". "++" alone leaves nothing before the key and
    // fails as an empty part.
    if (rest == "+") {
        last = rest;
        rest = {};
    } else if (rest.ends_with("++")) {
        last = rest.substr(rest.size() - 1);
        rest = rest.substr(0, rest.size() - 2);
        if (trim(rest).empty()) return failure(whole, "empty part");
    }
    // Splits on each '+'. A trailing '+' adds an empty part, so "Ctrl+" yields ["Ctrl", ""] and is
    // refused below.
    while (!rest.empty()) {
        const auto plus = rest.find('+');
        parts.push_back(trim(rest.substr(0, plus)));
        if (plus == std::string_view::npos) break;
        rest = rest.substr(plus + 1);
        if (rest.empty()) parts.push_back({});
    }
    // The plus key is added untrimmed after the split, which keeps it as the last part.
    if (!last.empty()) parts.push_back(last);

    Accelerator accelerator;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i].empty()) return failure(whole, "empty part");
        const auto flag = modifier_flag(parts[i]);
        if (!flag) {
            if (key_named(parts[i])) return failure(whole, "more than one key");
            return failure(whole, "unknown modifier \"" + std::string(parts[i]) + "\"");
        }
        accelerator.modifiers |= *flag;
    }
    const std::string_view key_part = parts.back();
    if (key_part.empty()) return failure(whole, "empty part");
    if (modifier_flag(key_part)) return failure(whole, "no key after the modifiers");
    const auto key = key_named(key_part);
    if (!key) return failure(whole, "unknown key \"" + std::string(key_part) + "\"");
    accelerator.key = key->key;
    accelerator.keysym = key->keysym;
    return {accelerator, {}};
}

}  // namespace quorvalent
