#pragma once

#include "embedded_files.h"

#include <QImage>

#include <set>
#include <string>
#include <vector>

namespace quorvalent {

struct WindowConfig {
    std::string label;
    std::string url;
    std::string title;
    int width = 800;
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool resizable = true;
    bool visible = true;
    bool focus = true;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string description;
    std::string frontend_dist;
    std::string dev_url;
    std::vector<std::string> bundle_icons;
    std::vector<WindowConfig> windows;
};

// What the pages of some windows may call. Only local pages (the app's own
// origin) are granted anything when `local_only` is set.
struct Capability {
    std::string identifier;
    std::set<std::string> windows;
    bool local_only = true;
    std::set<std::string> operations;
};

struct PermissionSet {
    std::vector<Capability> capabilities;

    bool allows(const std::string& window_label, bool page_is_local, const std::string& operation) const;
};

// Everything the shell starts from; built once before the event loop runs and
// read-only afterwards.
struct AppContext {
    AppConfig config;
    PermissionSet permissions;
    QImage window_icon;
    EmbeddedTable files;
    std::span<const ScriptHash> script_hashes;
};

}  // namespace quorvalent
