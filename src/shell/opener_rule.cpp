/*
 * Accepts a URL only when QUrl parses it in strict mode and its scheme is http, https, mailto or
 * tel.
 */
#include "opener_rule.h"

#include <QUrl>

namespace quorvalent {

bool opener_allows(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid()) return false;
    const QString scheme = parsed.scheme();  // QUrl keeps schemes in lower case
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto") || scheme == QLatin1String("tel");
}

}  // namespace quorvalent
