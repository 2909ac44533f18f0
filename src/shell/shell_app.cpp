/*
 * Runs the desktop shell: ShellBuilder::run builds the Qt application and one ShellApp, then
 * creates the configured windows once the event loop starts. Each bridge call enters handle_call,
 * which checks permissions, decodes the arguments and hands a one-shot Reply to route. Route tries
 * the service owning the name's prefix, then the command handler. Windows are kept by label in
 * guarded pointers, so destroyed ones drop out of window() and windows().
 */
#include "shell_app.h"

#include "app_paths.h"
#include "bridge.h"
#include "core_services.h"
#include "embedded_scheme.h"
#include "http_service.h"
#include "shell_window.h"
#include "web_engine_environment.h"

#include "platform/display.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <cstdio>

namespace quorvalent {
namespace {

// The text before the first dot: "window.close" gives "window", and a name without a dot gives an
// empty prefix.
std::string operation_prefix(const std::string& name) {
    const auto dot = name.find('.');
    return dot == std::string::npos ? std::string{} : name.substr(0, dot);
}

QWebEngineProfile* make_profile(const AppContext& context, QObject* parent) {
    const AppPaths paths = AppPaths::for_identifier(context.config.identifier);
    // A named profile keeps local storage on disk; the default one is off the record.
    auto* profile = new QWebEngineProfile(QStringLiteral("quorvalent"), parent);
    profile->setPersistentStoragePath(QString::fromStdString((paths.data / "webview").string()));
    profile->setCachePath(QString::fromStdString((paths.cache / "webview").string()));
    // Cookies are never kept across runs, and HTTP responses are cached in memory only.
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    QWebEngineSettings* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    return profile;
}

// A missing resource throws from the ShellApp constructor, so run ends with std::runtime_error
// rather than ShellRunError.
std::string shell_script(const QString& resource) {
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing resource " + resource.toStdString());
    return file.readAll().toStdString();
}

}  // namespace

ShellApp::ShellApp(const AppContext& context, CommandHandler handler, WindowEventHook window_hook)
    : context_(context),
      command_handler_(std::move(handler)),
      window_event_hook_(std::move(window_hook)),
      profile_(make_profile(context, this)) {
    profile_->installUrlSchemeHandler(kAppScheme, new EmbeddedSchemeHandler(context.files, profile_));
    // Built-in services come before any builder factory's, and route takes the first prefix match,
    // so these four win over a later service with the same prefix.
    add_service(make_window_service(*this));
    add_service(make_event_service(*this));
    add_service(make_app_info_service(*this));
    add_service(make_http_service());
    add_page_script("quorvalent-app-fetch-shim", shell_script(QStringLiteral(":/shell/app_fetch_shim.js")));
}

ShellApp::~ShellApp() = default;

void ShellApp::add_service(std::unique_ptr<ShellService> service) {
    services_.push_back(std::move(service));
}

void ShellApp::add_page_script(std::string name, std::string source) {
    page_scripts_.emplace_back(std::move(name), std::move(source));
}

void ShellApp::create_windows() {
    for (const WindowConfig& config : context_.config.windows) {
        auto* window = new ShellWindow(*this, config);
        windows_[config.label] = window;
        if (config.visible) window->show();
        if (config.focus) window->activateWindow();
    }
}

ShellWindow* ShellApp::window(const std::string& label) const {
    const auto it = windows_.find(label);
    // A guarded pointer reads null once its window is destroyed, so this returns nullptr then too.
    return it == windows_.end() ? nullptr : it->second.data();
}

std::vector<ShellWindow*> ShellApp::windows() const {
    std::vector<ShellWindow*> out;
    for (const auto& [label, window] : windows_) {
        if (window) out.push_back(window.data());
    }
    return out;
}

void ShellApp::emit_event(const std::string& name, const std::string& payload_json) {
    for (ShellWindow* window : windows()) emit_event_to(window->label(), name, payload_json);
}

void ShellApp::emit_event_to(const std::string& target, const std::string& name,
                             const std::string& payload_json) {
    ShellWindow* window = this->window(target);
    if (!window) return;
    Json message = Json::object();
    message["event"] = name;
    // Payload text that is not valid JSON is sent as null: a payload of "{bad" yields
    // {"event":name,"payload":null} on the "event" topic.
    message["payload"] = Json::parse(payload_json, nullptr, false);
    if (message["payload"].is_discarded()) message["payload"] = nullptr;
    window->bridge()->link()->send_message("event", to_json_text(message));
}

void ShellApp::adopt(QObject* object) {
    // Qt deletes a child together with the app at the latest; the guarded pointer lets shut_down
    // delete it earlier and skip it if it is already gone.
    object->setParent(this);
    adopted_.emplace_back(object);
}

void ShellApp::exit(int code) {
    QCoreApplication::exit(code);
}

void ShellApp::shut_down() {
    for (auto& object : adopted_) delete object.data();
    adopted_.clear();
    // Windows are hidden before services shut down but deleted only afterwards, so a service's
    // shutdown still finds every window through window() and windows().
    for (ShellWindow* window : windows()) window->hide();
    for (auto& service : services_) service->shutdown();
    for (ShellWindow* window : windows()) delete window;
    windows_.clear();
    services_.clear();
}

// With a development URL, any page on its scheme, host and port counts as an app page, whatever
// the path.
bool ShellApp::is_app_page(const QUrl& url) const {
    if (is_app_url(url)) return true;
#ifdef QUORVALENT_DEV_URL
    const QUrl dev(QStringLiteral(QUORVALENT_DEV_URL));
    return url.scheme() == dev.scheme() && url.host() == dev.host() && url.port() == dev.port();
#else
    return false;
#endif
}

QUrl ShellApp::start_url(const WindowConfig& window) const {
#ifdef QUORVALENT_DEV_URL
    // The window URL is resolved against the development URL: with an empty base path,
    // "settings.html" becomes "/settings.html" on the development server.
    return QUrl(QStringLiteral(QUORVALENT_DEV_URL)).resolved(QUrl(QString::fromStdString(window.url)));
#else
    return app_url(QString::fromStdString(window.url));
#endif
}

void ShellApp::handle_call(Bridge& bridge, int id, const QString& name_text, const QString& args,
                           bool bytes) {
    auto link = bridge.link();
    // The reply answers through the link under this call's id; if every holder drops it
    // unanswered, its destructor rejects the call.
    auto reply = std::make_shared<Reply>(
        [link, id](bool ok, std::string text) { link->send_reply(id, ok, std::move(text)); });
    const std::string name = name_text.toStdString();

    ShellWindow* window = this->window(bridge.window_label());
    // A window that is gone, or whose page has left the app origin, is checked as non-local.
    const bool local_page = window && is_app_page(window->page()->url());
    if (!context_.permissions.allows(bridge.window_label(), local_page, name)) {
        reply->reject("Command " + name + " not allowed by ACL");
        return;
    }

    BridgeCall call;
    call.name = name;
    call.window_label = bridge.window_label();
    call.post_to_page = [link](const std::string& topic, std::string json_text) {
        link->send_message(topic, std::move(json_text));
    };
    // Binary calls carry base64 text decoded into call.bytes, leaving call.args as constructed;
    // other calls must parse to a JSON object, so "[1,2]" or malformed text is rejected.
    if (bytes) {
        call.bytes = QByteArray::fromBase64(args.toUtf8()).toStdString();
    } else {
        call.args = Json::parse(args.toStdString(), nullptr, false);
        if (call.args.is_discarded() || !call.args.is_object()) {
            reply->reject("invalid args for command " + name + ": expected a JSON object");
            return;
        }
    }
    route(call, std::move(reply));
}

void ShellApp::route(const BridgeCall& call, ReplyPtr reply) {
    // The first service with a matching prefix owns the name: if it declines, the call is rejected
    // as not found without asking the command handler.
    const std::string prefix = operation_prefix(call.name);
    if (!prefix.empty()) {
        for (const auto& service : services_) {
            if (service->prefix() == prefix) {
                if (!service->handle(call, reply)) reply->reject("Command " + call.name + " not found");
                return;
            }
        }
    }
    // Names with no dot or an unclaimed prefix reach the command handler, and are rejected when it
    // is absent or returns false.
    if (command_handler_ && command_handler_(call, reply)) return;
    reply->reject("Command " + call.name + " not found");
}

void ShellApp::window_close_requested(ShellWindow& window, WindowEvent& event) {
    if (window_event_hook_) window_event_hook_(window, event);
}

ShellBuilder& ShellBuilder::service(ShellApp::ServiceFactory factory) {
    services_.push_back(std::move(factory));
    return *this;
}

ShellBuilder& ShellBuilder::command_handler(ShellApp::CommandHandler handler) {
    command_handler_ = std::move(handler);
    return *this;
}

ShellBuilder& ShellBuilder::setup_hook(ShellApp::SetupHook hook) {
    setup_hook_ = std::move(hook);
    return *this;
}

ShellBuilder& ShellBuilder::window_event_hook(ShellApp::WindowEventHook hook) {
    window_event_hook_ = std::move(hook);
    return *this;
}

int ShellBuilder::run(AppContext context) {
    if (const auto reason = display_unavailable_reason()) throw ShellRunError(*reason);
    prepare_web_engine_environment();
    register_app_scheme();

    // QApplication keeps references to argc and argv, so they must outlive it.
    static int argc = 1;
    static char program_name[] = "quorvalent";
    static char* argv[] = {program_name, nullptr};
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(context.config.product_name));
    QApplication::setApplicationVersion(QString::fromStdString(context.config.version));
    // Closing every window leaves the loop running; only an explicit exit ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    ShellApp app(context, command_handler_, window_event_hook_);
    for (const auto& factory : services_) app.add_service(factory(app));

    std::optional<std::string> setup_error;
    // Runs on the loop's first turn; the setup hook runs only if window creation succeeded, and
    // either failure is stored in setup_error.
    QTimer::singleShot(0, &app, [&] {
        try {
            app.create_windows();
        } catch (const std::exception& error) {
            setup_error = error.what();
        }
        if (!setup_error && setup_hook_) {
            if (auto hook_error = setup_hook_(app)) {
                setup_error = "error encountered during setup hook: " + *hook_error;
            }
        }
        // The 101 only stops the loop: run then shuts down and throws ShellRunError with
        // setup_error instead of returning the code.
        if (setup_error) QCoreApplication::exit(101);
    });

    const int code = QApplication::exec();
    app.shut_down();
    if (setup_error) throw ShellRunError("Failed to setup app: " + *setup_error);
    return code;
}

}  // namespace quorvalent
