/*
 * Loads a page script from the compiled-in resource folder ":/shell/" and returns its bytes as a
 * string.
 */
#include "page_script.h"

#include <QFile>

#include <stdexcept>

namespace quorvalent {

std::string read_page_script(const std::string& file) {
    QFile resource(QStringLiteral(":/shell/") + QString::fromStdString(file));
    if (!resource.open(QIODevice::ReadOnly)) throw std::runtime_error("missing page script " + file);
    return resource.readAll().toStdString();
}

}  // namespace quorvalent
