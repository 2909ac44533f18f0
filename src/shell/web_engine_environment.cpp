/*
 * Rewrites QtWebEngine environment variables before the engine starts. For root it disables the
 * sandbox unless that variable is already set. A remote debugging value is either bound to
 * loopback or removed.
 */
#include "web_engine_environment.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace quorvalent {

std::optional<std::string> loopback_debugging_address(const std::string& value) {
    const auto colon = value.rfind(':');
    const std::string port = colon == std::string::npos ? value : value.substr(colon + 1);
    if (port.empty() || port.size() > 5) return std::nullopt;
    for (char c : port) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // At most five digits, so atoi cannot overflow; the range check then refuses "0" and "70000".
    const int number = std::atoi(port.c_str());
    if (number <= 0 || number > 65535) return std::nullopt;
    return "127.0.0.1:" + port;
}

void prepare_web_engine_environment() {
    // An existing value, even "0", is left alone.
    if (geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) {
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    }
    if (const char* debugging = std::getenv("QTWEBENGINE_REMOTE_DEBUGGING")) {
        if (const auto address = loopback_debugging_address(debugging)) {
            setenv("QTWEBENGINE_REMOTE_DEBUGGING", address->c_str(), 1);
        } else {
            std::fprintf(stderr, "ignoring QTWEBENGINE_REMOTE_DEBUGGING: no port given\n");
            unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
        }
    }
}

}  // namespace quorvalent
