/*
 * Builds each top-level window from one web view, its page, a web channel and a Bridge registered
 * as "bridge", injects the bridge script and the app's page scripts, then loads the start URL. The
 * page refuses popups and keeps navigation on app pages. It hands clicked outside links to the
 * system opener when opener_allows agrees, and grants desktop video capture only to the app's own
 * origin. Closing asks ShellApp's window hook, which may keep the window open.
 */
#include "shell_window.h"

#include "bridge.h"
#include "embedded_scheme.h"
#include "opener_rule.h"
#include "shell_app.h"

#include "platform/opener.h"

#include <QCloseEvent>
#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace quorvalent {
namespace {

QString read_resource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("missing resource " + path.toStdString());
    return QString::fromUtf8(file.readAll());
}

QWebEngineScript main_frame_script(const QString& name, const QString& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    // Runs at document creation, in the page's own JavaScript world and the top frame only, before
    // any script of the page itself.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

// QWebChannel's client stays inside the bridge's closure instead of becoming a page global.
QString bridge_script_source() {
    return "(function(){\n" + read_resource(":/qtwebchannel/qwebchannel.js") + "\n" +
           read_resource(":/shell/bridge.js") + "\n})();";
}

}  // namespace

ShellPage::ShellPage(ShellApp& app, QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), app_(app) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &ShellPage::on_feature_permission);
}

bool ShellPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
    if (app_.is_app_page(url)) return true;
    // An outside web, mail or phone link the user clicks in the top frame goes to the default
    // handler; other schemes (file:, smb:, custom handlers) are not handed to the system.
    const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
    if (is_main_frame && type == NavigationTypeLinkClicked && opener_allows(address))
        open_with_default_handler(address);
    // Every non-app address is refused in the view, whatever the navigation type or frame, whether
    // or not it was handed to the opener.
    return false;
}

QWebEnginePage* ShellPage::createWindow(WebWindowType) {
    // Returning null makes requests for a new window or tab open nothing.
    return nullptr;
}

void ShellPage::on_feature_permission(const QUrl& origin, Feature feature) {
    const bool own_origin = app_.is_app_page(origin);
    // Only desktop video capture from an app page is granted; a camera or microphone request, or
    // screen capture from another origin, is denied.
    const bool granted = own_origin && feature == DesktopVideoCapture;
    setFeaturePermission(origin, feature, granted ? PermissionGrantedByUser : PermissionDeniedByUser);
}

ShellWindow::ShellWindow(ShellApp& app, const WindowConfig& config)
    : app_(app),
      label_(config.label),
      view_(new QWebEngineView(this)),
      page_(new ShellPage(app, app.profile(), view_)),
      channel_(new QWebChannel(page_)),
      bridge_(new Bridge(app, config.label, channel_)) {
    // Closing only hides the window, so it stays alive in ShellApp's map until shut_down deletes
    // it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QString::fromStdString(config.title));
    setWindowIcon(QIcon(QPixmap::fromImage(app.context().window_icon)));
    setMinimumSize(config.min_width, config.min_height);
    resize(config.width, config.height);
    // A fixed size overrides the minimum set above.
    if (!config.resizable) setFixedSize(config.width, config.height);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);

    channel_->registerObject(QStringLiteral("bridge"), bridge_);
    page_->setWebChannel(channel_);
    page_->scripts().insert(main_frame_script(QStringLiteral("quorvalent-bridge"), bridge_script_source()));
    for (const auto& [name, source] : app.page_scripts()) {
        page_->scripts().insert(
            main_frame_script(QString::fromStdString(name), QString::fromStdString(source)));
    }
    view_->setPage(page_);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    // Loading comes last, after the channel and scripts are in place for the first document.
    page_->load(app.start_url(config));
}

void ShellWindow::closeEvent(QCloseEvent* event) {
    WindowEvent window_event{WindowEvent::Kind::CloseRequested};
    app_.window_close_requested(*this, window_event);
    if (window_event.close_prevented) {
        event->ignore();
    } else {
        event->accept();
    }
}

}  // namespace quorvalent
