/*
 * Sets up the tray icon and its menu and handles their events. Menu items show and focus the
 * window main and may then emit a front-end event, while quit exits the app. A left click on the
 * icon shows the window only once the button is released, which LeftReleaseWatcher waits for
 * through an application-wide event filter.
 */
#include "tray.h"

#include "shell/shell_app.h"
#include "shell/shell_window.h"
#include "shell/window_focus.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <array>

namespace quorvalent {
namespace {

struct TrayItem {
    const char* id;
    const char* label;
    const char* event;  // emitted after showing the window, or nullptr
};

// Each item's id becomes its action's object name and is the key handle_tray_menu_event looks up;
// the menu order follows this array.
constexpr std::array<TrayItem, 5> kTrayItems{{
    {"open", "打开主窗口", nullptr},
    {"ocr", "截图识别", "tray-open-ocr"},
    {"new_chat", "新建对话", "tray-new-chat"},
    {"settings", "设置", "tray-open-settings"},
    {"quit", "退出程序", nullptr},
}};

// Some tray hosts report a left click when the button goes down. The window
// should only come up once it is released, so a press still held waits for
// the release.
class LeftReleaseWatcher : public QObject {
public:
    explicit LeftReleaseWatcher(ShellApp& app) : QObject(&app), app_(app) {}

    void on_trigger() {
        if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
            handle_tray_icon_event(app_, TrayIconEvent::LeftClickReleased);
            return;
        }
        // waiting_ keeps repeated triggers during one press from installing the filter more than
        // once.
        if (!waiting_) {
            waiting_ = true;
            qApp->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            waiting_ = false;
            qApp->removeEventFilter(this);
            handle_tray_icon_event(app_, TrayIconEvent::LeftClickReleased);
        }
        // The release is passed on, not consumed, so the rest of the application still receives
        // it.
        return QObject::eventFilter(watched, event);
    }

private:
    ShellApp& app_;
    bool waiting_ = false;
};

}  // namespace

bool show_and_focus_main_window(ShellApp& app) {
    ShellWindow* window = app.window("main");
    if (!window) return false;
    show_and_focus(window);
    return true;
}

void handle_tray_icon_event(ShellApp& app, TrayIconEvent event) {
    if (event == TrayIconEvent::LeftClickReleased) show_and_focus_main_window(app);
}

void handle_tray_menu_event(ShellApp& app, const std::string& item_id) {
    if (item_id == "quit") {
        app.exit(0);
        return;
    }
    for (const TrayItem& item : kTrayItems) {
        if (item_id != item.id || item_id == "quit") continue;
        // The event is emitted only when the window main exists and the item has one, so open just
        // shows the window. An id not in the table does nothing.
        if (show_and_focus_main_window(app) && item.event) app.emit_event(item.event);
        return;
    }
}

std::optional<std::string> setup_tray(ShellApp& app) {
    const QImage& icon_image = app.context().window_icon;
    if (icon_image.isNull()) return "no default window icon";

    auto* menu = new QMenu();
    for (const TrayItem& item : kTrayItems) {
        QAction* action = menu->addAction(QString::fromUtf8(item.label));
        action->setObjectName(QString::fromUtf8(item.id));
        const std::string id = item.id;
        // app is the connection's context, so the handler stops once the app object is destroyed;
        // the id is captured by value.
        QObject::connect(action, &QAction::triggered, &app, [&app, id] { handle_tray_menu_event(app, id); });
    }

    // The icon is built from a copy of the context image, so the tray does not refer to that
    // image.
    auto* tray = new QSystemTrayIcon(QIcon(QPixmap::fromImage(icon_image.copy())));
    tray->setObjectName(QStringLiteral("main-tray"));
    tray->setToolTip(QString::fromStdString(app.context().config.product_name));
    tray->setContextMenu(menu);
    app.adopt(tray);
    menu->setParent(nullptr);
    // The menu has no parent, so it is freed by deleteLater once the adopted tray is destroyed.
    QObject::connect(tray, &QObject::destroyed, menu, &QObject::deleteLater);

    // The watcher's parent is app, so it lives as long as the app.
    auto* watcher = new LeftReleaseWatcher(app);
    QObject::connect(tray, &QSystemTrayIcon::activated, &app,
                     [watcher](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) watcher->on_trigger();
                     });
    tray->show();
    return std::nullopt;
}

}  // namespace quorvalent
