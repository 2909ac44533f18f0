#include "window_focus.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace quorvalent {
namespace {

// Focuses the window at its first expose after being shown, then goes away.
class FocusOnExpose : public QObject {
public:
    explicit FocusOnExpose(QWidget* widget) : QObject(widget), widget_(widget) {
        widget->windowHandle()->installEventFilter(this);
        // Some window managers never send an expose for a window they map unchanged.
        QTimer::singleShot(500, this, [this] { finish(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && widget_->windowHandle()->isExposed()) {
            QTimer::singleShot(0, this, [this] { finish(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void finish() {
        if (done_) return;
        done_ = true;
        if (widget_) {
            widget_->raise();
            widget_->activateWindow();
        }
        deleteLater();
    }

    QPointer<QWidget> widget_;
    bool done_ = false;
};

}  // namespace

void show_and_focus(QWidget* window) {
    const bool was_hidden = !window->isVisible() || window->isMinimized();
    if (window->isMinimized()) {
        window->showNormal();
    } else {
        window->show();
    }
    window->raise();
    window->activateWindow();
    if (was_hidden && window->windowHandle()) new FocusOnExpose(window);
}

}  // namespace quorvalent
