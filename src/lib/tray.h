#pragma once

#include <optional>
#include <string>

namespace quorvalent {

class ShellApp;

enum class TrayIconEvent { LeftClickReleased, Other };

// The setup hook: builds the tray icon "main-tray" with its five-item menu.
// Returns the error text when the icon or its menu cannot be created.
std::optional<std::string> setup_tray(ShellApp& app);

void handle_tray_icon_event(ShellApp& app, TrayIconEvent event);
void handle_tray_menu_event(ShellApp& app, const std::string& item_id);

// Shows the window `main` and gives it the keyboard focus, when it exists.
bool show_and_focus_main_window(ShellApp& app);

}  // namespace quorvalent
