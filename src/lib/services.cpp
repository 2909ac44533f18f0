/*
 * Registers six shell services with the builder in a fixed order, which the header gives as their
 * start-up order.
 */
#include "services.h"

#include "shell/clipboard_service.h"
#include "shell/dialog_service.h"
#include "shell/file_service.h"
#include "shell/global_shortcut_service.h"
#include "shell/opener_service.h"
#include "shell/shell_app.h"
#include "shell/sql_service.h"

namespace quorvalent {

// Factories that need the app are passed directly or wrapped to forward it; the lambdas for the
// shortcut and clipboard services ignore it.
void register_shell_services(ShellBuilder& builder) {
    // 1. SQL
    builder.service(make_sql_service);
    // 2. global shortcut
    builder.service([](ShellApp&) { return make_global_shortcut_service(); });
    // 3. dialogs
    builder.service([](ShellApp& app) { return make_dialog_service(app); });
    // 4. files
    builder.service(make_file_service);
    // 5. opener
    builder.service([](ShellApp& app) { return make_opener_service(app); });
    // 6. clipboard
    builder.service([](ShellApp&) { return make_clipboard_service(); });
}

}  // namespace quorvalent
