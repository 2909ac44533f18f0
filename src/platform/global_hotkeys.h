#pragma once

#include "shell/accelerator.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorvalent {

// System-wide key grabs. Used on the main thread only; the handler runs there
// for each press and each release of a grabbed shortcut.
class GlobalHotkeys {
public:
    using Handler = std::function<void(int id, bool pressed)>;

    virtual ~GlobalHotkeys() = default;
    // Grabs `accelerator` under `id`; the reason when it cannot be grabbed.
    virtual std::optional<std::string> grab(int id, const Accelerator& accelerator) = 0;
    virtual void release(int id) = 0;
};

// The grabber of this desktop session; one that refuses every grab with the
// reason when the session offers none.
std::unique_ptr<GlobalHotkeys> make_global_hotkeys(GlobalHotkeys::Handler handler);

}  // namespace quorvalent
