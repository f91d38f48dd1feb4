#include "platform/FileDialogs.h"

#include "platform/Dialogs.h"

#include <QFileDialog>
#include <QGuiApplication>

#include <atomic>

namespace plat {

namespace {

// Null means that the Qt service is in use. The pointer does not own the service.
std::atomic<FileDialogService*> g_service{nullptr};

bool mayNotOpen() {
    return !qEnvironmentVariableIsEmpty("HUBDESK_TEST") || QGuiApplication::platformName() == QLatin1String("offscreen");
}

} // namespace

QString qtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

std::optional<QString> QtFileDialogService::fileName(const FileDialogRequest& request) {
    if (mayNotOpen()) {
        // Reuses the message boxes' hook: nobody could answer this dialog.
        const UnscriptedDialogHook hook = setUnscriptedDialogHook({});
        setUnscriptedDialogHook(hook);
        if (hook)
            hook(QStringLiteral("file dialog \"%1\" (%2)").arg(request.title, request.filter));
        return std::nullopt;
    }
    const QString filter = qtFileFilter(request.filter);
    const QString name = request.kind == FileDialogKind::Open
        ? QFileDialog::getOpenFileName(request.parent, request.title, request.fileName, filter)
        : QFileDialog::getSaveFileName(request.parent, request.title, request.fileName, filter);
    // Qt reports a cancelled dialog as an empty name.
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

FileDialogService& fileDialogService() {
    static QtFileDialogService qtService;
    FileDialogService* s = g_service.load();
    return s ? *s : qtService;
}

FileDialogService* installFileDialogService(FileDialogService* service) {
    return g_service.exchange(service);
}

ScriptedFileDialogService::ScriptedFileDialogService() {
    m_previous = installFileDialogService(this);
}

// Puts back the service found at construction, so nested instances must be destroyed in reverse
// order.
ScriptedFileDialogService::~ScriptedFileDialogService() {
    installFileDialogService(m_previous);
}

std::optional<QString> ScriptedFileDialogService::fileName(const FileDialogRequest& request) {
    m_requests.push_back(request);
    // With nothing queued, the dialog counts as cancelled.
    if (m_queue.empty())
        return std::nullopt;
    const bool chosen = m_queue.front().has_value();
    // Copied before pop_front() destroys the queued entry.
    const QString name = chosen ? *m_queue.front() : QString();
    m_queue.pop_front();
    return chosen ? std::optional<QString>(name) : std::nullopt;
}

// FileName serves as the starting name and is overwritten only on success; after a cancel it keeps
// its old value.
bool TOpenDialog::Execute(QWidget* parent) {
    const std::optional<QString> chosen = fileDialogService().fileName({Kind, Title, Filter, FileName, parent});
    if (!chosen)
        return false;
    FileName = *chosen;
    return true;
}

} // namespace plat
