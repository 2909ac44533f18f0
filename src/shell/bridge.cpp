/*
 * Connects a window's page to the shell. Bridge receives page calls and passes them to ShellApp,
 * while PageLink lets worker threads send answers back.
 */
#include "bridge.h"

#include "shell_app.h"

#include <QMetaObject>

namespace quorvalent {

void PageLink::detach() {
    std::lock_guard lock(mutex_);
    bridge_ = nullptr;
}

void PageLink::send_reply(int id, bool ok, std::string text) {
    std::lock_guard lock(mutex_);
    if (!bridge_) return;
    Bridge* bridge = bridge_;
    // The mutex is held while posting, so detach cannot clear the pointer between the check and
    // the queued call. The lambda then runs on the bridge's thread.
    QMetaObject::invokeMethod(
        bridge,
        [bridge, id, ok, text = std::move(text)] {
            emit bridge->reply(id, ok, QString::fromStdString(text));
        },
        Qt::QueuedConnection);
}

void PageLink::send_message(const std::string& topic, std::string json_text) {
    std::lock_guard lock(mutex_);
    if (!bridge_) return;
    Bridge* bridge = bridge_;
    QMetaObject::invokeMethod(
        bridge,
        [bridge, topic, text = std::move(json_text)] {
            emit bridge->message(QString::fromStdString(topic), QString::fromStdString(text));
        },
        Qt::QueuedConnection);
}

Bridge::Bridge(ShellApp& app, std::string window_label, QObject* parent)
    : QObject(parent),
      app_(app),
      window_label_(std::move(window_label)),
      link_(std::make_shared<PageLink>(this)) {}

// Once the link is detached, replies and messages from work that is still running are dropped.
Bridge::~Bridge() {
    link_->detach();
}

void Bridge::call(int id, const QString& name, const QString& args, bool bytes) {
    app_.handle_call(*this, id, name, args, bytes);
}

}  // namespace quorvalent
