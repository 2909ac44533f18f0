/*
 * Checks the application context built from compiled-in data: the product and window settings, and
 * the permissions granted to the main window. Also checks that a capability naming an unknown
 * permission id throws, that an exception in the builder comes back as a ContextFailure value, and
 * that the web engine's debugging address is forced onto the loopback address.
 */
#include "lib/context.h"
#include "shell/web_engine_environment.h"

#include <gtest/gtest.h>

namespace quorvalent {
namespace {

TEST(Context, CompiledInConfigurationAndPermissions) {
    // With empty arguments the context is built from compiled-in data alone.
    const AppContext context = build_generated_context({}, {});
    EXPECT_EQ(context.config.product_name, "quorvalent");
    EXPECT_EQ(context.config.version, "0.2.0");
    EXPECT_EQ(context.config.identifier, "com.quorvalent.desktop");
    ASSERT_EQ(context.config.windows.size(), 1u);
    const WindowConfig& main = context.config.windows.front();
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.title, "quorvalent");
    EXPECT_EQ(main.width, 1180);
    EXPECT_EQ(main.height, 760);
    EXPECT_EQ(main.min_width, 980);
    EXPECT_EQ(main.min_height, 640);
    EXPECT_EQ(context.window_icon.size(), QSize(32, 32));
    // 32 by 32 pixels at 4 bytes each gives 4096 bytes.
    EXPECT_EQ(context.window_icon.sizeInBytes(), 4096);

    const PermissionSet& permissions = context.permissions;
    for (const char* granted :
         {"get_system_info", "get_desktop_context", "execute_safe_command", "install_runtime_component",
          "install_external_agent", "secret_store", "sql.execute", "clipboard.read_text",
          "global_shortcut.register", "opener.open_url", "window.show", "event.emit", "dialog.ask"}) {
        // Each grant holds only for the window labelled "main" and only when the second argument
        // is true; the messages show that false stands for a remote page.
        EXPECT_TRUE(permissions.allows("main", true, granted)) << granted;
        EXPECT_FALSE(permissions.allows("main", false, granted)) << "remote pages get nothing: " << granted;
        EXPECT_FALSE(permissions.allows("other", true, granted)) << "no other window: " << granted;
    }
    // Matching is exact: a change of case, an added suffix, an id not on the list and the empty id
    // are all refused.
    for (const char* refused : {"Get_system_info", "get_system_infox", "sql.attach", "fs.remove", ""}) {
        EXPECT_FALSE(permissions.allows("main", true, refused)) << refused;
    }
}

TEST(Context, UnknownPermissionIdFailsTheBuild) {
    // The manifest lists only "a.op" under "known". The capability also asks for "unknown", which
    // the manifest does not define, so resolve_capability throws.
    const Json manifest = {{"known", {"a.op"}}};
    const Json capability = {
        {"identifier", "c"}, {"windows", {"main"}}, {"permissions", {"known", "unknown"}}};
    EXPECT_THROW(resolve_capability(capability, manifest), std::runtime_error);
}

TEST(Context, BuilderThreadFailureIsReported) {
    // The builder's exception does not escape run_context_builder. It comes back as a
    // ContextFailure whose message puts a fixed prefix before the exception text.
    const auto built = run_context_builder([]() -> AppContext { throw std::runtime_error("broken table"); });
    ASSERT_TRUE(std::holds_alternative<ContextFailure>(built));
    EXPECT_EQ(std::get<ContextFailure>(built).message,
              "generated context panicked during creation: broken table");

    const auto ok = run_context_builder([] { return build_generated_context({}, {}); });
    EXPECT_TRUE(std::holds_alternative<AppContext>(ok));
}

TEST(WebEngineEnvironment, DevToolsOnlyOnLoopback) {
    EXPECT_EQ(loopback_debugging_address("9222"), "127.0.0.1:9222");
    EXPECT_EQ(loopback_debugging_address("0.0.0.0:9222"), "127.0.0.1:9222");
    EXPECT_EQ(loopback_debugging_address("127.0.0.1:1"), "127.0.0.1:1");
    EXPECT_FALSE(loopback_debugging_address("").has_value());
    EXPECT_FALSE(loopback_debugging_address("host:").has_value());
    EXPECT_FALSE(loopback_debugging_address("99999").has_value());
    EXPECT_FALSE(loopback_debugging_address("12ab").has_value());
}

}  // namespace
}  // namespace quorvalent
