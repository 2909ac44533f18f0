/*
 * Provides three bridge services built on ShellApp: window queries and commands, page event
 * emission, and application identity. Each handle strips its prefix and one separator from the
 * call name, answers through the reply, and returns false for operations it does not know.
 * WindowService keeps its per-window operations in a name-to-function table filled once in the
 * constructor. Operations that need no window are checked before that table.
 */
#include "core_services.h"

#include "shell_app.h"
#include "shell_window.h"
#include "window_focus.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWindow>

#include <functional>
#include <map>

namespace quorvalent {
namespace {

// An absent key and a non-string value both give the fallback, which defaults to an empty string.
std::string text_arg(const Json& args, const char* key, const std::string& fallback = {}) {
    const auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

Json size_json(const QSize& size) {
    return Json{{"width", size.width()}, {"height", size.height()}};
}
Json point_json(const QPoint& point) {
    return Json{{"x", point.x()}, {"y", point.y()}};
}

// A missing screen becomes JSON null. Position and size come from the screen's geometry, and
// scaleFactor from its device pixel ratio.
Json monitor_json(const QScreen* screen) {
    if (!screen) return nullptr;
    return Json{{"name", screen->name().toStdString()},
                {"position", point_json(screen->geometry().topLeft())},
                {"size", size_json(screen->geometry().size())},
                {"scaleFactor", screen->devicePixelRatio()}};
}

class WindowService : public ShellService {
public:
    explicit WindowService(ShellApp& app) : app_(app) {
        using W = ShellWindow*;
        // Each entry takes the target window and the call's arguments and returns the reply value.
        // Commands return null.
        ops_ = {
            {"is_visible", [](W w, const Json&) -> Json { return w->isVisible(); }},
            {"is_focused", [](W w, const Json&) -> Json { return w->isActiveWindow(); }},
            {"is_maximized", [](W w, const Json&) -> Json { return w->isMaximized(); }},
            {"is_minimized", [](W w, const Json&) -> Json { return w->isMinimized(); }},
            {"is_fullscreen", [](W w, const Json&) -> Json { return w->isFullScreen(); }},
            {"title", [](W w, const Json&) -> Json { return w->windowTitle().toStdString(); }},
            {"inner_size", [](W w, const Json&) -> Json { return size_json(w->size()); }},
            {"outer_size", [](W w, const Json&) -> Json { return size_json(w->frameGeometry().size()); }},
            {"inner_position", [](W w, const Json&) -> Json { return point_json(w->geometry().topLeft()); }},
            {"outer_position",
             [](W w, const Json&) -> Json { return point_json(w->frameGeometry().topLeft()); }},
            {"scale_factor", [](W w, const Json&) -> Json { return w->devicePixelRatioF(); }},
            {"theme",
             [](W w, const Json&) -> Json {
                 // Reads the theme from the palette's window colour: a lightness below 128 (e.g.
                 // 40) gives "dark", and 128 or above gives "light".
                 return w->palette().color(QPalette::Window).lightness() < 128 ? "dark" : "light";
             }},
            {"current_monitor", [](W w, const Json&) -> Json { return monitor_json(w->screen()); }},
            {"show",
             [](W w, const Json&) -> Json {
                 w->show();
                 return nullptr;
             }},
            {"hide",
             [](W w, const Json&) -> Json {
                 w->hide();
                 return nullptr;
             }},
            {"set_focus",
             [](W w, const Json&) -> Json {
                 show_and_focus(w);
                 return nullptr;
             }},
            {"close",
             [](W w, const Json&) -> Json {
                 w->close();
                 return nullptr;
             }},
            {"toggle_maximize",
             [](W w, const Json&) -> Json {
                 w->isMaximized() ? w->showNormal() : w->showMaximized();
                 return nullptr;
             }},
            {"set_position",
             [](W w, const Json& args) -> Json {
                 // A missing coordinate keeps the current one, so {"x": 100} moves the window to x
                 // 100 at its present y.
                 w->move(args.value("x", w->x()), args.value("y", w->y()));
                 return nullptr;
             }},
            {"start_dragging",
             [](W w, const Json&) -> Json {
                 // Without a native window handle the call does nothing but still resolves.
                 if (QWindow* handle = w->windowHandle()) handle->startSystemMove();
                 return nullptr;
             }},
        };
    }

    std::string prefix() const override { return "window"; }

    bool handle(const BridgeCall& call, ReplyPtr reply) override {
        const std::string op = call.name.substr(prefix().size() + 1);
        // list, available_monitors and cursor_position are answered before the table lookup, so
        // they need no target window.
        if (op == "list") {
            Json labels = Json::array();
            for (ShellWindow* window : app_.windows()) labels.push_back(window->label());
            reply->resolve(labels);
            return true;
        }
        if (op == "available_monitors") {
            Json monitors = Json::array();
            for (const QScreen* screen : QGuiApplication::screens()) monitors.push_back(monitor_json(screen));
            reply->resolve(monitors);
            return true;
        }
        if (op == "cursor_position") {
            reply->resolve(point_json(QCursor::pos()));
            return true;
        }
        const auto found = ops_.find(op);
        if (found == ops_.end()) return false;
        // The target is the "label" argument when it is a string, otherwise the calling window, so
        // a page acts on itself by default.
        const std::string label = text_arg(call.args, "label", call.window_label);
        ShellWindow* window = app_.window(label);
        // An unknown label rejects the call instead of returning false, because the operation
        // itself was recognised.
        if (!window) {
            reply->reject("window not found: " + label);
            return true;
        }
        reply->resolve(found->second(window, call.args));
        return true;
    }

private:
    ShellApp& app_;
    std::map<std::string, std::function<Json(ShellWindow*, const Json&)>> ops_;
};

class EventService : public ShellService {
public:
    explicit EventService(ShellApp& app) : app_(app) {}
    std::string prefix() const override { return "event"; }

    bool handle(const BridgeCall& call, ReplyPtr reply) override {
        const std::string op = call.name.substr(prefix().size() + 1);
        const std::string event = text_arg(call.args, "event");
        // The payload is passed on as JSON text; an absent payload becomes the text of a null
        // value.
        const std::string payload = to_json_text(call.args.value("payload", Json()));
        if (op == "listen" || op == "unlisten") {
            // Listeners live in the page; the call only passes the permission check.
            reply->resolve(Json());
        } else if (op == "emit" || op == "emit_to") {
            // A missing or non-string event name rejects both emit forms before anything is sent.
            if (event.empty()) {
                reply->reject("invalid args for command " + call.name + ": missing event name");
                return true;
            }
            // emit goes to app_.emit_event with no target. emit_to passes the "target" argument,
            // which is an empty string when absent.
            if (op == "emit") {
                app_.emit_event(event, payload);
            } else {
                app_.emit_event_to(text_arg(call.args, "target"), event, payload);
            }
            reply->resolve(Json());
        } else {
            return false;
        }
        return true;
    }

private:
    ShellApp& app_;
};

class AppInfoService : public ShellService {
public:
    explicit AppInfoService(ShellApp& app) : app_(app) {}
    std::string prefix() const override { return "app"; }

    bool handle(const BridgeCall& call, ReplyPtr reply) override {
        // Answers come from the configuration that is read-only after start-up; no operation reads
        // the call's arguments.
        const AppConfig& config = app_.context().config;
        const std::string op = call.name.substr(prefix().size() + 1);
        if (op == "name") {
            reply->resolve(config.product_name);
        } else if (op == "version") {
            reply->resolve(config.version);
        } else if (op == "identifier") {
            reply->resolve(config.identifier);
        } else {
            return false;
        }
        return true;
    }

private:
    ShellApp& app_;
};

}  // namespace

// Each factory binds its service to the ShellApp by reference, so the ShellApp must outlive the
// service.
std::unique_ptr<ShellService> make_window_service(ShellApp& app) {
    return std::make_unique<WindowService>(app);
}
std::unique_ptr<ShellService> make_event_service(ShellApp& app) {
    return std::make_unique<EventService>(app);
}
std::unique_ptr<ShellService> make_app_info_service(ShellApp& app) {
    return std::make_unique<AppInfoService>(app);
}

}  // namespace quorvalent
