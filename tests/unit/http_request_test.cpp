#include "shell/http_request.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvalent {
namespace {

Json fetch_args(Json overrides = Json::object()) {
    Json args = {{"requestId", "r1"}, {"method", "GET"}, {"url", "https://api.example.test/v1/models"}};
    for (auto& [key, value] : overrides.items()) args[key] = value;
    return args;
}

// A header list as the page sends it: [[name, value], ...].
Json header_list(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    Json list = Json::array();
    for (const auto& [name, value] : pairs) list.push_back(Json::array({name, value}));
    return list;
}

HttpRequest parsed(const Json& args) {
    auto result = parse_http_request(args);
    if (const auto* error = std::get_if<std::string>(&result)) ADD_FAILURE() << *error;
    return std::get<HttpRequest>(result);
}

TEST(HttpRequestTest, ReadsMethodUrlHeadersAndBody) {
    const HttpRequest request = parsed(fetch_args({
        {"method", "post"},
        {"headers", header_list({{"Authorization", "Bearer sk-1"}, {"X-Tag", " a "}, {"x-tag", "b"}})},
        {"body", "AP8KQQ=="},
    }));
    EXPECT_EQ(request.request_id, "r1");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url.toString(), "https://api.example.test/v1/models");
    const HttpHeaders expected = {{"authorization", "Bearer sk-1"}, {"x-tag", "a, b"}};
    EXPECT_EQ(request.headers, expected);
    ASSERT_TRUE(request.body);
    EXPECT_EQ(*request.body, QByteArray("\x00\xff\nA", 4));
}

TEST(HttpRequestTest, KeepsUnknownMethodsAsWrittenAndDropsHeadersTheClientWrites) {
    const HttpRequest request = parsed(fetch_args({
        {"method", "patch"},
        {"headers",
         header_list(
             {{"Content-Length", "99"}, {"Host", "evil.test"}, {"Connection", "close"}, {"Accept", "*/*"}})},
    }));
    EXPECT_EQ(request.method, "patch");
    const HttpHeaders expected = {{"accept", "*/*"}};
    EXPECT_EQ(request.headers, expected);
    EXPECT_EQ(parsed(fetch_args({{"method", nullptr}})).method, "GET");
}

TEST(HttpRequestTest, RefusesBadArgumentsWithoutRepeatingThem) {
    struct Case {
        Json overrides;
        const char* error;
    };
    const Case cases[] = {
        {{{"requestId", ""}}, "requestId must be a non-empty string"},
        {{{"requestId", 7}}, "requestId must be a non-empty string"},
        {{{"url", "file:///etc/secret-passwd"}}, "only http and https URLs can be fetched"},
        {{{"url", "quorvalent://localhost/index.html"}}, "only http and https URLs can be fetched"},
        {{{"url", "ftp://127.0.0.1/secret-file"}}, "only http and https URLs can be fetched"},
        {{{"url", "/relative/secret"}}, "url is not a valid absolute URL"},
        {{{"url", "http:// bad host/secret"}}, "url is not a valid absolute URL"},
        {{{"url", "https://user:secret-pw@example.test/"}}, "URLs with credentials cannot be fetched"},
        {{{"url", 5}}, "url must be a string"},
        {{{"method", "GET /secret HTTP/1.1"}}, "method is not a valid HTTP method"},
        {{{"method", "connect"}}, "this method is not allowed"},
        {{{"method", "TRACE"}}, "this method is not allowed"},
        {{{"headers", header_list({{"X-Key", "secret\r\nInjected: 1"}})}},
         "a header value contains a line break or NUL"},
        {{{"headers", header_list({{"X Key", "secret"}})}}, "a header name is not valid"},
        {{{"headers", Json::array({Json::array({"X-Key"})})}},
         "headers must be a list of [name, value] pairs"},
        {{{"headers", Json::array({Json::array({"X-Key", 1})})}},
         "headers must be a list of [name, value] pairs"},
        {{{"headers", "X-Key: secret"}}, "headers must be a list of [name, value] pairs"},
        {{{"method", "POST"}, {"body", "not base64 secret!"}}, "body is not valid Base64"},
        {{{"method", "POST"}, {"body", 12}}, "body must be a Base64 string"},
        {{{"body", "AA=="}}, "a GET or HEAD request cannot have a body"},
        {{{"method", "head"}, {"body", "AA=="}}, "a GET or HEAD request cannot have a body"},
    };
    for (const Case& c : cases) {
        const auto result = parse_http_request(fetch_args(c.overrides));
        const auto* error = std::get_if<std::string>(&result);
        ASSERT_NE(error, nullptr) << c.overrides.dump();
        EXPECT_EQ(*error, std::string("invalid args for command http.fetch: ") + c.error)
            << c.overrides.dump();
        EXPECT_EQ(error->find("secret"), std::string::npos) << *error;
    }
}

TEST(HttpRequestTest, RedirectsChangeMethodAndKeepTheBodyAsFetchDoes) {
    HttpRequest post =
        parsed(fetch_args({{"method", "POST"},
                           {"url", "http://127.0.0.1:8080/a/b?k=1#part"},
                           {"headers", header_list({{"Content-Type", "application/json"}, {"X-Key", "k"}})},
                           {"body", "e30="}}));
    struct Case {
        int status;
        const char* method;
        bool keeps_body;
    };
    for (const Case& c : {Case{301, "GET", false}, Case{302, "GET", false}, Case{303, "GET", false},
                          Case{307, "POST", true}, Case{308, "POST", true}}) {
        const auto next = redirected_request(post, c.status, "../c");
        ASSERT_TRUE(std::holds_alternative<HttpRequest>(next)) << c.status;
        const HttpRequest& hop = std::get<HttpRequest>(next);
        EXPECT_EQ(hop.url.toString(), "http://127.0.0.1:8080/c#part") << c.status;
        EXPECT_EQ(hop.method, c.method) << c.status;
        EXPECT_EQ(hop.body.has_value(), c.keeps_body) << c.status;
        const HttpHeaders with_body = {{"content-type", "application/json"}, {"x-key", "k"}};
        const HttpHeaders without_body = {{"x-key", "k"}};
        EXPECT_EQ(hop.headers, c.keeps_body ? with_body : without_body) << c.status;
    }

    HttpRequest put = post;
    put.method = "PUT";
    EXPECT_EQ(std::get<HttpRequest>(redirected_request(put, 302, "/x")).method, "PUT");
    EXPECT_EQ(std::get<HttpRequest>(redirected_request(put, 303, "/x")).method, "GET");
}

TEST(HttpRequestTest, AuthorizationStaysWithItsOrigin) {
    const HttpRequest request = parsed(fetch_args(
        {{"url", "https://api.example.test/v1"},
         {"headers", header_list({{"Authorization", "Bearer sk"}, {"Accept", "text/event-stream"}})}}));
    const auto hop = [&](const char* location) {
        return std::get<HttpRequest>(redirected_request(request, 307, location));
    };
    EXPECT_EQ(hop("/v2").headers.size(), 2u);
    EXPECT_EQ(hop("https://api.example.test:443/v2").headers.size(), 2u);
    for (const char* other : {"https://other.example.test/v2", "http://api.example.test/v2",
                              "https://api.example.test:8443/v2"}) {
        const HttpHeaders expected = {{"accept", "text/event-stream"}};
        EXPECT_EQ(hop(other).headers, expected) << other;
    }
}

TEST(HttpRequestTest, RefusesRedirectsOutOfHttp) {
    const HttpRequest request = parsed(fetch_args());
    for (const char* location : {"file:///etc/passwd", "quorvalent://localhost/index.html", "data:,x"}) {
        const auto next = redirected_request(request, 302, location);
        ASSERT_TRUE(std::holds_alternative<std::string>(next)) << location;
        EXPECT_EQ(std::get<std::string>(next), "redirected to an unsupported URL");
    }
    EXPECT_EQ(std::get<std::string>(redirected_request(request, 302, "https://u:p@example.test/")),
              "redirected to a URL with credentials");
}

}  // namespace
}  // namespace quorvalent
