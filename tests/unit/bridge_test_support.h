#pragma once

#include "shell/service.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>

namespace quorvalent::service_testing {

// What a bridge call answered: the JSON text, or the refusal text.
struct ServiceAnswer {
    bool ok = false;
    std::string text;
    Json json() const { return Json::parse(text); }
};

// Starts a call on `service` and returns the future answer; the service may
// answer from any thread.
inline std::future<ServiceAnswer> start_call(ShellService& service, const std::string& name, Json args) {
    auto promise = std::make_shared<std::promise<ServiceAnswer>>();
    auto future = promise->get_future();
    auto reply = std::make_shared<Reply>([promise](bool ok, std::string text) {
        promise->set_value({ok, std::move(text)});
    });
    BridgeCall call;
    call.name = name;
    call.args = std::move(args);
    call.window_label = "main";
    if (!service.handle(call, reply)) reply->reject("not handled");
    return future;
}

// Calls and waits up to ten seconds for the answer.
inline ServiceAnswer call(ShellService& service, const std::string& name, Json args) {
    auto future = start_call(service, name, std::move(args));
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return {false, "timed out"};
    return future.get();
}

}  // namespace quorvalent::service_testing
