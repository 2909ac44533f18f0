/*
 * Serves opener.open_url. It checks the url argument with opener_allows, hands it to the
 * platform's default handler, and then resolves with null or rejects with a reason.
 */
#include "opener_service.h"

#include "call_args.h"
#include "opener_rule.h"
#include "page_script.h"
#include "shell_app.h"

#include "platform/opener.h"

namespace quorvalent {
namespace {

class OpenerService : public ShellService {
public:
    // The page script is registered once, when the service is built.
    explicit OpenerService(ShellApp& app) {
        app.add_page_script("quorvalent-opener", read_page_script("opener_page.js"));
    }

    std::string prefix() const override { return "opener"; }

    bool handle(const BridgeCall& call, ReplyPtr reply) override {
        // Any other name returns false. Every opener.open_url call is answered here, so true
        // follows each rejection.
        if (call.name != "opener.open_url") return false;
        const auto url = string_arg(call.args, "url");
        if (!url) {
            reply->reject(invalid_args(call, "url must be a string"));
            return true;
        }
        if (!opener_allows(*url)) {
            reply->reject("Not allowed to open url " + *url + ": only http, https, mailto and tel addresses");
            return true;
        }
        if (!open_with_default_handler(*url)) {
            reply->reject("Failed to open url " + *url + " with the default handler");
            return true;
        }
        reply->resolve(nullptr);
        return true;
    }
};

}  // namespace

std::unique_ptr<ShellService> make_opener_service(ShellApp& app) {
    return std::make_unique<OpenerService>(app);
}

}  // namespace quorvalent
