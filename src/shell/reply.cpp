/*
 * Answers a bridge call at most once: resolving, rejecting and destruction all go through deliver,
 * where an atomic compare-exchange lets only the first caller reach the delivery function.
 */
#include "reply.h"

namespace quorvalent {

Reply::Reply(Deliver deliver) : deliver_(std::move(deliver)) {}

Reply::~Reply() {
    if (!answered_.load()) deliver(false, "internal error: the call ended without an answer");
}

void Reply::resolve_json_text(std::string json_text) {
    deliver(true, std::move(json_text));
}

void Reply::reject(std::string message) {
    deliver(false, std::move(message));
}

void Reply::deliver(bool ok, std::string text) {
    bool expected = false;
    if (!answered_.compare_exchange_strong(expected, true)) return;
    if (deliver_) deliver_(ok, std::move(text));
}

}  // namespace quorvalent
