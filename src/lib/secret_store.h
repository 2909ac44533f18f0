#pragma once

#include "native_command.h"

#include <chrono>
#include <string>

namespace quorvalent {

// The name the app's entries are grouped under in the credential store.
inline constexpr const char* kSecretServiceName = "com.quorvalent.desktop";

// One call of the secret operation `secret_store`:
// {action: "read" | "write" | "delete", name, value (write only)}.
struct SecretRequest {
    enum class Action { Read, Write, Delete };
    Action action = Action::Read;
    std::string name;
    std::string value;
};

// Reads the call's argument object; throws ArgumentError with a text that
// never holds the value.
SecretRequest read_secret_request(const Json& args);

// Carries the request out in the credential store under kSecretServiceName,
// waiting at most `timeout` (a locked keyring may sit on a password prompt).
// Read answers the value, "" for a missing entry; write and delete answer
// null, deleting a missing entry included. A failure is a refusal; its text
// never holds the value.
CommandOutcome run_secret_request(const SecretRequest& request, std::chrono::milliseconds timeout);

// The table entry of the secret operation.
NativeCommand secret_store_command();

}  // namespace quorvalent
