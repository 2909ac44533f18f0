/*
 * Handles the page's dialog calls: "open" and "save" show a QFileDialog, while "message" and "ask"
 * show a QMessageBox. Both are parented to the calling window and shown with open() rather than
 * exec(), so handle returns at once and the reply is settled later from the dialog's finished
 * signal. A picked file is granted for reading or writing before its path goes back to the page.
 * The file scope's read and write checks consult those grants. The constructor registers the page
 * script that forwards the page's alert and confirm to this service.
 */
#include "dialog_service.h"

#include "call_args.h"
#include "page_script.h"
#include "picked_paths.h"
#include "shell_app.h"
#include "shell_window.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

namespace quorvalent {
namespace {

// [{name, extensions: ["md", "txt"]}] → "name (*.md *.txt)" entries. Entries
// without a usable extension are skipped.
QStringList name_filters(const Json& filters) {
    // Example: [{name: "Notes (draft)", extensions: [".md", " txt", "a b"]}] gives "Notes draft
    // (*.md *.txt)". Leading dots and surrounding spaces are stripped, and "a b" is dropped
    // because it holds whitespace.
    QStringList out;
    // A missing or non-array value yields an empty list, and the caller then keeps the dialog's
    // default filter.
    if (!filters.is_array()) return out;
    for (const Json& filter : filters) {
        if (!filter.is_object()) continue;
        QStringList patterns;
        const auto extensions = filter.find("extensions");
        if (extensions != filter.end() && extensions->is_array()) {
            for (const Json& extension : *extensions) {
                if (!extension.is_string()) continue;
                QString text = QString::fromStdString(extension.get<std::string>()).trimmed();
                while (text.startsWith('.')) text.remove(0, 1);
                // Characters that would break the filter syntax are not extensions.
                if (text.isEmpty() || text.contains(QRegularExpression(QStringLiteral("[\\s();]")))) continue;
                // A lone "*" stays bare so the filter matches every file instead of turning into
                // "*.*".
                patterns << (text == QLatin1String("*") ? text : QStringLiteral("*.") + text);
            }
        }
        // A filter with no usable extension is dropped even when it has a name.
        if (patterns.isEmpty()) continue;
        QString name = QString::fromStdString(string_arg(filter, "name").value_or(""));
        // Parentheses and semicolons are removed because they delimit the pattern list in the
        // filter syntax.
        name.remove(QRegularExpression(QStringLiteral("[();]")));
        // A blank name leaves only the patterns, e.g. "*.md *.txt".
        out << (name.trimmed().isEmpty() ? patterns.join(' ')
                                         : name.trimmed() + QStringLiteral(" (") + patterns.join(' ') + ')');
    }
    return out;
}

// A folder starts the dialog there; a file name or path is also preselected.
// A bare name (the save dialog's suggestion) starts in the home folder.
void apply_default_path(QFileDialog& dialog, const std::string& default_path) {
    // The home folder is set first, so empty and relative paths still have a starting folder.
    dialog.setDirectory(QDir::homePath());
    if (default_path.empty()) return;
    const QFileInfo info(QString::fromStdString(default_path));
    if (info.isAbsolute() && info.isDir()) {
        dialog.setDirectory(info.absoluteFilePath());
        return;
    }
    // "/tmp/out/report.pdf" starts in "/tmp/out" with "report.pdf" selected. A relative
    // "sub/x.txt" keeps the home folder and selects only "x.txt".
    if (info.isAbsolute()) dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
}

// An empty or unknown kind gives the fallback: a question icon for "ask", an information icon for
// "message".
QMessageBox::Icon icon_of(const std::string& kind, QMessageBox::Icon fallback) {
    if (kind == "info") return QMessageBox::Information;
    if (kind == "warning") return QMessageBox::Warning;
    if (kind == "error") return QMessageBox::Critical;
    return fallback;
}

class DialogService : public ShellService {
public:
    explicit DialogService(ShellApp& app) : app_(app) {
        app.add_page_script("quorvalent-dialog", read_page_script("dialog_page.js"));
    }

    std::string prefix() const override { return "dialog"; }

    bool handle(const BridgeCall& call, ReplyPtr reply) override {
        // Skips the "dialog" prefix and the one separator character after it, so "dialog.open"
        // yields "open".
        const std::string op = call.name.substr(prefix().size() + 1);
        if (op == "open" || op == "save") {
            show_file_dialog(call, std::move(reply), op == "save");
        } else if (op == "message" || op == "ask") {
            show_message(call, std::move(reply), op == "ask");
        } else {
            // Unknown operations return false and leave the reply untouched.
            return false;
        }
        return true;
    }

private:
    QWidget* parent_of(const BridgeCall& call) const { return app_.window(call.window_label); }

    std::string default_title() const { return app_.context().config.product_name; }

    void show_file_dialog(const BridgeCall& call, ReplyPtr reply, bool save) {
        // Heap-allocated because open() returns immediately; the finished handler deletes it.
        auto* dialog = new QFileDialog(parent_of(call));
        if (const auto title = string_arg(call.args, "title"))
            dialog->setWindowTitle(QString::fromStdString(*title));
        dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        const QStringList filters = name_filters(call.args.value("filters", Json()));
        if (!filters.isEmpty()) dialog->setNameFilters(filters);
        apply_default_path(*dialog, string_arg(call.args, "defaultPath").value_or(""));

        // The dialog is the connection's context, so the handler goes away with the dialog. The
        // reply is captured by value and stays alive until the dialog closes.
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, reply, save](int result) {
            // deleteLater only takes effect back in the event loop, so the dialog is still valid
            // for the rest of this handler.
            const QStringList files = dialog->selectedFiles();
            dialog->deleteLater();
            // Cancelling, or accepting with nothing selected, resolves null rather than rejecting.
            if (result != QDialog::Accepted || files.isEmpty()) {
                reply->resolve(nullptr);
                return;
            }
            const std::filesystem::path path = files.first().toStdString();
            // The grant is made before resolving, so the page can pass the path straight to the
            // file service.
            save ? grant_write(path) : grant_read(path);
            reply->resolve(files.first().toStdString());
        });
        dialog->open();
    }

    void show_message(const BridgeCall& call, ReplyPtr reply, bool ask) {
        const auto message = string_arg(call.args, "message");
        if (!message) {
            // Rejected before any widget is created.
            reply->reject(invalid_args(call, "missing message"));
            return;
        }
        // Without a title, the product name from the app's config is used.
        const std::string title = string_arg(call.args, "title").value_or(default_title());
        const auto kind = string_arg(call.args, "kind").value_or("");
        auto* box = new QMessageBox(parent_of(call));
        box->setWindowTitle(QString::fromStdString(title));
        // Page text is shown as written, never as markup.
        box->setTextFormat(Qt::PlainText);
        box->setText(QString::fromStdString(*message));
        box->setIcon(icon_of(kind, ask ? QMessageBox::Question : QMessageBox::Information));
        if (ask) {
            box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box->setDefaultButton(QMessageBox::Yes);
            // Pressing Escape counts as No.
            box->setEscapeButton(QMessageBox::No);
        } else {
            box->setStandardButtons(QMessageBox::Ok);
        }

        QObject::connect(box, &QDialog::finished, box, [box, reply, ask](int) {
            // Only a click on Yes answers true; every other way of closing answers false.
            const bool yes = box->standardButton(box->clickedButton()) == QMessageBox::Yes;
            box->deleteLater();
            if (ask) {
                reply->resolve(yes);
            } else {
                // A plain message always resolves null once it is closed.
                reply->resolve(nullptr);
            }
        });
        box->open();
    }

    ShellApp& app_;
};

}  // namespace

std::unique_ptr<ShellService> make_dialog_service(ShellApp& app) {
    return std::make_unique<DialogService>(app);
}

}  // namespace quorvalent
