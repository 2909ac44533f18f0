#pragma once

#include "app_context.h"

#include <QWebEnginePage>
#include <QWidget>

#include <string>

class QWebEngineView;
class QWebChannel;

namespace quorvalent {

class Bridge;
class ShellApp;

// A page that stays on the app's own origin: outside addresses and new windows
// never open inside the web view.
class ShellPage : public QWebEnginePage {
    Q_OBJECT
public:
    ShellPage(ShellApp& app, QWebEngineProfile* profile, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    void on_feature_permission(const QUrl& origin, Feature feature);
    ShellApp& app_;
};

// A top-level window with one web view and its bridge.
class ShellWindow : public QWidget {
    Q_OBJECT
public:
    ShellWindow(ShellApp& app, const WindowConfig& config);

    const std::string& label() const { return label_; }
    QWebEngineView* view() const { return view_; }
    ShellPage* page() const { return page_; }
    Bridge* bridge() const { return bridge_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ShellApp& app_;
    std::string label_;
    QWebEngineView* view_;
    ShellPage* page_;
    QWebChannel* channel_;
    Bridge* bridge_;
};

}  // namespace quorvalent
