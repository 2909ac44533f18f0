/*
 * Hands a URL to the desktop's default handler through Qt, parsing it strictly.
 */
#include "platform/opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace quorvalent {

bool open_with_default_handler(const std::string& url) {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

}  // namespace quorvalent
