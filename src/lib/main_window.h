#pragma once

namespace quorvalent {

class ShellWindow;
struct WindowEvent;

// The window-event hook: a close request on the window `main` hides it
// instead, so the program lives on in the tray.
void handle_main_window_event(ShellWindow& window, WindowEvent& event);

}  // namespace quorvalent
