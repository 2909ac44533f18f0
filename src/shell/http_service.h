#pragma once

#include "service.h"

#include <memory>

namespace quorvalent {

// The page's outside HTTP client (the app's own origin cannot pass the CORS
// check of services that send no CORS headers).
//
// `http.fetch {requestId, method, url, headers: [[name, value]...], body?: Base64}`
// answers `{status, statusText, headers: [[name, value]...], url}` once the
// response headers arrive; the body follows on the page topic "http" as
// `{requestId, kind: "chunk", data: Base64}` messages as it arrives, then
// `{requestId, kind: "end"}` or `{requestId, kind: "error", message}`.
// `http.abort {requestId}` closes the connection at once; no message follows.
//
// Runs on the main thread and never waits. Honours the system proxy, fails on
// TLS errors, keeps no cookies, follows redirects as fetch does.
std::unique_ptr<ShellService> make_http_service();

}  // namespace quorvalent
