#pragma once

#include <optional>
#include <string>

namespace quorvalent {

// Normalises a DevTools address from QTWEBENGINE_REMOTE_DEBUGGING so the port
// only ever listens on loopback: "9222" and "0.0.0.0:9222" become
// "127.0.0.1:9222". Returns nothing for text that names no port.
std::optional<std::string> loopback_debugging_address(const std::string& value);

// Adjusts the web engine's environment before it starts: no Chromium sandbox
// when running as root (it refuses to start otherwise), DevTools on loopback only.
void prepare_web_engine_environment();

}  // namespace quorvalent
