/*
 * Serves clipboard.read_text and clipboard.write_text calls against the application clipboard
 * through Qt.
 */
#include "clipboard_service.h"

#include "call_args.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quorvalent {
namespace {

class ClipboardService : public ShellService {
public:
    std::string prefix() const override { return "clipboard"; }

    // The operation is the call name after the prefix and one separator character. An unknown
    // operation returns false, telling the caller this service did not handle the call.
    bool handle(const BridgeCall& call, ReplyPtr reply) override {
        const std::string op = call.name.substr(prefix().size() + 1);
        if (op == "read_text") {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            // Missing mime data or missing text rejects the call rather than resolving it with an
            // empty string.
            if (!data || !data->hasText()) {
                reply->reject("the clipboard holds no text");
                return true;
            }
            reply->resolve(data->text().toStdString());
        } else if (op == "write_text") {
            const auto text = string_arg(call.args, "text");
            if (!text) {
                reply->reject(invalid_args(call, "text must be a string"));
                return true;
            }
            QGuiApplication::clipboard()->setText(QString::fromStdString(*text));
            reply->resolve(nullptr);
        } else {
            return false;
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<ShellService> make_clipboard_service() {
    return std::make_unique<ClipboardService>();
}

}  // namespace quorvalent
