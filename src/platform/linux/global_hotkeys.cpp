/*
 * Provides system-wide shortcuts on X11 by grabbing keys on the root window and catching the key
 * events that result in Qt's native event filter. make_global_hotkeys picks the X11 grabber only
 * when Qt runs on xcb, and otherwise picks one that refuses every grab. Each grab is registered
 * once for every CapsLock/NumLock combination. grab() records it under the caller's id in a map.
 * The filter then matches presses by key code and modifiers, and releases by key code alone. The
 * handler is called once per press and once per release, and an auto-repeated press is not
 * reported again.
 */
#include "platform/global_hotkeys.h"

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace quorvalent {
namespace {

constexpr xcb_keysym_t kNumLockKeysym = 0xff7f;

// Refuses every grab: the session has no X server to grab keys from (Wayland,
// offscreen).
class UnavailableHotkeys : public GlobalHotkeys {
public:
    std::optional<std::string> grab(int, const Accelerator&) override {
        return std::string("global shortcuts are not available: this session has no X11 display");
    }
    void release(int) override {}
};

// Grabs keys on the root window of the X server Qt is connected to, and reads
// the grabbed presses and releases from Qt's native event stream.
class X11Hotkeys : public GlobalHotkeys, public QAbstractNativeEventFilter {
public:
    // The root is taken from the first screen in the setup. Installing the filter is what routes X
    // events to nativeEventFilter, so a QCoreApplication must already exist.
    X11Hotkeys(xcb_connection_t* connection, Handler handler)
        : connection_(connection),
          root_(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root),
          handler_(std::move(handler)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    // The filter is removed only while the application object still exists. The ungrab requests
    // are unchecked, so the flush is what actually sends them.
    ~X11Hotkeys() override {
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
        for (const auto& [id, grab] : grabs_) ungrab(grab);
        xcb_flush(connection_);
    }

    std::optional<std::string> grab(int id, const Accelerator& accelerator) override {
        // A key code of 0 means no key on the current keyboard mapping produces this keysym.
        const xcb_keycode_t keycode = keycode_of(accelerator.keysym);
        if (keycode == 0) return "the key " + accelerator.key + " is not on this keyboard";
        // lock_variants also refreshes lock_mask_, which on_press uses to ignore the lock bits.
        Grab grab{keycode, modifier_mask(accelerator.modifiers), lock_variants(), false};

        // The same shortcut with CapsLock or NumLock on is a different grab to X.
        std::vector<xcb_void_cookie_t> cookies;
        for (const uint16_t lock : grab.locks) {
            // Checked requests report their errors per cookie. Every variant is sent before any is
            // checked.
            cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, grab.modifiers | lock, keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        bool taken = false;
        bool failed = false;
        for (const xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                failed = true;
                // XCB_ACCESS means another client already holds that key and modifier combination.
                // Any other error is reported as a plain refusal.
                taken = taken || error->error_code == XCB_ACCESS;
                std::free(error);
            }
        }
        if (failed) {
            // Removes every variant, including the ones that succeeded, so no partial grab
            // remains.
            ungrab(grab);
            xcb_flush(connection_);
            if (taken) return accelerator.canonical() + " is already taken by another application";
            return "the X server refused to grab " + accelerator.canonical();
        }
        grabs_[id] = grab;
        return std::nullopt;
    }

    void release(int id) override {
        const auto found = grabs_.find(id);
        if (found == grabs_.end()) return;
        ungrab(found->second);
        grabs_.erase(found);
        xcb_flush(connection_);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        // Qt's xcb platform delivers raw X events under this type name. Anything else is left to
        // Qt.
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The high bit only marks events that were sent by another client, so it is masked off to
        // compare the event kind.
        const uint8_t kind = event->response_type & 0x7f;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        // Grabbed keys arrive on the root window; key events for the application's own windows are
        // left alone.
        if (key->event != root_) return false;
        // Returning true consumes the event, so Qt does not deliver it further.
        return kind == XCB_KEY_PRESS ? on_press(*key) : on_release(*key);
    }

private:
    struct Grab {
        xcb_keycode_t keycode;
        uint16_t modifiers;
        std::vector<uint16_t> locks;
        bool pressed;
    };

    bool on_press(const xcb_key_press_event_t& key) {
        // Keeps the eight modifier bits, dropping the mouse-button bits, and removes the lock
        // bits. For example, Control+Mod1 with NumLock on Mod2 is reduced to Control+Mod1 and
        // matches a grab of Ctrl+Alt.
        const uint16_t state = key.state & kModifierBits & ~lock_mask_;
        for (auto& [id, grab] : grabs_) {
            // The first grab with the same key code and modifiers wins.
            if (grab.keycode != key.detail || grab.modifiers != state) continue;
            // A held key repeats its press; report the first only.
            if (!grab.pressed) {
                grab.pressed = true;
                handler_(id, true);
            }
            // Repeated presses are still consumed, so they do not reach other handlers.
            return true;
        }
        return false;
    }

    // The modifiers may be let go before the key, so the key code alone ends a press.
    bool on_release(const xcb_key_press_event_t& key) {
        bool handled = false;
        // The ids are collected first and the handler runs after the loop. A handler that grabs or
        // releases therefore does not change grabs_ while it is being walked.
        std::vector<int> released;
        for (auto& [id, grab] : grabs_) {
            if (grab.keycode != key.detail || !grab.pressed) continue;
            grab.pressed = false;
            released.push_back(id);
            handled = true;
        }
        for (const int id : released) handler_(id, false);
        return handled;
    }

    void ungrab(const Grab& grab) {
        for (const uint16_t lock : grab.locks) {
            xcb_ungrab_key(connection_, grab.keycode, root_, grab.modifiers | lock);
        }
    }

    // Accelerator modifiers map to X bits in the common layout, with Alt on Mod1 and Super on
    // Mod4. Other bits are dropped.
    static uint16_t modifier_mask(unsigned modifiers) {
        uint16_t mask = 0;
        if (modifiers & kModifierShift) mask |= XCB_MOD_MASK_SHIFT;
        if (modifiers & kModifierControl) mask |= XCB_MOD_MASK_CONTROL;
        if (modifiers & kModifierAlt) mask |= XCB_MOD_MASK_1;
        if (modifiers & kModifierSuper) mask |= XCB_MOD_MASK_4;
        return mask;
    }

    // The key code that produces `keysym`, preferring the unshifted level.
    xcb_keycode_t keycode_of(xcb_keysym_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        // The server's key code range, inclusive at both ends.
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr);
        if (!mapping) return 0;
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
        const int per_code = mapping->keysyms_per_keycode;
        xcb_keycode_t found = 0;
        // Levels form the outer loop, so a match on level 0 of any key beats a match on level 1.
        // For example, if code 10 has the keysym at level 1 and code 38 has it at level 0, the
        // result is 38.
        for (int level = 0; level < per_code && found == 0; ++level) {
            for (int code = 0; code < count; ++code) {
                if (keysyms[code * per_code + level] == keysym) {
                    // Row `code` of the mapping belongs to key code min_keycode + code.
                    found = static_cast<xcb_keycode_t>(setup->min_keycode + code);
                    break;
                }
            }
        }
        // The xcb reply is allocated with malloc and is freed here on every path after a reply has
        // arrived.
        std::free(mapping);
        return found;
    }

    // CapsLock and the modifier NumLock sits on (usually Mod2) are ignored:
    // every grab is made once for each combination of them.
    std::vector<uint16_t> lock_variants() {
        // With NumLock on Mod2 this yields four variants: 0, Lock, Mod2 and Lock|Mod2. Without a
        // NumLock key it yields only 0 and Lock.
        const uint16_t num_lock = num_lock_mask();
        lock_mask_ = XCB_MOD_MASK_LOCK | num_lock;
        std::vector<uint16_t> variants{0, XCB_MOD_MASK_LOCK};
        if (num_lock != 0) {
            variants.push_back(num_lock);
            variants.push_back(XCB_MOD_MASK_LOCK | num_lock);
        }
        return variants;
    }

    uint16_t num_lock_mask() {
        const xcb_keycode_t num_lock = keycode_of(kNumLockKeysym);
        if (num_lock == 0) return 0;
        xcb_get_modifier_mapping_reply_t* mapping =
            xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
        if (!mapping) return 0;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping);
        const int per_modifier = mapping->keycodes_per_modifier;
        uint16_t mask = 0;
        // Modifier rows 0 to 7 are Shift, Lock, Control and Mod1 to Mod5, and row n stands for bit
        // 1<<n. The first row holding the NumLock key code wins.
        for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
            for (int i = 0; i < per_modifier; ++i) {
                if (codes[modifier * per_modifier + i] == num_lock) {
                    mask = static_cast<uint16_t>(1u << modifier);
                    break;
                }
            }
        }
        std::free(mapping);
        return mask;
    }

    // In an X key event the low eight state bits are keyboard modifiers and the higher bits are
    // mouse buttons.
    static constexpr uint16_t kModifierBits = 0xff;

    xcb_connection_t* connection_;
    xcb_window_t root_;
    Handler handler_;
    // Keyed by the caller's id. The same key may appear under several ids.
    std::map<int, Grab> grabs_;
    // Only CapsLock is ignored until the first grab also finds NumLock's modifier.
    uint16_t lock_mask_ = XCB_MOD_MASK_LOCK;
};

}  // namespace

// The X11 interface exists only when a QGuiApplication runs on the xcb platform. Any other
// session, including Wayland or offscreen, gets the refusing grabber.
std::unique_ptr<GlobalHotkeys> make_global_hotkeys(GlobalHotkeys::Handler handler) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return std::make_unique<UnavailableHotkeys>();
    return std::make_unique<X11Hotkeys>(x11->connection(), std::move(handler));
}

}  // namespace quorvalent
