/*
 * Decides whether a window can be shown before the web view starts. When Qt is told to use a
 * platform other than xcb, or runs under Wayland, it trusts that choice. Otherwise it needs
 * DISPLAY set and a test connection to that X server.
 */
#include "platform/display.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace quorvalent {

std::optional<std::string> display_unavailable_reason() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // A non-empty QT_QPA_PLATFORM that does not start with "xcb", such as "offscreen", is accepted
    // without checking X.
    if (platform && *platform && std::string_view(platform).substr(0, 3) != "xcb") return std::nullopt;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Only when QT_QPA_PLATFORM is unset does WAYLAND_DISPLAY count as a usable display.
    if (!platform && wayland && *wayland) return std::nullopt;

    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        return std::string(
            "Could not find a display for the web view: DISPLAY is not set (start an X "
            "server, or run under Xvfb)");
    }
    // The test connection is always disconnected, whether or not it failed.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed)
        return "Could not find a display for the web view: cannot connect to X server " +
               std::string(display);
    return std::nullopt;
}

}  // namespace quorvalent
