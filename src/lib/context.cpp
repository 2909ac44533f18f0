/*
 * Assembles the application context from compiled-in JSON resources and the window icon, and
 * builds it on a dedicated thread. read_config and read_window require some keys (a missing one
 * throws) and fill optional ones with defaults. resolve_capability expands permission ids into
 * operation names through the manifest. run_context_builder hands a BuilderRun to the thread,
 * joins it, and turns any exception thrown there into a ContextFailure.
 */
#include "context.h"

#include <QFile>

#include <pthread.h>

#include <exception>
#include <optional>

namespace quorvalent {
namespace {

Json read_json_resource(const char* path) {
    QFile file(QString::fromUtf8(path));
    // A missing resource throws, and run_context_builder reports that as a failed context build.
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(std::string("missing resource ") + path);
    const QByteArray bytes = file.readAll();
    return Json::parse(bytes.constData(), bytes.constData() + bytes.size());
}

WindowConfig read_window(const Json& w) {
    WindowConfig window;
    window.label = w.at("label").get<std::string>();
    window.url = w.at("url").get<std::string>();
    window.title = w.at("title").get<std::string>();
    window.width = w.at("width").get<int>();
    window.height = w.at("height").get<int>();
    // Optional keys fall back here: no minimum size, and resizable, visible and focused by
    // default.
    window.min_width = w.value("minWidth", 0);
    window.min_height = w.value("minHeight", 0);
    window.resizable = w.value("resizable", true);
    window.visible = w.value("visible", true);
    window.focus = w.value("focus", true);
    return window;
}

AppConfig read_config(const Json& j) {
    AppConfig config;
    config.product_name = j.at("productName").get<std::string>();
    config.version = j.at("version").get<std::string>();
    config.identifier = j.at("identifier").get<std::string>();
    config.description = j.at("description").get<std::string>();
    config.frontend_dist = j.at("frontendDist").get<std::string>();
    config.dev_url = j.at("devUrl").get<std::string>();
    config.bundle_icons = j.at("bundleIcons").get<std::vector<std::string>>();
    for (const Json& w : j.at("windows")) config.windows.push_back(read_window(w));
    return config;
}

// Shared between the caller and the builder thread. The caller reads it only after pthread_join,
// so no locking is needed.
struct BuilderRun {
    const std::function<AppContext()>* build;
    std::optional<AppContext> context;
    std::string error;
};

void* context_thread_main(void* arg) {
    auto* run = static_cast<BuilderRun*>(arg);
    // Every exception is caught here, because one escaping a thread's start function would end the
    // whole process through std::terminate.
    try {
        run->context = (*run->build)();
    } catch (const std::exception& error) {
        run->error = error.what();
    } catch (...) {
        run->error = "unknown error";
    }
    return nullptr;
}

}  // namespace

Capability resolve_capability(const Json& capability, const Json& manifest) {
    Capability out;
    out.identifier = capability.at("identifier").get<std::string>();
    for (const Json& window : capability.at("windows")) out.windows.insert(window.get<std::string>());
    // A capability without a local key is treated as local-only.
    out.local_only = capability.value("local", true);
    for (const Json& permission : capability.at("permissions")) {
        const std::string id = permission.get<std::string>();
        const auto grants = manifest.find(id);
        if (grants == manifest.end()) throw std::runtime_error("unknown permission " + id);
        // Operations go into a set, so two permissions that grant the same operation leave a
        // single entry.
        for (const Json& operation : *grants) out.operations.insert(operation.get<std::string>());
    }
    return out;
}

AppContext build_generated_context(EmbeddedTable files, std::span<const ScriptHash> script_hashes) {
    AppContext context;
    context.config = read_config(read_json_resource(":/config/app.json"));
    const Json manifest = read_json_resource(":/config/permissions.json");
    context.permissions.capabilities.push_back(
        resolve_capability(read_json_resource(":/config/capabilities/main.json"), manifest));
    context.window_icon =
        QImage(QStringLiteral(":/icons/32x32.png")).convertToFormat(QImage::Format_RGBA8888);
    // convertToFormat on a null image stays null, so an unreadable icon file is caught here.
    if (context.window_icon.isNull()) throw std::runtime_error("missing default window icon");
    context.files = files;
    context.script_hashes = script_hashes;
    return context;
}

std::variant<AppContext, ContextFailure> run_context_builder(const std::function<AppContext()>& build) {
    BuilderRun run{&build, std::nullopt, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 8 * 1024 * 1024);
    pthread_t thread;
    const int created = pthread_create(&thread, &attributes, context_thread_main, &run);
    pthread_attr_destroy(&attributes);
    // The attributes are destroyed before this check, so they are released on both paths.
    if (created != 0) return ContextFailure{"unable to create thread with 8MiB stack"};
    pthread_setname_np(thread, "gen-context");
    // Joining blocks until build returns, which keeps run and build alive for as long as the
    // thread uses them.
    pthread_join(thread, nullptr);
    if (!run.context) return ContextFailure{"generated context panicked during creation: " + run.error};
    return std::move(*run.context);
}

}  // namespace quorvalent
