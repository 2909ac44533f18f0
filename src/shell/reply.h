#pragma once

#include "json.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace quorvalent {

// The one-shot answer of a bridge call. Safe to use from any thread: the
// delivery function marshals the answer back to the page's thread. A reply that
// is dropped unanswered rejects, so no call is ever left hanging.
class Reply {
public:
    using Deliver = std::function<void(bool ok, std::string text)>;

    explicit Reply(Deliver deliver);
    ~Reply();
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;

    // `json_text` is a complete JSON value.
    void resolve_json_text(std::string json_text);
    void resolve(const Json& value) { resolve_json_text(to_json_text(value)); }
    // A refusal reaches the page as a plain string.
    void reject(std::string message);

    bool answered() const { return answered_.load(); }

private:
    void deliver(bool ok, std::string text);

    Deliver deliver_;
    std::atomic<bool> answered_{false};
};

using ReplyPtr = std::shared_ptr<Reply>;

}  // namespace quorvalent
