#pragma once
// File open and save dialogs go through one service, like the message
// boxes: the Qt dialogs in the programs, a scripted answer in tests (no
// test may open a real dialog).
#include <QString>
#include <QWidget>

#include <deque>
#include <optional>
#include <vector>

namespace plat {

enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    QString title;
    // The toolkit's form: "description|pattern|description|pattern...".
    QString filter;
    QString fileName; // proposed name or starting folder
    QWidget* parent = nullptr;
};

class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // The chosen file, or nothing when the dialog was cancelled.
    virtual std::optional<QString> fileName(const FileDialogRequest& request) = 0;
};

// QFileDialog. In a test run or without a display it opens nothing: the
// unscripted-box hook of the message boxes is told and the dialog answers
// as cancelled.
class QtFileDialogService : public FileDialogService {
public:
    std::optional<QString> fileName(const FileDialogRequest& request) override;
};

FileDialogService& fileDialogService();
// Installs a service (not owned), returns the previous one (null for the
// default). Null puts the Qt service back.
FileDialogService* installFileDialogService(FileDialogService* service);

// "a|*.x|b|*.y" -> the Qt filter "a (*.x);;b (*.y)".
QString qtFileFilter(const QString& filter);

// Records each request and answers from a queue; with nothing queued the
// dialog is cancelled.
class ScriptedFileDialogService : public FileDialogService {
public:
    ScriptedFileDialogService();  // installs itself
    ~ScriptedFileDialogService() override; // puts the previous one back
    std::optional<QString> fileName(const FileDialogRequest& request) override;
    void answer(const QString& path) { m_queue.push_back(path); }
    void cancel() { m_queue.push_back(std::nullopt); }
    const std::vector<FileDialogRequest>& requests() const { return m_requests; }

private:
    std::deque<std::optional<QString>> m_queue;
    std::vector<FileDialogRequest> m_requests;
    FileDialogService* m_previous = nullptr;
};

// The file dialog component of a window (filter, chosen name, Execute).
class TOpenDialog {
public:
    explicit TOpenDialog(FileDialogKind kind = FileDialogKind::Open) : Kind(kind) {}
    FileDialogKind Kind;
    QString Title;
    QString Filter;
    QString FileName;
    // True, with FileName set, when a file was chosen.
    bool Execute(QWidget* parent = nullptr);
};

} // namespace plat
