/*
 * Decides whether a page's call is allowed by the permission set.
 */
#include "app_context.h"

namespace quorvalent {

// A call is allowed when one capability lists the window, admits the page's origin and names the
// operation. If none does, the result is false.
bool PermissionSet::allows(const std::string& window_label, bool page_is_local,
                           const std::string& operation) const {
    for (const Capability& capability : capabilities) {
        if (!capability.windows.contains(window_label)) continue;
        if (capability.local_only && !page_is_local) continue;
        if (capability.operations.contains(operation)) return true;
    }
    return false;
}

}  // namespace quorvalent
