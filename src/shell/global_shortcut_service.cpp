/*
 * Keeps system-wide hotkeys, keyed by the canonical form of their accelerator. register grabs the
 * key through the platform layer under a fresh id and stores the calling page's post function. The
 * platform's callback reaches on_hotkey, which looks the registration up by id and posts an event
 * to that page. shutdown clears the registrations and then destroys the platform object.
 */
#include "global_shortcut_service.h"

#include "accelerator.h"
#include "call_args.h"

#include "platform/global_hotkeys.h"

#include <functional>
#include <map>

namespace quorvalent {
namespace {

class GlobalShortcutService : public ShellService {
public:
    GlobalShortcutService()
        : hotkeys_(make_global_hotkeys([this](int id, bool pressed) { on_hotkey(id, pressed); })) {}

    std::string prefix() const override { return "global_shortcut"; }

    bool handle(const BridgeCall& call, ReplyPtr reply) override {
        const std::string op = call.name.substr(prefix().size() + 1);
        // Any other operation is left for other services.
        if (op != "is_registered" && op != "register" && op != "unregister") return false;
        const auto text = string_arg(call.args, "shortcut");
        if (!text) {
            reply->reject(invalid_args(call, "shortcut must be a string"));
            return true;
        }
        const AcceleratorParse parsed = parse_accelerator(*text);
        if (!parsed.accelerator) {
            // The parser's error text is passed on unchanged.
            reply->reject(parsed.error);
            return true;
        }
        // "alt+space" and "Alt+Space" are one registration.
        const std::string key = parsed.accelerator->canonical();
        const auto found = registrations_.find(key);

        if (op == "is_registered") {
            reply->resolve(found != registrations_.end());
        } else if (op == "register") {
            if (found != registrations_.end()) {
                // A second registration of the same accelerator is rejected, quoting the text as
                // given.
                reply->reject(*text + " is already registered");
                return true;
            }
            // The id is used up even if the grab fails, so ids are never reused.
            const int id = next_id_++;
            if (const auto error = hotkeys_->grab(id, *parsed.accelerator)) {
                reply->reject(*error);
                return true;
            }
            // The caller's post function is stored, so events go to the page that registered.
            registrations_[key] = Registration{id, *text, call.post_to_page};
            reply->resolve(nullptr);
        } else {
            // Unregistering an unknown shortcut still resolves null.
            if (found != registrations_.end()) {
                hotkeys_->release(found->second.id);
                registrations_.erase(found);
            }
            reply->resolve(nullptr);
        }
        return true;
    }

    void shutdown() override {
        registrations_.clear();
        hotkeys_.reset();
    }

private:
    struct Registration {
        int id;
        std::string text;  // as the page registered it; sent back with its events
        std::function<void(const std::string&, std::string)> post_to_page;
    };

    void on_hotkey(int id, bool pressed) {
        // The map is keyed by text, so the id needs a linear scan.
        for (const auto& [key, registration] : registrations_) {
            if (registration.id != id) continue;
            OrderedJson event = OrderedJson::object();
            event["shortcut"] = registration.text;
            event["state"] = pressed ? "Pressed" : "Released";
            // Posts e.g. {"shortcut": "Alt+Space", "state": "Pressed"} under "global-shortcut",
            // using the text as the page registered it.
            if (registration.post_to_page) registration.post_to_page("global-shortcut", to_json_text(event));
            return;
        }
    }

    std::unique_ptr<GlobalHotkeys> hotkeys_;
    std::map<std::string, Registration> registrations_;
    int next_id_ = 1;
};

}  // namespace

std::unique_ptr<ShellService> make_global_shortcut_service() {
    return std::make_unique<GlobalShortcutService>();
}

}  // namespace quorvalent
