/*
 * Builds the desktop context answer from a fixed note, an environment value, the current directory
 * and the clock; the selected and clipboard text stay empty.
 */
#include "lib/commands/desktop_context.h"

#include "platform/environment.h"

namespace quorvalent {

std::uint64_t epoch_milliseconds(std::chrono::system_clock::time_point now) {
    const auto since_epoch = now.time_since_epoch();
    // A time before the epoch gives 0 instead of a negative count cast to a huge unsigned value.
    if (since_epoch.count() < 0) return 0;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

DesktopContext get_desktop_context() {
    DesktopContext context;
    context.active_window_title = active_window_note;
    context.active_app = environment_text("PROCESSOR_IDENTIFIER").value_or("Windows Desktop");
    context.current_file_hint = current_directory_text();
    context.captured_at = epoch_milliseconds(std::chrono::system_clock::now());
    return context;
}

}  // namespace quorvalent
