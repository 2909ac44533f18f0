#include "shell/http_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvalent {
namespace {

bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A raw HTTP server on 127.0.0.1: every request head goes to `respond`, which
// writes whatever the test wants on the socket.
class RawHttpServer {
public:
    using Respond = std::function<void(QTcpSocket* socket, const QByteArray& head)>;

    explicit RawHttpServer(Respond respond) : respond_(std::move(respond)) {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                sockets_.emplace_back(socket);
                // Requests without a body, one after another on a kept-alive connection.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    QByteArray& pending = pending_[socket];
                    pending += socket->readAll();
                    for (qsizetype end = pending.indexOf("\r\n\r\n"); end >= 0;
                         end = pending.indexOf("\r\n\r\n")) {
                        const QByteArray head = pending.left(end + 4);
                        pending.remove(0, end + 4);
                        ++requests_;
                        respond_(socket, head);
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { ++closed_; });
            }
        });
        server_.listen(QHostAddress::LocalHost);
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }
    int closed() const { return closed_; }
    int requests() const { return requests_; }

private:
    Respond respond_;
    QTcpServer server_;
    std::vector<QPointer<QTcpSocket>> sockets_;
    std::map<QTcpSocket*, QByteArray> pending_;
    int requests_ = 0;
    int closed_ = 0;
};

struct Answer {
    bool ok = false;
    Json value;
    std::string text;
};

// Calls the service as the bridge does and records what reaches the page.
class HttpServiceTest : public ::testing::Test {
protected:
    std::shared_ptr<std::optional<Answer>> call(const std::string& name, Json args) {
        auto answer = std::make_shared<std::optional<Answer>>();
        auto reply = std::make_shared<Reply>([answer](bool ok, std::string text) {
            Answer result{ok, Json(), text};
            if (ok) result.value = Json::parse(text);
            *answer = result;
        });
        BridgeCall bridge_call;
        bridge_call.name = name;
        bridge_call.args = std::move(args);
        bridge_call.window_label = "main";
        bridge_call.post_to_page = [this](const std::string& topic, std::string text) {
            EXPECT_EQ(topic, "http");
            messages.push_back(Json::parse(text));
        };
        EXPECT_TRUE(service->handle(bridge_call, reply));
        return answer;
    }

    std::shared_ptr<std::optional<Answer>> fetch(const std::string& id, const std::string& url) {
        return call("http.fetch",
                    {{"requestId", id}, {"method", "GET"}, {"url", url}, {"headers", Json::array()}});
    }

    std::string body_of(const std::string& id) const {
        std::string body;
        for (const Json& message : messages) {
            if (message["requestId"] == id && message["kind"] == "chunk") {
                body += QByteArray::fromBase64(QByteArray::fromStdString(message["data"])).toStdString();
            }
        }
        return body;
    }

    std::vector<std::string> kinds_of(const std::string& id) const {
        std::vector<std::string> kinds;
        for (const Json& message : messages) {
            if (message["requestId"] == id) kinds.push_back(message["kind"]);
        }
        return kinds;
    }

    std::unique_ptr<ShellService> service = make_http_service();
    std::vector<Json> messages;
};

TEST_F(HttpServiceTest, AnswersHeadersFirstThenStreamsEachChunkAsItArrives) {
    QPointer<QTcpSocket> stream;
    RawHttpServer server([&](QTcpSocket* socket, const QByteArray&) {
        stream = socket;
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nX-Twice: a\r\nX-Twice: b\r\n"
            "Connection: close\r\n\r\ndata: one\n\n");
    });
    const auto answer = fetch("s1", server.url("/sse"));
    ASSERT_TRUE(wait_until([&] { return answer->has_value() && !body_of("s1").empty(); }));
    ASSERT_TRUE((*answer)->ok) << (*answer)->text;
    EXPECT_EQ((*answer)->value["status"], 200);
    EXPECT_EQ((*answer)->value["statusText"], "OK");
    EXPECT_EQ((*answer)->value["url"], server.url("/sse"));
    const Json& headers = (*answer)->value["headers"];
    EXPECT_NE(std::find(headers.begin(), headers.end(), Json::array({"X-Twice", "a, b"})), headers.end())
        << headers.dump();
    // The first event is on the page while the server still holds the second.
    EXPECT_EQ(body_of("s1"), "data: one\n\n");

    stream->write("data: two\n\n");
    stream->disconnectFromHost();
    ASSERT_TRUE(wait_until([&] { return kinds_of("s1").back() == "end"; }));
    EXPECT_EQ(body_of("s1"), "data: one\n\ndata: two\n\n");
}

TEST_F(HttpServiceTest, AbortClosesTheConnectionAndNothingFollows) {
    RawHttpServer server([](QTcpSocket* socket, const QByteArray&) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart");
    });
    const auto answer = fetch("a1", server.url("/hold"));
    ASSERT_TRUE(wait_until([&] { return !body_of("a1").empty(); }));
    const auto aborted = call("http.abort", {{"requestId", "a1"}});
    ASSERT_TRUE(aborted->has_value() && (*aborted)->ok);
    ASSERT_TRUE(wait_until([&] { return server.closed() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(kinds_of("a1"), std::vector<std::string>{"chunk"});

    // Before the headers, the pending call is refused; a late abort is no error.
    RawHttpServer silent([](QTcpSocket*, const QByteArray&) {});
    const auto waiting = fetch("a2", silent.url("/hang"));
    ASSERT_TRUE(wait_until([&] { return silent.requests() == 1; }));
    call("http.abort", {{"requestId", "a2"}});
    ASSERT_TRUE(waiting->has_value());
    EXPECT_FALSE((*waiting)->ok);
    EXPECT_EQ((*waiting)->text, "aborted");
    ASSERT_TRUE(wait_until([&] { return silent.closed() == 1; }));
    const auto late = call("http.abort", {{"requestId", "a2"}});
    EXPECT_TRUE(late->has_value() && (*late)->ok);
}

TEST_F(HttpServiceTest, FailuresEndTheCallOrTheStreamWithFixedTexts) {
    RawHttpServer server([](QTcpSocket* socket, const QByteArray& head) {
        if (head.startsWith("GET /loop")) {
            socket->write("HTTP/1.1 302 Found\r\nLocation: /loop?key=secret\r\nContent-Length: 0\r\n\r\n");
        } else {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
            socket->disconnectFromHost();
        }
    });
    const auto loop = fetch("f1", server.url("/loop"));
    ASSERT_TRUE(wait_until([&] { return loop->has_value(); }));
    EXPECT_FALSE((*loop)->ok);
    EXPECT_EQ((*loop)->text, "network error: too many redirects");

    const auto truncated = fetch("f2", server.url("/short"));
    ASSERT_TRUE(wait_until([&] { return !kinds_of("f2").empty() && kinds_of("f2").back() != "chunk"; }));
    EXPECT_TRUE(truncated->has_value() && (*truncated)->ok);
    EXPECT_EQ(body_of("f2"), "abc");
    EXPECT_EQ(messages.back()["kind"], "error");
    EXPECT_EQ(messages.back()["message"], "network error: connection closed by the server");

    const auto duplicate = fetch("f3", server.url("/short"));
    const auto again = fetch("f3", server.url("/short"));
    ASSERT_TRUE(again->has_value());
    EXPECT_EQ((*again)->text, "invalid args for command http.fetch: requestId is already in use");
    ASSERT_TRUE(wait_until([&] { return duplicate->has_value(); }));
}

TEST_F(HttpServiceTest, ShutdownEndsRunningTransfers) {
    RawHttpServer server([](QTcpSocket*, const QByteArray&) {});
    const auto pending = fetch("d1", server.url("/hang"));
    ASSERT_TRUE(wait_until([&] { return server.requests() == 1; }));
    service->shutdown();
    ASSERT_TRUE(pending->has_value());
    EXPECT_FALSE((*pending)->ok);
    ASSERT_TRUE(wait_until([&] { return server.closed() == 1; }));
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace quorvalent
