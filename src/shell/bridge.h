#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <string>

namespace quorvalent {

class Bridge;
class ShellApp;

// A thread-safe handle on one page's bridge: answers and stream messages from
// worker threads go through it and are dropped once the page is gone.
class PageLink {
public:
    explicit PageLink(Bridge* bridge) : bridge_(bridge) {}
    void detach();
    void send_reply(int id, bool ok, std::string text);
    void send_message(const std::string& topic, std::string json_text);

private:
    std::mutex mutex_;
    Bridge* bridge_;
};

// The object a page talks to over the web channel. One per window.
class Bridge : public QObject {
    Q_OBJECT
public:
    Bridge(ShellApp& app, std::string window_label, QObject* parent);
    ~Bridge() override;

    const std::string& window_label() const { return window_label_; }
    std::shared_ptr<PageLink> link() const { return link_; }

    // Called from the page: `args` is JSON text, or Base64 when `bytes` is set.
    Q_INVOKABLE void call(int id, const QString& name, const QString& args, bool bytes);

signals:
    void reply(int id, bool ok, const QString& text);
    void message(const QString& topic, const QString& text);

private:
    ShellApp& app_;
    std::string window_label_;
    std::shared_ptr<PageLink> link_;
};

}  // namespace quorvalent
