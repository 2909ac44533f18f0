#pragma once

#include "json.h"

#include <QByteArray>
#include <QUrl>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quorvalent {

using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

// One outside HTTP request as the page asked for it, checked.
struct HttpRequest {
    std::string request_id;
    QByteArray method;
    QUrl url;
    HttpHeaders headers;
    std::optional<QByteArray> body;
};

// Reads the arguments of `http.fetch`. The error text names what is wrong but
// never repeats the URL, a header or the body: keys travel in them.
std::variant<HttpRequest, std::string> parse_http_request(const Json& args);

// The request id of `http.abort`, or nothing when it is missing.
std::optional<std::string> parse_request_id(const Json& args);

// The next hop of a redirect as fetch follows it: the method turns into GET
// where fetch does so (dropping the body and its headers), and Authorization
// is not sent to another origin. An error text when the hop cannot be taken.
std::variant<HttpRequest, std::string> redirected_request(const HttpRequest& from, int status,
                                                          const QByteArray& location);

bool is_redirect_status(int status);

}  // namespace quorvalent
