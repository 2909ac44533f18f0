#pragma once

#include "lib/commands/records.h"

#include <chrono>

namespace quorvalent {

// Shown in place of the foreground window's title, which is not inspected.
inline constexpr const char* active_window_note =
    "当前窗口检测需要 Windows Accessibility 权限；MVP 使用用户剪贴板和工作区上下文。";

// Milliseconds since the Unix epoch, rounded down; 0 before the epoch.
std::uint64_t epoch_milliseconds(std::chrono::system_clock::time_point now);

// Fixed and environment values only; the page reads the clipboard itself.
DesktopContext get_desktop_context();

}  // namespace quorvalent
