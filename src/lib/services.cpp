#include "services.h"

#include "shell/file_service.h"
#include "shell/shell_app.h"
#include "shell/sql_service.h"

namespace quorvalent {

void register_shell_services(ShellBuilder& builder) {
    builder.service(make_sql_service);
    // 2. global shortcut
    // 3. dialogs
    builder.service(make_file_service);
    // 5. opener
    // 6. clipboard
}

}  // namespace quorvalent
