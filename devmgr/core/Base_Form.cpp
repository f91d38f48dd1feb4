#include "devmgr/core/Base_Form.h"

#include "devmgr/core/Glob.h"
#include "devmgr/core/Icons.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/core/TSendTThread.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/TreeView.h"

#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

const std::vector<plat::TranslatedText>& BaseFormTexts() {
    static const std::vector<plat::TranslatedText> texts = {
        {"havecmd", "有其它操作正在进行，请稍后。。。", "Other Operation is in Progress, Please hold on..."},
        {"readok", "参数读取完成!", "Read Complete!"},
        {"SaveOK", "保存成功!", "Save Success!"},
        {"ConOK", "连接成功！", "Connection is Success!"},
        {"ConDis", "连接中断！", "Connection  failed!"},
        {"ConError", "保存失败！", "Save failed!"},
        {"Reading", "参数读取中...", "Reading Parameter ..."},
    };
    return texts;
}

namespace {

// The next n characters as a hex number, or -1.
int hexField(const QString& text, int at, int n) {
    if (at < 0 || at + n > text.size())
        return -1;
    bool ok = false;
    const int v = QStringView(text).mid(at, n).toInt(&ok, 16);
    return ok ? v : -1;
}

} // namespace

TBaseForm::TBaseForm(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QString::fromUtf8("原始窗体"));
    resize(808, 431);
    Label79 = new QLabel(QStringLiteral("1.0.0.0"), this);
    Label79->setObjectName("Label79");
    Label79->hide();
    Dialog1.Filter = QStringLiteral("*.VQCon|*.VQCon");
    WindowTexts.add(BaseFormTexts());
    if (Glob) {
        setFont(Glob->AppFont);
        WindowTexts.setLanguage(Glob->GetLanguage() == 1 ? 1 : 2);
    }
    SendThread = new TSendThread(FormMain ? FormMain->Handle() : plat::EventTarget(), &CommandQueue, &ReplyList);
    SendThread->PollList = &PollList;
    // Read on the channel's thread: Glob outlives every device window.
    SendThread->MonitorOn = [] { return Glob ? Glob->MonitorOn.load() : true; };
    SendThread->MonitorPeriodMs = [] { return Glob ? Glob->MonitorPeriodMs : TSendThread::DefaultMonitorPeriodMs; };
}

TBaseForm::~TBaseForm() {
    try {
        delete SendThread;
    } catch (...) {
    }
    SendThread = nullptr;
}

void TBaseForm::HandleDeviceMessage(TMessage&) {}
void TBaseForm::WriteConfig() {}
void TBaseForm::ReadConfig() {}
void TBaseForm::ConnectUdp() {}
void TBaseForm::AfterCreate() {}
void TBaseForm::SaveToLocalFile() {}
void TBaseForm::LoadFromLocalFile() {}
void TBaseForm::CreateContent() {}
void TBaseForm::StateItem(int, const QString&) {}
void TBaseForm::DeviceItem(int, const QString&) {}
void TBaseForm::DeviceLoggedInDone() {}

void TBaseForm::BuildContent() {
    if (m_contentBuilt || m_buildingContent)
        return;
    m_buildingContent = true;
    try {
        CreateContent();
    } catch (...) {
        m_buildingContent = false;
        throw;
    }
    m_buildingContent = false;
    m_contentBuilt = true;
    // Handed on one by one: an item may queue, log or even take more items.
    std::vector<std::pair<int, QString>> kept = std::exchange(m_keptItems, {});
    m_keptChars = 0;
    for (const auto& [id, data] : kept)
        DeviceItem(id, data);
}

void TBaseForm::setVisible(bool visible) {
    if (visible)
        BuildContent();
    QWidget::setVisible(visible);
}

void TBaseForm::HandItem(int parameterId, const QString& data) {
    StateItem(parameterId, data);
    if (m_contentBuilt) {
        DeviceItem(parameterId, data);
        return;
    }
    // A device that reports while nobody looks costs one value per id.
    for (auto it = m_keptItems.begin(); it != m_keptItems.end(); ++it) {
        if (it->first == parameterId) {
            m_keptChars -= it->second.size();
            m_keptItems.erase(it);
            break;
        }
    }
    m_keptItems.emplace_back(parameterId, data);
    m_keptChars += data.size();
    while (!m_keptItems.empty()
           && (int(m_keptItems.size()) > KeptItemsLimit || m_keptChars > KeptItemCharsLimit)) {
        m_keptChars -= m_keptItems.front().second.size();
        m_keptItems.erase(m_keptItems.begin());
    }
}

void TBaseForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (FirstShowPending) {
        FirstShowPending = false;
        BuildContent();
        ReadConfig();
    }
}

void TBaseForm::TellResourceShortage() {
    if (!SendThread || !SendThread->TakeResourceShortage() || !Glob)
        return;
    Log(FormMain ? FormMain->siLang_FormMain.text(QStringLiteral("NoResourceConnect")) : QString());
    Glob->NoteResourceShortage();
}

bool TBaseForm::ChannelConnected() const {
    return SendThread && SendThread->Connected();
}

void TBaseForm::ConnectChannel() {
    if (SendThread)
        SendThread->Connect();
}

void TBaseForm::DisconnectChannel() {
    if (SendThread)
        SendThread->Disconnect();
}

void TBaseForm::StartChannel() {
    if (SendThread)
        SendThread->Resume();
}

// ---- the convention ----

plat::TPageControl* TBaseForm::AddPageControl(const QString& name, QWidget* parent) {
    parent = parent ? parent : this;
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* pages = new plat::TPageControl(parent);
    pages->setObjectName(name);
    layout->addWidget(pages);
    return pages;
}

QWidget* TBaseForm::AddTabSheet(plat::TPageControl* pages, const QString& key) {
    auto* page = new QWidget;
    page->setObjectName(key);
    pages->addTab(page, QString());
    WindowTexts.bindTab(pages, page, key);
    return page;
}

void TBaseForm::Log(const QString& text) {
    if (Glob)
        Glob->AddLog(TGlobClass::LogLine(TreeDate ? TreeDate->Name() : QString(), TreeDate ? TreeDate->IP() : QString(),
                                         text));
}

bool TBaseForm::RefuseWhileBusy(int commandsPending) {
    if (commandsPending <= 0)
        return false;
    plat::messageBox(WindowTexts.text("havecmd"), Glob ? Glob->GetSelfCaption() : QString(), plat::MsgIcon::Information,
                     plat::MsgButtons::OK, this);
    return true;
}

bool TBaseForm::QueueRead(const QStringList& commands, int& commandsPending) {
    if (RefuseWhileBusy(commandsPending))
        return false;
    Reading = true;
    Log(WindowTexts.text("Reading"));
    commandsPending = int(commands.size());
    CommandQueue.AddStrings(commands);
    return true;
}

bool TBaseForm::QueueWrite(const QStringList& commands, int& commandsPending) {
    if (FirstShowPending || RefuseWhileBusy(commandsPending))
        return false;
    CommandQueue.AddStrings(commands);
    commandsPending = int(commands.size());
    return true;
}

void TBaseForm::Completed(int& commandsPending, int& pollsPending) {
    if (pollsPending > 0) {
        --pollsPending;
    } else if (commandsPending != -1) {
        if (--commandsPending == 0) {
            if (Reading) {
                Reading = false;
                Log(WindowTexts.text("readok"));
            } else {
                Log(WindowTexts.text("saveok"));
            }
        }
    }
    if (SendThread)
        SendThread->ReadyToSend = true;
}

void TBaseForm::WalkReply(const QString& reply, int& commandsPending, int& pollsPending) {
    QString text = reply;
    while (!text.isEmpty()) {
        if (text.startsWith(QLatin1String("01080000"))) {
            text.remove(0, 8);
            Completed(commandsPending, pollsPending);
        } else if (text.startsWith(QLatin1String("01060000"))) {
            text.remove(0, 8);
        } else if (text.size() >= 8 && text.startsWith(QLatin1String("0103"))) {
            int remaining = hexField(text, 4, 4);
            text.remove(0, 8);
            if (remaining < 0)
                return;
            // Every length is checked against the text: a lying one ends
            // the walk instead of reading past it.
            while (remaining > 0) {
                const int id = hexField(text, 0, 4);
                const int length = hexField(text, 4, 4);
                if (id < 0 || length < 0 || 8 + qsizetype(length) * 2 > text.size())
                    return;
                const QString data = text.mid(8, length * 2);
                text.remove(0, 8 + length * 2);
                HandItem(id, data);
                remaining -= length + 4;
            }
        } else {
            return; // anything else: the rest is dropped
        }
    }
}

void TBaseForm::ShowLinkInTree(int image) {
    if (TreeNode) {
        TreeNode->SetImageIndex(image);
        TreeNode->SetSelectedIndex(image);
    }
    if (Glob)
        Glob->RefreshSelection();
}

void TBaseForm::HandleConvention(TMessage& message, int& commandsPending, int& pollsPending) {
    switch (message.WParam) {
    case DeviceData:
        if (const auto reply = ReplyList.TakeFirst())
            WalkReply(*reply, commandsPending, pollsPending);
        break;
    case DeviceLoggedIn:
        ShowLinkInTree(TreeImageOnline);
        if (StateTile)
            StateTile->SetLamp(TFormStates::LampOnline);
        Log(WindowTexts.text("ConOK"));
        DeviceLoggedInDone();
        break;
    case DeviceDisconnected:
        ShowLinkInTree(TreeImageOffline);
        pollsPending = 0;
        commandsPending = -1;
        Log(WindowTexts.text("ConDis"));
        if (StateTile) {
            StateTile->StopAlarm();
            StateTile->SetLamp(TFormStates::LampOffline);
        }
        break;
    case DeviceError:
        Log(WindowTexts.text("ConError"));
        break;
    case DevicePoll:
        pollsPending = PollList.Count();
        break;
    default:
        break;
    }
}
