/*
 * Wires the shell builder with services, the command handler and hooks, builds the application
 * context, then runs the shell and ends the process with its exit code.
 */
#include "run_desktop_app.h"

#include "context.h"
#include "dispatch.h"
#include "embedded_assets.h"
#include "main_window.h"
#include "services.h"
#include "tray.h"

#include "shell/shell_app.h"

#include <cstdio>
#include <cstdlib>

namespace quorvalent {

void run_desktop_app() {
    ShellBuilder builder;
    register_shell_services(builder);
    builder.command_handler(dispatch_native_command);
    builder.setup_hook(setup_tray);
    builder.window_event_hook(handle_main_window_event);

    // The context is built before the shell runs. A failure is printed to stderr and ends the
    // process with code 101, the same code used when running the shell throws.
    auto built = run_context_builder(
        [] { return build_generated_context(embedded_files(), embedded_script_hashes()); });
    if (auto* failure = std::get_if<ContextFailure>(&built)) {
        std::fprintf(stderr, "%s\n", failure->message.c_str());
        std::exit(101);
    }

    int code = 0;
    try {
        code = builder.run(std::move(std::get<AppContext>(built)));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "error while running quorvalent application: %s\n", error.what());
        std::exit(101);
    }
    std::exit(code);
}

}  // namespace quorvalent
