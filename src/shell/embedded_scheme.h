#pragma once

#include "embedded_files.h"

#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace quorvalent {

// The app's own origin: quorvalent://localhost/
inline constexpr const char* kAppScheme = "quorvalent";
inline constexpr const char* kAppHost = "localhost";

// Registers the scheme with the web engine; must run before QApplication exists.
void register_app_scheme();
QUrl app_url(const QString& path);
bool is_app_url(const QUrl& url);

// Serves the embedded front-end files, decompressed per request.
class EmbeddedSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    EmbeddedSchemeHandler(EmbeddedTable files, QObject* parent);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    EmbeddedTable files_;
};

}  // namespace quorvalent
