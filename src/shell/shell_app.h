#pragma once

#include "app_context.h"
#include "bridge_call.h"
#include "reply.h"
#include "service.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QWebEngineProfile;

namespace quorvalent {

class Bridge;
class ShellWindow;

struct WindowEvent {
    enum class Kind { CloseRequested };
    Kind kind;
    bool close_prevented = false;
    void prevent_close() { close_prevented = true; }
};

// The running shell: windows, pages, bridge routing, events and services.
// Lives on the main thread from the start of the event loop to the exit.
class ShellApp : public QObject {
    Q_OBJECT
public:
    using CommandHandler = std::function<bool(const BridgeCall&, ReplyPtr)>;
    using SetupHook = std::function<std::optional<std::string>(ShellApp&)>;
    using WindowEventHook = std::function<void(ShellWindow&, WindowEvent&)>;
    using ServiceFactory = std::function<std::unique_ptr<ShellService>(ShellApp&)>;

    ShellApp(const AppContext& context, CommandHandler handler, WindowEventHook window_hook);
    ~ShellApp() override;

    const AppContext& context() const { return context_; }
    QWebEngineProfile* profile() const { return profile_; }

    void add_service(std::unique_ptr<ShellService> service);
    // A script every page of every window runs before its own scripts.
    void add_page_script(std::string name, std::string source);
    const std::vector<std::pair<std::string, std::string>>& page_scripts() const { return page_scripts_; }
    // Creates the configured windows; throws std::runtime_error on failure.
    void create_windows();

    ShellWindow* window(const std::string& label) const;
    std::vector<ShellWindow*> windows() const;

    // Sends an event (payload as JSON text) to every listener of every page,
    // or of the window `target` only.
    void emit_event(const std::string& name, const std::string& payload_json = "null");
    void emit_event_to(const std::string& target, const std::string& name,
                       const std::string& payload_json = "null");

    // The shell keeps `object` until the application exits (the tray icon).
    void adopt(QObject* object);
    // Ends the event loop with `code`.
    void exit(int code);
    // Stops services and releases windows; called once after the event loop ends.
    void shut_down();

    // The page origin that the bridge trusts.
    bool is_app_page(const QUrl& url) const;
    QUrl start_url(const WindowConfig& window) const;

    // Entry point of every bridge call.
    void handle_call(Bridge& bridge, int id, const QString& name, const QString& args, bool bytes);
    // Called by a window when the user asks to close it.
    void window_close_requested(ShellWindow& window, WindowEvent& event);

private:
    void route(const BridgeCall& call, ReplyPtr reply);

    const AppContext& context_;
    CommandHandler command_handler_;
    WindowEventHook window_event_hook_;
    QWebEngineProfile* profile_ = nullptr;
    std::vector<std::unique_ptr<ShellService>> services_;
    std::vector<std::pair<std::string, std::string>> page_scripts_;
    std::map<std::string, QPointer<ShellWindow>> windows_;
    std::vector<QPointer<QObject>> adopted_;
};

class ShellRunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Collects what the shell is started with, then runs it.
class ShellBuilder {
public:
    ShellBuilder& service(ShellApp::ServiceFactory factory);
    ShellBuilder& command_handler(ShellApp::CommandHandler handler);
    ShellBuilder& setup_hook(ShellApp::SetupHook hook);
    ShellBuilder& window_event_hook(ShellApp::WindowEventHook hook);

    // Runs the event loop until the application exits and returns its exit
    // code. Throws ShellRunError when the run cannot start or set up.
    int run(AppContext context);

private:
    std::vector<ShellApp::ServiceFactory> services_;
    ShellApp::CommandHandler command_handler_;
    ShellApp::SetupHook setup_hook_;
    ShellApp::WindowEventHook window_event_hook_;
};

}  // namespace quorvalent
