/*
 * Turns a close request on the window labelled main into hiding that window; other windows and
 * other events pass through unchanged.
 */
#include "main_window.h"

#include "shell/shell_app.h"
#include "shell/shell_window.h"

namespace quorvalent {

void handle_main_window_event(ShellWindow& window, WindowEvent& event) {
    if (window.label() != "main" || event.kind != WindowEvent::Kind::CloseRequested) return;
    event.prevent_close();
    window.hide();
}

}  // namespace quorvalent
