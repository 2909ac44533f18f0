/*
 * Registers the app's custom URL scheme and answers its requests from the embedded file table. A
 * request with a different scheme or host, any port, or user info fails as invalid. Otherwise the
 * path is resolved, decompressed and handed to the job in a QBuffer the job owns.
 * register_app_scheme has to run before the handler is used.
 */
#include "embedded_scheme.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <variant>

namespace quorvalent {

void register_app_scheme() {
    QWebEngineUrlScheme scheme(kAppScheme);
    // Host syntax makes the host part of the URL's origin.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl app_url(const QString& path) {
    QUrl url;
    url.setScheme(kAppScheme);
    url.setHost(kAppHost);
    // A leading slash is added, so "index.html" and "/index.html" give the same URL.
    url.setPath(path.startsWith('/') ? path : "/" + path);
    return url;
}

bool is_app_url(const QUrl& url) {
    // A port of -1 means the URL names none.
    return url.scheme() == QLatin1String(kAppScheme) && url.host() == QLatin1String(kAppHost) &&
           url.port() == -1 && url.userInfo().isEmpty();
}

EmbeddedSchemeHandler::EmbeddedSchemeHandler(EmbeddedTable files, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), files_(files) {}

void EmbeddedSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (!is_app_url(url)) {
        job->fail(QWebEngineUrlRequestJob::UrlInvalid);
        return;
    }
    // Kept fully encoded so percent_decode_path does the only decoding.
    const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    const auto resolved = resolve_embedded_file(files_, std::string_view(path.constData(), path.size()));
    const auto* const* file = std::get_if<const EmbeddedFile*>(&resolved);
    if (!file) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    try {
        const std::vector<std::uint8_t> content = decompress_embedded_file(**file);
        const std::string type = media_type_for((*file)->key, content);
        // Parented to the job, so it is deleted with the job.
        auto* buffer = new QBuffer(job);
        buffer->setData(reinterpret_cast<const char*>(content.data()),
                        static_cast<qsizetype>(content.size()));
        job->reply(QByteArray::fromStdString(type), buffer);
    } catch (const std::exception&) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
    }
}

}  // namespace quorvalent
