#include "devmgr/core/Base_Form.h"

#include "common/Crc32Mpeg2.h"
#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Icons.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/ReadBackArea.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/core/TSendTThread.h"
#include "common/HexText.h"
#include "common/IPEdit.h"
#include "devmgr/core/TEquClass.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/EventLoop.h"
#include "platform/TreeView.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

const std::vector<plat::TranslatedText>& BaseFormTexts() {
    static const std::vector<plat::TranslatedText> texts = {
        {"havecmd", "有其它操作正在进行，请稍后。。。", "Other Operation is in Progress, Please hold on..."},
        {"readok", "参数读取完成!", "Read Complete!"},
        {"ReadNo", "读取失败！", "Read Failed!"},
        {"NotWhole", "以下参数未从设备完整读取，未发送：%s", "Not read whole from the device, left out: %s"},
        {"SaveOK", "保存成功!", "Save Success!"},
        {"ConOK", "连接成功！", "Connection is Success!"},
        {"ConDis", "连接中断！", "Connection  failed!"},
        {"ConError", "保存失败！", "Save failed!"},
        {"Reading", "参数读取中...", "Reading Parameter ..."},
        {"CrcError", "回复 %s 的 CRC 校验错误，数值照常采用。", "CRC error in the reply %s; its values are used."},
        {"input", "请输入正确的数值！", "please input correct value !"},
        {"PmtNoPat", "节目%s在输出的PAT中找不到，其PMT未发送。",
         "Programs %s are in no output PAT: their PMTs were left out."},
        {"vererror", "当前硬件版本于设备不配对，请在其他产品目录下添加该设备！该设备是%s！",
         "The current hardware version of the device is not paired to add the device, other products "
         "directory!This device model is %s !"},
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
    // A poll list filled while the channel sleeps without a deadline.
    PollList.SetOnAdd([this] {
        if (SendThread)
            SendThread->Wake();
    });
    // Read on the channel's thread: Glob outlives every device window.
    SendThread->MonitorOn = [] { return Glob ? Glob->MonitorOn.load() : true; };
    SendThread->MonitorPeriodMs = [] { return Glob ? Glob->MonitorPeriodMs : TSendThread::DefaultMonitorPeriodMs; };
}

TBaseForm::~TBaseForm() {
    // Its callback reads the marks, which go before the fields do.
    delete std::exchange(m_editStarts, nullptr);
    EndChannel();
}

void TBaseForm::EndChannel() {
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
void TBaseForm::DeviceLoggedInDone() {}
void TBaseForm::DeviceDisconnectedDone() {}
void TBaseForm::CreateContent() {}

namespace {
// One item's copy or display that fails skips that item only.
template <class F>
void guarded(F f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}
} // namespace

int TBaseForm::ImageKey(int parameterId, const QByteArray&) const {
    return parameterId;
}

bool TBaseForm::ItemWhole(int parameterId, const QByteArray& data) const {
    return RegisterImage.ItemWhole(ImageKey(parameterId, data), data);
}

void TBaseForm::StateItem(int parameterId, const QString& data) {
    const QByteArray bytes = QByteArray::fromHex(data.toLatin1());
    const int key = ImageKey(parameterId, bytes);
    const TRegisterImage::Row* row = RegisterImage.RowOf(key);
    if (!row)
        return;
    // An item nobody's read asked for (a poll's) leaves what the operator
    // typed and has not written.
    RegisterImage.Store(key, bytes, !ItemsOfPoll());
    if (row->always)
        row->always();
}

void TBaseForm::DeviceItem(int parameterId, const QString& data) {
    const TRegisterImage::Row* row = RegisterImage.RowOf(ImageKey(parameterId, QByteArray::fromHex(data.toLatin1())));
    if (row && row->display)
        row->display();
}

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
        guarded([&] { DeviceItem(id, data); });
}

void TBaseForm::setVisible(bool visible) {
    if (visible)
        BuildContent();
    QWidget::setVisible(visible);
}

void TBaseForm::HandItem(int parameterId, const QString& data) {
    guarded([&] { StateItem(parameterId, data); });
    if (m_contentBuilt) {
        guarded([&] { DeviceItem(parameterId, data); });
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
    FormShow();
}

void TBaseForm::FormShow() {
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

QLabel* TBaseForm::NewLabel(QWidget* parent, const QString& name, const QString& key) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    WindowTexts.bind(label, key);
    return label;
}

plat::TEdit* TBaseForm::NewEdit(QWidget* parent, const QString& name, const QString& text, int maxLength,
                                const QString& hint) {
    auto* edit = new plat::TEdit(parent);
    edit->setObjectName(name);
    edit->SetText(text);
    edit->SetMaxLength(maxLength);
    edit->SetHint(hint);
    return edit;
}

plat::TComboBox* TBaseForm::NewComboBox(QWidget* parent, const QString& name, const QStringList& items1,
                                        const QStringList& items2, int index) {
    auto* combo = new plat::TComboBox(parent);
    combo->setObjectName(name);
    combo->SetStyle(plat::TComboBox::csDropDownList);
    WindowTexts.bindItems(combo, items1, items2.isEmpty() ? items1 : items2);
    combo->SetItemIndex(index);
    return combo;
}

plat::TButton* TBaseForm::NewButton(QWidget* parent, const QString& name, const QString& key,
                                    std::function<void()> onClick) {
    auto* button = new plat::TButton(parent);
    button->setObjectName(name);
    WindowTexts.bind(button, key);
    button->OnClick = std::move(onClick);
    return button;
}

plat::TScrollBar* TBaseForm::NewScrollBar(QWidget* parent, const QString& name, int max,
                                          std::function<void()> onChange) {
    auto* bar = new plat::TScrollBar(Qt::Horizontal, parent);
    bar->setObjectName(name);
    bar->SetRange(0, max);
    bar->SetLargeChange(1);
    bar->OnChange = std::move(onChange);
    return bar;
}

plat::TPageControl* TBaseForm::AddPageControl(const QString& name, QWidget* parent, bool buttonStyle,
                                              bool tabHeaders) {
    parent = parent ? parent : this;
    auto* layout = qobject_cast<QVBoxLayout*>(parent->layout());
    if (!layout) {
        layout = new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    auto* pages = new plat::TPageControl(parent);
    pages->setObjectName(name);
    // Button-style tabs: no frame around the pages.
    pages->setDocumentMode(buttonStyle);
    pages->tabBar()->setVisible(tabHeaders);
    layout->addWidget(pages);
    return pages;
}

QWidget* TBaseForm::AddTabSheet(plat::TPageControl* pages, const QString& key, int index) {
    auto* page = new QWidget;
    page->setObjectName(key);
    pages->insertTab(index < 0 ? pages->count() : index, page, QString());
    WindowTexts.bindTab(pages, page, key);
    return page;
}

TIPEdit* TBaseForm::NewIPEdit(QWidget* parent, const QString& name) {
    auto* edit = new TIPEdit(parent);
    edit->setObjectName(name);
    edit->SetIPString(QStringLiteral("0.0.0.0"));
    return edit;
}

void TBaseForm::ShowTabSheet(plat::TPageControl* pages, QWidget* sheet, bool visible) {
    if (!pages || !sheet)
        return;
    pages->SetTabVisible(sheet, visible);
    if (!visible)
        sheet->hide();
}

void TBaseForm::Log(const QString& text) {
    if (Glob)
        Glob->AddLog(TGlobClass::LogLine(TreeDate ? TreeDate->Name() : QString(), TreeDate ? TreeDate->IP() : QString(),
                                         text));
}

void TBaseForm::Tell(const QString& key, plat::MsgIcon icon, const QString& arg) {
    QString text = WindowTexts.text(key);
    if (!arg.isNull())
        text.replace(QLatin1String("%s"), arg);
    TellText(text, icon);
}

void TBaseForm::TellText(const QString& text, plat::MsgIcon icon) {
    if (m_oneBox && m_oneBox->m_takes == TOneBox::EveryBox) {
        m_oneBox->Add({text}, icon);
        return;
    }
    plat::messageBox(text, Glob ? Glob->GetSelfCaption() : QString(), icon, plat::MsgButtons::OK, this);
}

void TBaseForm::TellNotWhole(const std::vector<int>& ids, const std::function<bool(int)>& isSendable) {
    if (!m_oneBox) {
        SendableRegisters(ids, isSendable);
        return;
    }
    auto& notWhole = m_oneBox->Outermost().m_notWhole;
    for (const int id : ids)
        if (!isSendable(id) &&
            std::none_of(notWhole.begin(), notWhole.end(), [id](const auto& item) { return item.first == id; }))
            notWhole.emplace_back(id, isSendable);
}

TBaseForm::TOneBox::TOneBox(TBaseForm& form, TTakes takes)
    : m_form(form), m_outer(form.m_oneBox), m_takes(takes), m_exceptions(std::uncaught_exceptions()) {
    // An inner one adds to the outer's box.
    if (!m_outer)
        m_form.m_oneBox = this;
}

TBaseForm::TOneBox& TBaseForm::TOneBox::Outermost() {
    return m_outer ? m_outer->Outermost() : *this;
}

void TBaseForm::TOneBox::Add(const QStringList& lines, plat::MsgIcon icon) {
    TOneBox& box = Outermost();
    if (lines.isEmpty())
        return;
    box.m_lines << lines;
    if (int(icon) > int(box.m_icon) && icon != plat::MsgIcon::Question)
        box.m_icon = icon;
}

TBaseForm::TOneBox::~TOneBox() {
    if (m_outer)
        return;
    m_form.m_oneBox = nullptr;
    if (std::uncaught_exceptions() > m_exceptions)
        return;
    QStringList lines = m_lines;
    plat::MsgIcon icon = m_icon;
    QStringList names;
    for (const auto& [id, isSendable] : m_notWhole)
        if (!isSendable(id))
            names << RegisterName(id);
    if (!names.isEmpty()) {
        lines << m_form.WindowTexts.text(QStringLiteral("NotWhole"))
                     .replace(QLatin1String("%s"), names.join(QStringLiteral(", ")));
        if (m_lines.isEmpty())
            icon = plat::MsgIcon::Warning;
    }
    if (!lines.isEmpty())
        m_form.TellText(lines.join(QLatin1Char('\n')), icon);
}

bool TBaseForm::RefuseWhileBusy(int commandsPending) {
    if (commandsPending <= 0 && !m_followingAddress)
        return false;
    Tell(QStringLiteral("havecmd"), plat::MsgIcon::Information);
    return true;
}

void TBaseForm::QueueUncounted(const QStringList& commands) {
    CommandQueue.AddStrings(commands);
    UncountedPending += int(commands.size());
}

bool TBaseForm::CheckDeviceIdentity(int category, int model) {
    // A short identity item is a failed read, not another model: its
    // numbers may be bytes it never carried.
    if (!TreeDate || !RegisterImage.Whole(0xFFF5) || (category == TreeDate->Category && model == TreeDate->Model))
        return true;
    const bool chinese = Glob && Glob->GetLanguage() == 1;
    const QString text = category != 0 || model != 0
                             ? "\"" + (Glob ? Glob->GetTypeText(category, model) : QString()) + "\""
                             : (chinese ? QString::fromUtf8("未知") : QStringLiteral("UnKnow "));
    Tell(QStringLiteral("vererror"), plat::MsgIcon::Error, text);
    DisconnectChannel();
    CommandQueue.Clear();
    UncountedPending = 0;
    hide();
    return false;
}

int TBaseForm::AddressFollowUpWaitMs = 1000;

bool TBaseForm::FollowAddress(const QString& ip) {
    if (!Glob || !TreeDate || m_removalPending)
        return false;
    const int index = Glob->IndexOfDevice(TreeDate->DeviceId);
    if (index < 0)
        return false;
    if (ip == TreeDate->IP())
        return true;
    const int category = TreeDate->Category;
    const int model = TreeDate->Model;
    const int id = TreeDate->DeviceId;
    Glob->Devices[index]->SetIP(ip);
    // The device needs a moment on its new address; the window keeps
    // serving its events meanwhile, and refuses a second operation.
    const THandlerHold hold(this);
    m_followingAddress = true;
    plat::pumpFor(AddressFollowUpWaitMs);
    plat::processMessages();
    if (hold.Leaving())
        return false;
    m_followingAddress = false;
    // The device may have gone meanwhile: it is looked up again.
    const int now = Glob ? Glob->IndexOfDevice(id) : -1;
    if (now >= 0 && FormMain)
        FormMain->ShowDeviceDialog(category, model, now, 2);
    plat::processMessages();
    return !hold.Leaving();
}

void TBaseForm::DeferRemoval() {
    m_removalPending = true;
    CommandQueue.Clear();
    if (SendThread)
        SendThread->Terminate();
}

TBaseForm* TBaseForm::WindowOf(QObject* w) {
    for (; w; w = w->parent())
        if (auto* form = qobject_cast<TBaseForm*>(w))
            return form;
    return nullptr;
}

THandlerHold::THandlerHold(QObject* inside) : m_form(TBaseForm::WindowOf(inside)), m_had(m_form) {
    if (m_form)
        ++m_form->m_handlersServing;
}

THandlerHold::~THandlerHold() {
    if (!m_form || --m_form->m_handlersServing > 0 || !m_form->m_removalPending || !m_form->TreeDate)
        return;
    // From the event loop: the handler may still run inside the channel's
    // own event, and the removal waits for the channel's thread to end.
    const int id = m_form->TreeDate->DeviceId;
    QMetaObject::invokeMethod(
        m_form.data(), [id] {
            if (Glob)
                Glob->DeleteDevice(id);
        },
        Qt::QueuedConnection);
}

std::optional<QString> TBaseForm::AddressHex(TIPEdit* edit) {
    const auto hex = edit ? hd::IpAddressHex(edit->GetIPString()) : std::nullopt;
    if (hex)
        return hex;
    Tell(QStringLiteral("input"), plat::MsgIcon::Error);
    if (edit && edit->isVisible())
        edit->SetFocus();
    return std::nullopt;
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

bool TBaseForm::LogReadDone(const QString& key) {
    // A read that missed bytes of an item is not complete; the next read
    // is judged by its own items.
    bool whole = !std::exchange(m_readIncomplete, false);
    // A frame that completes before its items are handed may still carry
    // an area's last block, or the only one that comes of a key: the
    // read's end waits for them.
    if (m_itemsFollow && (std::any_of(m_readBackAreas.begin(), m_readBackAreas.end(),
                                      [](const TReadBackArea* a) { return a->Open() || a->Expecting(); }) ||
                          std::any_of(m_itemLists.begin(), m_itemLists.end(),
                                      [](const TItemList* l) { return l->Open(); }))) {
        m_readDoneAfterItems = key;
        m_readDoneShort = m_readDoneShort || !whole;
        return whole;
    }
    // Every area ends its read too, but for one read on behind the count.
    for (TReadBackArea* area : std::vector<TReadBackArea*>(m_readBackAreas))
        if (!area->Layout.readOnBehind)
            whole = area->EndRead() && whole;
    // A list with an item that never came or came short, too.
    for (TItemList* list : m_itemLists)
        whole = list->EndRead() && whole;
    Log(WindowTexts.text(whole ? key : QStringLiteral("ReadNo")));
    return whole;
}

void TBaseForm::LogReadDoneAfterItems() {
    if (!m_readDoneAfterItems)
        return;
    const QString key = *std::exchange(m_readDoneAfterItems, std::nullopt);
    m_readIncomplete = std::exchange(m_readDoneShort, false);
    LogReadDone(key);
}

void TBaseForm::LogDone(TDoneLog log, bool wasWriting) {
    const bool read = log == TDoneLog::Read || (log == TDoneLog::ByReading && Reading) ||
                      (log == TDoneLog::ByWriting && !wasWriting);
    if (read || log == TDoneLog::ByWriting)
        Reading = false;
    // Copied: a hook may change the rules.
    const TReplyRules rules = ReplyRules;
    if (rules.beforeDoneLog)
        rules.beforeDoneLog(read);
    if (read)
        LogReadDone(QString::fromLatin1(rules.readLog));
    else if (std::exchange(m_readIncomplete, false))
        Log(WindowTexts.text(QStringLiteral("ReadNo"))); // a get's item never came whole
    else
        Log(WindowTexts.text(QString::fromLatin1(rules.saveLog)));
    if (read && *rules.readFollowLog)
        Log(WindowTexts.text(QString::fromLatin1(rules.readFollowLog)));
    if (rules.afterDoneLog)
        rules.afterDoneLog(read);
}

QString ChecksummedCommand(const QString& hex) {
    QByteArray bytes = QByteArray::fromHex(hex.left(hex.size() & ~qsizetype(1)).toLatin1());
    const uint32_t crc = hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((crc >> shift) & 0xFF));
    return TGlobClass::BufToHex(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
}

void TBaseForm::QueueChecksummed(const QString& hex, bool toPollList) {
    (toPollList ? PollList : CommandQueue).Add(ChecksummedCommand(hex));
}

std::vector<int> TBaseForm::AskedItems(const QString& command) const {
    // A get, or the all-in-one units' other form of one (op 03).
    if (!command.startsWith(QLatin1String("0102")) && !command.startsWith(QLatin1String("0103")))
        return {};
    const QByteArray frame = QByteArray::fromHex(command.toLatin1());
    const int from = 4 + (ReplyRules.moduleByte ? 1 : 0);
    const qsizetype end = frame.size() - (ReplyRules.trailingCrc ? 4 : 0);
    std::vector<int> ids;
    for (qsizetype at = from; at + 1 < end; at += 2)
        ids.push_back((uint8_t(frame[at]) << 8) | uint8_t(frame[at + 1]));
    // An item the window keeps is one it does not take whole with no data.
    const auto kept = [this](int id) { return !ItemWhole(id, QByteArray()); };
    if (ids.empty() || !kept(ids.front()))
        return {};
    // Words that are not all registers are a get's parameters.
    const bool registers = (end - from) % 2 == 0 && std::all_of(ids.begin(), ids.end(), kept);
    if (!registers)
        ids.resize(1);
    return ids;
}

void TBaseForm::Completed(int& commandsPending, int& pollsPending, TDoneLog log, int firstItemId) {
    // The items that came since the last completion answered the command
    // this one completes.
    const std::vector<int> came = std::exchange(m_itemsCame, {});
    std::vector<int> missing;
    if (pollsPending > 0) {
        --pollsPending;
    } else if (UncountedPending > 0 || commandsPending <= 0) {
        // Not counted, but a read may still wait for what the get asked. A
        // window whose data frame ends the get hears its completion after
        // it: that one answers nothing more.
        if (UncountedPending > 0 || !ReplyRules.dataFrameCompletes)
            missing = AskedItemsNeverCame(came);
        if (UncountedPending > 0)
            --UncountedPending;
        else if (commandsPending == 0)
            --commandsPending;
    } else {
        // Judged before the count: the read's end line may follow. A get
        // answered without its items ends as a read, whatever the
        // completion logs otherwise.
        missing = AskedItemsNeverCame(came);
        if (!missing.empty()) {
            m_readIncomplete = true;
            if (log == TDoneLog::Save)
                log = TDoneLog::Read;
        }
        --commandsPending;
        if (ReplyRules.counted)
            ReplyRules.counted();
        if (SendThread && !ReplyRules.answered.empty()) {
            const QString command = SendThread->LastCommand();
            for (const auto& answered : ReplyRules.answered)
                answered(command);
        }
        if (commandsPending == 0) {
            // However the write's last completion came, it is over.
            const bool wasWriting = std::exchange(Writing, false);
            if (!ReplyRules.lastCompletion || !ReplyRules.lastCompletion(firstItemId))
                LogDone(log, wasWriting);
            m_readIncomplete = false;
        }
    }
    // After the count, as the items a completing frame hands: the reads
    // that waited for what never came end their own way.
    for (const int id : missing) {
        const TRegisterImage::Row* row = RegisterImage.RowOf(ImageKey(id, QByteArray()));
        if (const std::function<void()> missed = row ? row->missed : nullptr)
            guarded(missed);
    }
    if (SendThread)
        SendThread->ReadyToSend = true;
}

std::vector<int> TBaseForm::AskedItemsNeverCame(const std::vector<int>& came) {
    if (!SendThread)
        return {};
    // A completion where data was due: each item asked that did not come
    // at all is a short one that carried nothing (nothing to show).
    std::vector<int> missing;
    for (const int id : AskedItems(SendThread->LastCommand())) {
        if (std::find(came.begin(), came.end(), id) != came.end() ||
            std::any_of(came.begin(), came.end(), [&](int other) { return AnsweredBy(id, other); }))
            continue;
        missing.push_back(id);
        guarded([&] { AskedItemNeverCame(id); });
    }
    return missing;
}

void TBaseForm::AskedItemNeverCame(int parameterId) {
    // No data tells which of the rows one id is kept under it would have
    // gone to: none of them holds what this read asked.
    const int key = ImageKey(parameterId, QByteArray());
    RegisterImage.NeverCame(key);
    if (key != parameterId)
        RegisterImage.NeverCame(parameterId);
}

void TBaseForm::CheckFrameItems(const QString& text, qsizetype at, int length, bool judged) {
    if (m_itemsOfPoll)
        return;
    // A frame whose lengths run past it is the walk's to end; the items
    // before that point are judged, and the one cut inside its data did
    // not come whole: whatever command it answers, that is no success.
    while (length > 0) {
        const int id = hexField(text, at, 4);
        const int n = hexField(text, at + 4, 4);
        if (id < 0 || n < 0)
            return;
        if (n + 4 > length || at + 8 + qsizetype(n) * 2 > text.size()) {
            m_readIncomplete = m_readIncomplete || judged;
            return;
        }
        const auto data = hd::HexToByteArray(QStringView(text).mid(at + 8, qsizetype(n) * 2));
        if (!data || !ItemWhole(id, *data))
            m_readIncomplete = m_readIncomplete || judged;
        // Data that is no hex is never handed: that item did not come.
        if (data)
            m_itemsCame.push_back(id);
        at += 8 + qsizetype(n) * 2;
        length -= n + 4;
    }
}

std::vector<int> TBaseForm::SendableItems(const std::vector<int>& ids, const std::function<bool(int)>& isSendable,
                                          const std::function<QString(int)>& name, const QStringList& told) {
    std::vector<int> sendable;
    QStringList names;
    for (const int id : ids) {
        if (isSendable(id))
            sendable.push_back(id);
        else
            names << name(id);
    }
    QStringList lines = told;
    if (!names.isEmpty())
        lines << WindowTexts.text(QStringLiteral("NotWhole")).replace(QLatin1String("%s"), names.join(QStringLiteral(", ")));
    if (!lines.isEmpty())
        TellText(lines.join(QLatin1Char('\n')), told.isEmpty() ? plat::MsgIcon::Warning : plat::MsgIcon::Error);
    return sendable;
}

std::vector<int> TBaseForm::SendableRegisters(const std::vector<int>& ids) {
    return SendableRegisters(ids, [this](int id) { return RegisterImage.Sendable(id); });
}

std::vector<int> TBaseForm::SendableRegisters(const std::vector<int>& ids, const std::function<bool(int)>& isSendable) {
    return SendableItems(ids, isSendable, RegisterName);
}

QString TBaseForm::RegisterName(int id) {
    return hd::ToHex(quint64(id), 4);
}

TComposedWrite TBaseForm::ComposeRegisters(const std::vector<int>& ids, const TFromControls& fromControls,
                                           const std::function<bool(int)>& isSendable) {
    const std::vector<int> send = isSendable ? SendableRegisters(ids, isSendable) : SendableRegisters(ids);
    TComposedWrite write;
    for (const int id : send) {
        const QByteArray controls = fromControls ? fromControls(id) : QByteArray();
        write.Add(id, controls.isNull() ? QByteArray() : ComposedData(id, controls));
    }
    return write;
}

TComposedWrite TBaseForm::ComposeItems(const std::vector<int>& ids, const std::function<bool(int)>& isSendable,
                                       const std::function<QString(int)>& name,
                                       const std::function<TDeviceItem(int)>& device,
                                       const TFromControls& fromControls) {
    TComposedWrite write;
    for (const int id : SendableItems(ids, isSendable, name)) {
        const TDeviceItem item = device(id);
        write.Add(id, LaidOn(item.bytes, item.typed, fromControls(id)));
    }
    return write;
}

QByteArray TBaseForm::ComposedData(int id, const QByteArray& fromControls) const {
    const std::optional<TTypedFields> typed = RegisterImage.TypedMarks(id);
    // A register without a row keeps nothing of the device's.
    if (!typed)
        return fromControls;
    return LaidOn(RegisterImage.Data(id), *typed, fromControls);
}

bool TBaseForm::PartTyped(int id, int at, int width, int part) const {
    const std::optional<TTypedFields> typed = RegisterImage.TypedMarks(id);
    return typed && typed->PartTyped(at, width, part);
}

namespace {

// Ends a text's edit when its field takes the focus: what the user types
// from then on is a new edit.
class TEditStarts : public QObject {
public:
    TEditStarts(QObject* parent, std::function<void(QObject*)> started)
        : QObject(parent), m_started(std::move(started)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn)
            m_started(watched);
        return false;
    }

private:
    std::function<void(QObject*)> m_started;
};

} // namespace

void TBaseForm::TypedInto(QWidget* control, int id, int at, int width) {
    if (control)
        m_typedFields.push_back({control, id, at, width});
    TypedInto(
        control, [this, id, at, width] { RegisterImage.MarkTyped(id, at, width); }, KeepRegisterMarks(id));
}

void TBaseForm::TypedPartInto(QWidget* control, int id, int at, int width, int part, int parts) {
    if (control)
        m_typedFields.push_back({control, id, at, width, part, parts});
    TypedInto(
        control, [this, id, at, width, part, parts] { RegisterImage.MarkTypedPart(id, at, width, part, parts); },
        KeepRegisterMarks(id));
}

TBaseForm::TKeepMarks TBaseForm::KeepRegisterMarks(int id) {
    return [this, id]() -> std::function<void()> {
        const std::optional<TTypedFields> before = RegisterImage.TypedMarks(id);
        if (!before)
            return {};
        return [this, id, before] { RegisterImage.PutBackMarks(id, *before); };
    };
}

void TBaseForm::TypedInto(QWidget* control, const std::function<void()>& typed, const TKeepMarks& keep) {
    if (!control)
        return;
    auto before = std::make_shared<std::function<void()>>();
    if (keep) {
        // A control gone whose address came back.
        const auto [from, to] = m_beforeEdit.equal_range(control);
        for (auto it = from; it != to;)
            it = it->second.control ? std::next(it) : m_beforeEdit.erase(it);
        m_beforeEdit.emplace(control, TBeforeEdit{control, before});
    }
    // The marks as they were before the edit: taken at its first change
    // (a text's), or at each choice.
    const auto mark = [typed, keep, before](bool newEdit) {
        if (keep && (newEdit || !*before))
            *before = keep();
        typed();
    };
    // Only what the user does: none of these signals follow a change from code.
    QList<QLineEdit*> edits = control->findChildren<QLineEdit*>();
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edits << edit;
    if (keep && !edits.isEmpty() && !m_editStarts)
        m_editStarts = new TEditStarts(this, [this](QObject* watched) {
            for (QWidget* w = qobject_cast<QWidget*>(watched); w; w = w->parentWidget()) {
                const auto [from, to] = m_beforeEdit.equal_range(w);
                for (auto it = from; it != to; ++it)
                    if (it->second.control)
                        *it->second.putBack = nullptr;
                if (w == this)
                    break;
            }
        });
    for (QLineEdit* edit : edits) {
        connect(edit, &QLineEdit::textEdited, this, [mark] { mark(false); });
        if (keep)
            edit->installEventFilter(m_editStarts);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        connect(button, &QAbstractButton::clicked, this, [mark] { mark(true); });
    if (auto* combo = qobject_cast<QComboBox*>(control))
        connect(combo, &QComboBox::activated, this, [mark] { mark(true); });
    if (auto* slider = qobject_cast<QAbstractSlider*>(control))
        connect(slider, &QAbstractSlider::actionTriggered, this, [mark] { mark(true); });
}

void TBaseForm::RefusedEdit(QWidget* control) {
    const auto [from, to] = m_beforeEdit.equal_range(control);
    for (auto it = from; it != to; ++it)
        if (it->second.control)
            if (const std::function<void()> putBack = std::exchange(*it->second.putBack, nullptr))
                putBack();
}

void TBaseForm::WalkReply(const QString& reply, int& commandsPending, int& pollsPending) {
    static const QLatin1String completion("01080000");
    QString text = reply;
    const QLatin1String anyReply(ReplyRules.anyReplyCompletesAfter);
    if (!anyReply.isEmpty() && SendThread && SendThread->LastCommand().startsWith(anyReply, Qt::CaseInsensitive))
        text += completion;
    // Walked in place: a long reply costs one pass, not a copy per item.
    qsizetype at = 0;
    const auto left = [&] { return text.size() - at; };
    const auto rest = [&] { return QStringView(text).sliced(at); };
    // A declared length that runs past its frame or the text ends the walk
    // there, but a completion the text ends with still counts.
    const auto endEarly = [&] {
        if (rest().endsWith(completion))
            Completed(commandsPending, pollsPending, ReplyRules.completionLog);
    };
    while (left() > 0) {
        if (rest().startsWith(completion)) {
            at += 8;
            Completed(commandsPending, pollsPending, ReplyRules.completionLog);
        } else if (rest().startsWith(QLatin1String("01060000"))) {
            at += 8;
            if (ReplyRules.greetingCompletesWhileWriting && Writing)
                Completed(commandsPending, pollsPending, TDoneLog::Save);
        } else if (left() >= 8 && rest().startsWith(QLatin1String("0103"))) {
            int remaining = hexField(text, at + 4, 4);
            if (remaining < 0)
                return endEarly();
            const qsizetype frameAt = at;
            at += 8;
            const int extra = (ReplyRules.moduleByte ? 1 : 0) + (ReplyRules.trailingCrc ? 4 : 0);
            const int firstItem = remaining > extra ? hexField(text, at + (ReplyRules.moduleByte ? 2 : 0), 4) : -2;
            // Polls go out only on an idle channel: while one is owed, the
            // data is its answer.
            const TPollItems pollItems(m_itemsOfPoll, pollsPending > 0);
            // Data no counted operation waits for (a poll's answered twice
            // after a resend, one whose count a disconnection dropped) is
            // no read's either: what it sets off counts for nothing.
            const TPollItems uncountedItems(m_itemsOfNoCount, pollsPending <= 0 && commandsPending <= 0);
            // Judged before the completion the frame may bring is logged.
            CheckFrameItems(text, at + (ReplyRules.moduleByte ? 2 : 0), remaining - extra,
                            commandsPending > 0 && UncountedPending == 0);
            // A read's end line the completion defers goes out once the
            // frame's items are handed, however the walk of it ends.
            struct TAfterItems {
                TBaseForm& w;
                ~TAfterItems() { w.LogReadDoneAfterItems(); }
            } afterItems{*this};
            if (ReplyRules.dataFrameCompletes) {
                const bool ack = *ReplyRules.ackItems && rest() == QLatin1String(ReplyRules.ackItems);
                m_itemsFollow = true;
                Completed(commandsPending, pollsPending, ack ? TDoneLog::Save : ReplyRules.dataFrameLog,
                          firstItem < 0 ? -2 : firstItem);
                m_itemsFollow = false;
            }
            if (remaining < extra || left() < 2 * extra)
                return endEarly();
            if (ReplyRules.trailingCrc) {
                // The values count whatever the CRC says (a device may sum
                // another span); a failed one is only noted.
                const qsizetype frameChars = 2 * (4 + qsizetype(remaining));
                if (frameAt + frameChars > text.size())
                    return endEarly();
                const QByteArray frame = QByteArray::fromHex(text.mid(frameAt, frameChars).toLatin1());
                if (frame.size() * 2 != frameChars ||
                    hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(frame.constData()), size_t(frame.size())) != 0) {
                    // Named by its head: length, module byte and first item id.
                    const qsizetype head = 8 + (ReplyRules.moduleByte ? 2 : 0) + (remaining > extra ? 4 : 0);
                    Log(WindowTexts.text("CrcError").replace(QLatin1String("%s"), text.mid(frameAt, head)));
                }
            }
            if (ReplyRules.moduleByte)
                at += 2;
            remaining -= extra;
            // Every length is checked against the frame's and the text's:
            // a lying one ends the walk instead of reading past them.
            while (remaining > 0) {
                const int id = hexField(text, at, 4);
                const int length = hexField(text, at + 4, 4);
                if (id < 0 || length < 0)
                    return endEarly();
                if (length + 4 > remaining || 8 + qsizetype(length) * 2 > left())
                    return endEarly();
                const QString data = text.mid(at + 8, qsizetype(length) * 2);
                at += 8 + qsizetype(length) * 2;
                // Data that is no hex is no item: skipped alone.
                if (hd::HexToByteArray(data))
                    HandItem(id, data);
                remaining -= length + 4;
            }
            if (ReplyRules.trailingCrc) {
                if (left() < 8)
                    return endEarly();
                at += 8;
            }
        } else if (ReplyRules.foreignTextKeepsTail && left() > 8) {
            at = text.size() - 8;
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
        Writing = false;
        ShowLinkInTree(TreeImageOnline);
        if (StateTile)
            StateTile->SetLamp(TFormStates::LampOnline);
        Log(WindowTexts.text("ConOK"));
        DeviceLoggedInDone();
        break;
    case DeviceDisconnected:
        ShowLinkInTree(TreeImageOffline);
        pollsPending = 0;
        UncountedPending = 0;
        commandsPending = -1;
        Writing = false;
        // A key an area was putting together fails: its blocks stop here.
        for (TReadBackArea* area : std::vector<TReadBackArea*>(m_readBackAreas))
            area->EndRead();
        for (TItemList* list : m_itemLists)
            list->EndRead();
        m_readIncomplete = false;
        m_itemsCame.clear();
        Log(WindowTexts.text("ConDis"));
        if (StateTile) {
            StateTile->StopAlarm();
            StateTile->SetLamp(TFormStates::LampOffline);
        }
        DeviceDisconnectedDone();
        break;
    case DeviceError:
        Log(WindowTexts.text("ConError"));
        break;
    case DevicePoll:
        // As many as the channel queued: only the first while the monitor
        // is off, and the monitor may have been switched since.
        if (SendThread && SendThread->PollsQueued >= 0)
            pollsPending = SendThread->PollsQueued;
        else
            pollsPending = SendThread && SendThread->MonitorOn && !SendThread->MonitorOn() ? std::min(PollList.Count(), 1)
                                                                                         : PollList.Count();
        break;
    default:
        break;
    }
    // What judges a read belongs to the counted operation: once nothing is
    // counted (its last completion, or the window ending it off the count:
    // a program read that failed or passed over its inputs), the next read
    // is judged by its own items.
    if (commandsPending <= 0)
        m_readIncomplete = false;
}
