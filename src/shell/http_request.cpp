/*
 * Checks the arguments of http.fetch and turns them into an HttpRequest, and works out the next
 * request of a redirect. parse_http_request reads the request id, then method, URL, headers and
 * body through read_* helpers. Each helper fills one field and returns nothing on success, or an
 * error text that is prefixed with kArgsError. redirected_request copies a request, resolves the
 * Location against its URL, and rewrites the method, body and headers by status and origin.
 * is_redirect_status tells callers which statuses to hand to it.
 */
#include "http_request.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quorvalent {
namespace {

const std::string kArgsError = "invalid args for command http.fetch: ";

// Accepts only a non-empty run of letters, digits and the listed punctuation, as an HTTP token:
// "X-Api-Key" passes, and "bad name" fails on the space.
bool is_token(const std::string& text) {
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) ||
               std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    });
}

// Used only to compare a method against the two method lists without regard to case.
QByteArray upper(const std::string& text) {
    return QByteArray::fromStdString(text).toUpper();
}

// The methods fetch normalises to upper case, and those it refuses.
constexpr std::array kNormalisedMethods = {"DELETE", "GET", "HEAD", "OPTIONS", "POST", "PUT"};
// Checked after upper-casing, so "connect" and "Trace" are refused as well.
constexpr std::array kRefusedMethods = {"CONNECT", "TRACE", "TRACK"};

// Headers the HTTP client writes itself from the connection and the body.
constexpr std::array kClientHeaders = {"connection",        "content-length",   "host",
                                       "keep-alive",        "proxy-connection", "te",
                                       "transfer-encoding", "trailer",          "upgrade"};
// Headers that describe a body; dropped with it when a redirect turns into GET.
constexpr std::array kBodyHeaders = {"content-encoding", "content-language", "content-location",
                                     "content-type"};

// Compares bytes exactly, so callers pass names already lower-cased (headers) or upper-cased
// (methods).
template <std::size_t N>
bool contains(const std::array<const char*, N>& names, const QByteArray& name) {
    return std::any_of(names.begin(), names.end(), [&](const char* entry) { return name == entry; });
}

bool is_fetchable(const QUrl& url) {
    const QString scheme = url.scheme();
    // A URL such as "http:" with no host is refused even when it parses.
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool same_origin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// A missing or null method means GET.
std::optional<std::string> read_method(const Json& args, QByteArray& method) {
    const auto it = args.find("method");
    if (it == args.end() || it->is_null()) {
        method = "GET";
        return std::nullopt;
    }
    if (!it->is_string() || !is_token(it->get<std::string>())) return "method is not a valid HTTP method";
    const QByteArray upper_method = upper(it->get<std::string>());
    if (contains(kRefusedMethods, upper_method)) return "this method is not allowed";
    // Known methods become upper case and others keep their case: "post" gives "POST", while
    // "Patch" stays "Patch".
    method = contains(kNormalisedMethods, upper_method) ? upper_method
                                                        : QByteArray::fromStdString(it->get<std::string>());
    return std::nullopt;
}

std::optional<std::string> read_url(const Json& args, QUrl& url) {
    const auto it = args.find("url");
    if (it == args.end() || !it->is_string()) return "url must be a string";
    // Strict mode refuses input that tolerant parsing would correct.
    url = QUrl(QString::fromStdString(it->get<std::string>()), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return "url is not a valid absolute URL";
    if (!is_fetchable(url)) return "only http and https URLs can be fetched";
    if (!url.userInfo().isEmpty()) return "URLs with credentials cannot be fetched";
    return std::nullopt;
}

// Names are lower-cased, and client-written headers are dropped without error. Repeated names
// merge in first-seen order: [["Accept","a"],["accept"," b "]] gives one ("accept", "a, b").
std::optional<std::string> read_headers(const Json& args, HttpHeaders& headers) {
    const auto it = args.find("headers");
    if (it == args.end() || it->is_null()) return std::nullopt;
    if (!it->is_array()) return "headers must be a list of [name, value] pairs";
    for (const Json& pair : *it) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
            return "headers must be a list of [name, value] pairs";
        }
        const std::string& name = pair[0].get_ref<const std::string&>();
        const std::string& value = pair[1].get_ref<const std::string&>();
        if (!is_token(name)) return "a header name is not valid";
        // The length 3 keeps the NUL in the set, where a plain C string would end before it.
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            return "a header value contains a line break or NUL";
        }
        const QByteArray key = QByteArray::fromStdString(name).toLower();
        if (contains(kClientHeaders, key)) continue;
        // Only the value is trimmed; the line-break check above ran on the raw text.
        const QByteArray trimmed = QByteArray::fromStdString(value).trimmed();
        const auto same = std::find_if(headers.begin(), headers.end(),
                                       [&](const auto& header) { return header.first == key; });
        if (same == headers.end()) {
            headers.emplace_back(key, trimmed);
        } else {
            same->second += ", " + trimmed;
        }
    }
    return std::nullopt;
}

std::optional<std::string> read_body(const Json& args, std::optional<QByteArray>& body) {
    const auto it = args.find("body");
    if (it == args.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) return "body must be a Base64 string";
    // Aborting on decoding errors makes one stray character fail the whole body instead of being
    // skipped.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(it->get<std::string>()),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return "body is not valid Base64";
    body = *decoded;
    return std::nullopt;
}

}  // namespace

// The request id is read first, so a bad id is reported before any other field.
std::variant<HttpRequest, std::string> parse_http_request(const Json& args) {
    HttpRequest request;
    const auto id = parse_request_id(args);
    if (!id) return kArgsError + "requestId must be a non-empty string";
    request.request_id = *id;
    // All four readers run before the loop starts, and the first error in this order is the one
    // reported.
    for (const auto& error : {read_method(args, request.method), read_url(args, request.url),
                              read_headers(args, request.headers), read_body(args, request.body)}) {
        if (error) return kArgsError + *error;
    }
    // Runs after method normalisation, so a body sent with "get" is refused too.
    if (request.body && (request.method == "GET" || request.method == "HEAD")) {
        return kArgsError + "a GET or HEAD request cannot have a body";
    }
    return request;
}

std::optional<std::string> parse_request_id(const Json& args) {
    const auto it = args.find("requestId");
    if (it == args.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return std::nullopt;
    return it->get<std::string>();
}

// 300 and 304 are not followed; they reach the page as ordinary responses.
bool is_redirect_status(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::variant<HttpRequest, std::string> redirected_request(const HttpRequest& from, int status,
                                                          const QByteArray& location) {
    // Copying keeps the request id, headers and body for the next hop unless they are changed
    // below.
    HttpRequest next = from;
    next.url = from.url.resolved(QUrl::fromEncoded(location.trimmed()));
    if (!next.url.isValid() || !is_fetchable(next.url)) return "redirected to an unsupported URL";
    if (!next.url.userInfo().isEmpty()) return "redirected to a URL with credentials";
    // A Location without a fragment inherits the current one, so "#top" survives the hop.
    if (next.url.fragment().isNull() && from.url.hasFragment()) next.url.setFragment(from.url.fragment());

    // 301 and 302 change only POST to GET, and 303 changes every method but GET and HEAD. 307 and
    // 308 keep both the method and the body.
    const bool post_to_get = (status == 301 || status == 302) && from.method == "POST";
    const bool see_other = status == 303 && from.method != "GET" && from.method != "HEAD";
    if (post_to_get || see_other) {
        next.method = "GET";
        next.body.reset();
        std::erase_if(next.headers, [](const auto& header) { return contains(kBodyHeaders, header.first); });
    }
    // Checked at each hop, so once Authorization is dropped it stays dropped, even if a later hop
    // returns to the first origin.
    if (!same_origin(from.url, next.url)) {
        std::erase_if(next.headers, [](const auto& header) { return header.first == "authorization"; });
    }
    return next;
}

}  // namespace quorvalent
