#pragma once

class QWidget;

namespace quorvalent {

// Shows a window, raises it and gives it the keyboard focus. A window that was
// hidden is focused again once it is on screen: window managers ignore a focus
// request for a window that is not mapped yet.
void show_and_focus(QWidget* window);

}  // namespace quorvalent
