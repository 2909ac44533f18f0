/*
 * Serves http.fetch and http.abort on one QNetworkAccessManager that uses the system proxy and no
 * cookies, cache or automatic redirects. fetch parses the arguments and stores a Transfer under
 * its key. send then starts a reply whose metaDataChanged, readyRead and finished signals drive
 * on_headers, on_data and on_finished. The call's answer is resolved once, with the final status
 * and headers; after that the body goes to the page as chunk messages, ending in an end or error
 * message. follow replaces the reply inside the same Transfer for each redirect. fail and remove
 * erase the Transfer, which destroys it.
 */
#include "http_service.h"

#include "http_request.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <functional>
#include <map>

namespace quorvalent {
namespace {

constexpr const char* kTopic = "http";
// The check in follow lets 20 redirects through and fails the 21st.
constexpr int kMaxRedirects = 20;

class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return systemProxyForQuery(query);
    }
};

// Nothing is stored and nothing is sent: the front end keeps no cookies.
class NoCookieJar : public QNetworkCookieJar {
public:
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// Fixed texts only: Qt's own error strings repeat the URL.
std::string network_error_text(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            return "network error: connection refused";
        case QNetworkReply::RemoteHostClosedError:
            return "network error: connection closed by the server";
        case QNetworkReply::HostNotFoundError:
            return "network error: host not found";
        case QNetworkReply::TimeoutError:
            return "network error: timed out";
        case QNetworkReply::SslHandshakeFailedError:
            return "network error: TLS handshake failed or the certificate was rejected";
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            return "network error: the network is unavailable";
        default:
            break;
    }
    // Qt numbers its proxy errors as one contiguous range, from ProxyConnectionRefusedError to
    // UnknownProxyError.
    if (error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError) {
        return "network error: proxy failure";
    }
    return "network error";
}

// Errors of the connection itself, as opposed to the HTTP error statuses that
// Qt also reports as errors but fetch answers as ordinary responses.
bool is_transport_error(QNetworkReply::NetworkError error) {
    // Connection, TLS and proxy failures, plus ProtocolFailure. A reply with a 404 status still
    // ends the stream normally.
    return (error > QNetworkReply::NoError && error <= QNetworkReply::UnknownProxyError) ||
           error == QNetworkReply::ProtocolFailure;
}

using PostToPage = std::function<void(const std::string& topic, std::string json_text)>;

// One fetch from call to end, kept across all its redirect hops; request and reply always describe
// the current hop.
struct Transfer {
    // The window label, a newline and the request id, so two windows may use the same id.
    std::string key;
    HttpRequest request;
    int redirects = 0;
    QNetworkReply* reply = nullptr;
    // Set until the response headers have answered the call.
    ReplyPtr answer;
    PostToPage post;

    // Every stream message carries the request id so the page can match it to its fetch.
    void post_message(Json message) const {
        message["requestId"] = request.request_id;
        post(kTopic, to_json_text(message));
    }
};

// Header bytes as fetch reads them (ISO-8859-1); folded values joined as one.
std::string header_text(QByteArray value) {
    // Folded lines become one value: "a\r\nb" turns into "a , b".
    value.replace('\r', ' ').replace('\n', ", ");
    return QString::fromLatin1(value).toStdString();
}

// The url is that of the last hop, so the page sees where the redirects ended.
Json response_json(const Transfer& transfer, int status) {
    Json headers = Json::array();
    for (const auto& [name, value] : transfer.reply->rawHeaderPairs()) {
        // Cookies are never kept, and a page may not read them from a response.
        if (name.compare("set-cookie", Qt::CaseInsensitive) == 0) continue;
        headers.push_back(Json::array({header_text(name), header_text(value)}));
    }
    const QByteArray reason =
        transfer.reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    return Json{{"status", status},
                {"statusText", header_text(reason)},
                {"headers", std::move(headers)},
                {"url", transfer.request.url.toString(QUrl::FullyEncoded).toStdString()}};
}

// Stops listening to a reply and closes its connection at once.
void drop_reply(QNetworkReply* reply) {
    if (!reply) return;
    // The handlers were connected with the reply as context, so this removes all of them and none
    // runs on a Transfer being destroyed.
    QObject::disconnect(reply, nullptr, reply, nullptr);
    if (reply->isRunning()) reply->abort();
    // Deletion is deferred, since this can run inside a signal of the same reply.
    reply->deleteLater();
}

class HttpService final : public ShellService {
public:
    HttpService() {
        network_.setProxyFactory(new SystemProxyFactory);
        network_.setCookieJar(new NoCookieJar);
        // Redirects are left to follow; send sets the same policy on each request too.
        network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }

    std::string prefix() const override { return "http"; }

    bool handle(const BridgeCall& call, ReplyPtr reply) override {
        // A name like "http.fetch" loses the prefix and its dot, leaving "fetch".
        const std::string op = call.name.substr(prefix().size() + 1);
        if (op == "fetch") {
            fetch(call, std::move(reply));
        } else if (op == "abort") {
            abort(call, std::move(reply));
        } else {
            return false;
        }
        return true;
    }

    void shutdown() override {
        // Replies are dropped before the map is cleared, so no handler fires on a destroyed
        // Transfer.
        for (auto& [key, transfer] : transfers_) drop_reply(transfer->reply);
        transfers_.clear();
    }

private:
    void fetch(const BridgeCall& call, ReplyPtr reply) {
        auto parsed = parse_http_request(call.args);
        if (const auto* error = std::get_if<std::string>(&parsed)) {
            reply->reject(*error);
            return;
        }
        auto transfer = std::make_unique<Transfer>();
        transfer->request = std::get<HttpRequest>(std::move(parsed));
        transfer->key = call.window_label + '\n' + transfer->request.request_id;
        transfer->answer = std::move(reply);
        transfer->post = call.post_to_page;
        // A clash leaves the running transfer untouched and rejects only the new call.
        if (transfers_.contains(transfer->key)) {
            transfer->answer->reject("invalid args for command http.fetch: requestId is already in use");
            return;
        }
        // The map holds a unique_ptr, so this reference, and the ones the handlers capture in
        // send, stay valid until the entry is erased.
        Transfer& started = *transfer;
        transfers_.emplace(transfer->key, std::move(transfer));
        send(started);
    }

    void abort(const BridgeCall& call, ReplyPtr reply) {
        const auto id = parse_request_id(call.args);
        if (!id) {
            reply->reject("invalid args for command http.abort: requestId must be a non-empty string");
            return;
        }
        // A transfer that has already ended is no error: the page may abort late.
        const auto it = transfers_.find(call.window_label + '\n' + *id);
        if (it != transfers_.end()) {
            // After the headers the call is already answered, and an abort posts no stream
            // message.
            if (it->second->answer) it->second->answer->reject("aborted");
            remove(*it->second);
        }
        reply->resolve(nullptr);
    }

    void send(Transfer& transfer) {
        const HttpRequest& hop = transfer.request;
        QNetworkRequest request(hop.url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Cookies, credential reuse and the cache are switched off, so each hop sends only the
        // page's headers to the network.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        for (const auto& [name, value] : hop.headers) request.setRawHeader(name, value);
        // Without a type Qt would label every body a form.
        if (hop.body && !request.hasRawHeader("content-type")) {
            request.setRawHeader("content-type", "application/octet-stream");
        }

        QNetworkReply* reply = nullptr;
        // GET and HEAD have their own calls; any other method goes through sendCustomRequest as
        // written, for example "Patch".
        if (hop.method == "GET") {
            reply = network_.get(request);
        } else if (hop.method == "HEAD") {
            reply = network_.head(request);
        } else if (hop.body) {
            reply = network_.sendCustomRequest(request, hop.method, *hop.body);
        } else {
            reply = network_.sendCustomRequest(request, hop.method);
        }
        transfer.reply = reply;
        // Chunks go to the page as they arrive; the page's stream queues them.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                         [this, &transfer] { on_headers(transfer); });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, &transfer] { on_data(transfer); });
        QObject::connect(reply, &QNetworkReply::finished, reply,
                         [this, &transfer] { on_finished(transfer); });
    }

    // Answers the call once the final response's headers are in. False when
    // the transfer moved on to a redirect or ended.
    bool on_headers(Transfer& transfer) {
        // True while no status is known yet or once the call is answered: the same reply goes on.
        if (!transfer.answer) return true;
        const QVariant status = transfer.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) return true;
        const int code = status.toInt();
        // A redirect status without a Location header is answered as a normal response.
        if (is_redirect_status(code) && transfer.reply->hasRawHeader("location")) {
            follow(transfer, code);
            return false;
        }
        // Only 200 to 599 reach the page; a 1xx or out-of-range code ends the fetch.
        if (code < 200 || code > 599) {
            fail(transfer, "network error: invalid HTTP status");
            return false;
        }
        transfer.answer->resolve(response_json(transfer, code));
        // Clearing answer marks the call as answered, so later errors go out as stream messages.
        transfer.answer.reset();
        return true;
    }

    void follow(Transfer& transfer, int status) {
        if (++transfer.redirects > kMaxRedirects) {
            fail(transfer, "network error: too many redirects");
            return;
        }
        // Reads the Location and computes the next hop before the old reply is dropped.
        auto next = redirected_request(transfer.request, status, transfer.reply->rawHeader("location"));
        if (const auto* error = std::get_if<std::string>(&next)) {
            fail(transfer, "network error: " + *error);
            return;
        }
        // Dropped first, so the old reply's finished signal cannot reach on_finished.
        drop_reply(transfer.reply);
        transfer.request = std::get<HttpRequest>(std::move(next));
        send(transfer);
    }

    void on_data(Transfer& transfer) {
        // Data that comes before the call is answered stays buffered in the reply and goes out
        // with the next chunk.
        if (!on_headers(transfer) || transfer.answer) return;
        forward_body(transfer);
    }

    void on_finished(Transfer& transfer) {
        // on_headers runs again, so a status that shows up only at the end is still answered or
        // redirected.
        if (!on_headers(transfer)) return;
        const QNetworkReply::NetworkError error = transfer.reply->error();
        // A call still unanswered at this point had no valid status, so it is rejected.
        if (transfer.answer) {
            fail(transfer, network_error_text(error));
            return;
        }
        // Remaining data goes out before any error, so the page gets every byte that arrived.
        forward_body(transfer);
        if (is_transport_error(error)) {
            fail(transfer, network_error_text(error));
            return;
        }
        transfer.post_message(Json{{"kind", "end"}});
        remove(transfer);
    }

    void forward_body(const Transfer& transfer) {
        // readAll drains the buffer, so each byte is posted once.
        const QByteArray data = transfer.reply->readAll();
        if (data.isEmpty()) return;
        transfer.post_message(Json{{"kind", "chunk"}, {"data", data.toBase64().toStdString()}});
    }

    // Ends a transfer with an error: a rejected call before the headers, an
    // error message on the stream after them.
    void fail(Transfer& transfer, const std::string& message) {
        if (transfer.answer) {
            transfer.answer->reject(message);
        } else {
            transfer.post_message(Json{{"kind", "error"}, {"message", message}});
        }
        remove(transfer);
    }

    // Destroys the transfer: callers return right after.
    void remove(Transfer& transfer) {
        drop_reply(transfer.reply);
        // Copied first, because erase destroys the Transfer that owns the key.
        const std::string key = transfer.key;
        transfers_.erase(key);
    }

    QNetworkAccessManager network_;
    std::map<std::string, std::unique_ptr<Transfer>> transfers_;
};

}  // namespace

std::unique_ptr<ShellService> make_http_service() {
    return std::make_unique<HttpService>();
}

}  // namespace quorvalent
