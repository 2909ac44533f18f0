#include "services.h"

#include "shell/shell_app.h"

namespace quorvalent {

void register_shell_services(ShellBuilder& builder) {
    // The services are added here in their start-up order as they are built.
    (void)builder;
}

}  // namespace quorvalent
