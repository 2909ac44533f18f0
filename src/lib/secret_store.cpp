/*
 * Implements the secret_store command over the system credential store through QtKeychain.
 * read_secret_request checks the argument object, and make_job builds a read, write or delete job
 * keyed by the entry name. run_secret_request runs that job on a local event loop with a timeout
 * and maps its result to a JSON answer or a refusal.
 */
#include "secret_store.h"

#include <qt6keychain/keychain.h>
#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace quorvalent {
namespace {

constexpr std::chrono::seconds kSecretTimeout{15};
constexpr std::size_t kMaxNameLength = 128;

// Entry names are short identifiers: letters, digits and . _ : -
bool valid_entry_name(const std::string& name) {
    // Names are 1 to 128 ASCII characters from the allowed set; for example, "api.key:main"
    // passes, while "a b" and an empty name fail.
    if (name.empty() || name.size() > kMaxNameLength) return false;
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '_' || c == ':' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

std::unique_ptr<QKeychain::Job> make_job(const SecretRequest& request) {
    const QString service = QString::fromLatin1(kSecretServiceName);
    std::unique_ptr<QKeychain::Job> job;
    switch (request.action) {
        case SecretRequest::Action::Read:
            job = std::make_unique<QKeychain::ReadPasswordJob>(service);
            break;
        case SecretRequest::Action::Write: {
            auto write = std::make_unique<QKeychain::WritePasswordJob>(service);
            write->setTextData(QString::fromStdString(request.value));
            job = std::move(write);
            break;
        }
        case SecretRequest::Action::Delete:
            job = std::make_unique<QKeychain::DeletePasswordJob>(service);
            break;
    }
    // Every action is keyed by the request name under the one service name.
    job->setKey(QString::fromStdString(request.name));
    // Without a credential store the call fails; secrets never go to a plain file.
    job->setInsecureFallback(false);
    return job;
}

}  // namespace

SecretRequest read_secret_request(const Json& args) {
    // Returns a reference into args rather than a copy. A missing or non-string key throws a text
    // that names only the key.
    const auto text = [&](const char* key) -> const std::string& {
        const auto it = args.find(key);
        if (it == args.end() || !it->is_string())
            throw ArgumentError(std::string("`") + key + "` must be a string");
        return it->get_ref<const std::string&>();
    };
    SecretRequest request;
    // The action is checked before the name, so a call wrong in both reports the action.
    const std::string& action = text("action");
    if (action == "read") {
        request.action = SecretRequest::Action::Read;
    } else if (action == "write") {
        request.action = SecretRequest::Action::Write;
    } else if (action == "delete") {
        request.action = SecretRequest::Action::Delete;
    } else {
        throw ArgumentError("`action` must be \"read\", \"write\" or \"delete\"");
    }
    request.name = text("name");
    if (!valid_entry_name(request.name)) {
        throw ArgumentError("`name` must be 1 to 128 letters, digits or . _ : -");
    }
    // value is read, and required, only for write; read and delete ignore it.
    if (request.action == SecretRequest::Action::Write) request.value = text("value");
    return request;
}

CommandOutcome run_secret_request(const SecretRequest& request, std::chrono::milliseconds timeout) {
    // Runs on a worker thread: the job answers through this thread's own event loop.
    std::unique_ptr<QKeychain::Job> owned = make_job(request);
    QKeychain::Job* job = owned.get();
    QKeychain::Error error = QKeychain::NoError;
    QString error_text;
    std::string value;
    bool finished = false;
    {
        // The loop is the connection's context object, so once the block ends the lambda is
        // disconnected and can no longer write into this frame's locals.
        QEventLoop loop;
        QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job*) {
            finished = true;
            error = job->error();
            error_text = job->errorString();
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job))
                value = read->textData().toStdString();
            loop.quit();
        });
        // If the timer fires first, the loop quits with finished still false.
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        // With auto-delete off, the job is not freed after it finishes and stays owned by owned
        // until this call returns.
        job->setAutoDelete(false);
        job->start();
        loop.exec();
    }
    if (!finished) {
        // The job may still answer later; let it delete itself then, never touching this call.
        job->setAutoDelete(true);
        owned.release();
        // The time is shown in whole seconds, so the 15000 ms default timeout reads 15 s.
        return CommandOutcome::refusal("the credential store did not answer within " +
                                       std::to_string(timeout.count() / 1000) + " s");
    }
    // This check comes before the general error check, so EntryNotFound never reaches the refusal
    // path.
    if (error == QKeychain::EntryNotFound) {
        return CommandOutcome::answer(request.action == SecretRequest::Action::Read ? "\"\"" : "null");
    }
    if (error != QKeychain::NoError) {
        return CommandOutcome::refusal("credential store: " + error_text.toStdString());
    }
    if (request.action == SecretRequest::Action::Read)
        return CommandOutcome::answer(to_json_text(Json(value)));
    return CommandOutcome::answer("null");
}

NativeCommand secret_store_command() {
    NativeCommand command;
    command.name = "secret_store";
    command.lane = CommandLane::Secret;
    command.reads_argument_object = true;
    command.prepare = [](const Json* args) -> CommandWork {
        SecretRequest request;
        try {
            // A reading error is not thrown back to the dispatcher. It becomes work that refuses
            // on the Secret lane with its own prefixed text. args is never null here because the
            // dispatcher passes the whole argument object.
            request = read_secret_request(*args);
        } catch (const ArgumentError& error) {
            return [text = std::string("invalid args for command `secret_store`: ") + error.what()] {
                return CommandOutcome::refusal(text);
            };
        }
        return [request = std::move(request)] { return run_secret_request(request, kSecretTimeout); };
    };
    return command;
}

}  // namespace quorvalent
