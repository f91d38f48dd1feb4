/*
 * Shows a QPSK modulator's settings on one page and carries them between the controls and the
 * device. A read queues one request; the reply is copied into ParameterBlock and from there into
 * the controls. Changing a control marks its write item in TypedIds, and a save takes each item
 * from the block or from the control, depending on that mark and on how many bytes the last reply
 * carried. The edits check their ranges when left or on Enter, not at the save. AfterCreate first
 * fills the block with defaults, so there are values to show before a reply.
 */
#include "devmgr/devices/QPSK_250_2150.h"

#include "common/DecimalText.h"
#include "common/HexText.h"
#include "devmgr/core/EncoderSectionSet.h"
#include "devmgr/core/Glob.h"
#include "devmgr/psi/DescriptorPages.h"
#include "platform/Controls.h"

#include <QGridLayout>
#include <QLabel>

#include <algorithm>

namespace {

constexpr int kParameterItem = 0x04FF;
constexpr qint64 kHzPerMHz = 1000000;
// The range check reads the text to 10 decimals of a MHz.
constexpr int kCheckDecimals = 10;
// Ten to the power of kCheckDecimals; the two must be changed together, or the range check
// compares values of different scales.
constexpr qint64 kCheckScale = 10000000000LL;

// The range is in whole MHz as the user sees it, the default in Hz as the device's item holds it.
struct QpskModel {
    int model;
    int minMHz;
    int maxMHz;
    quint32 defaultHz;
};
constexpr QpskModel kModels[] = {
    {2, 250, 750, 500000000u},
    {3, 450, 1000, 550000000u},
    {4, 950, 2150, 1350000000u},
};

// Keeps the low 32 bits, so the result has 8 digits whatever the input; a negative number cast to
// unsigned goes as its two's complement.
QString hex8(quint64 v) {
    return hd::ToHex(v & 0xFFFFFFFFu, 8);
}

// The write items and the data bytes of item 0x04FF that hold them whole.
constexpr int kFrequencyItem = 0x0400, kRateItem = 0x0404, kAttenuationItem = 0x0408, kCodeItem = 0x040C,
              kRfItem = 0x0410, kTenMItem = 0x041A;
// The needed count runs from the first data byte to the item's last one. The symbol rate fills
// data bytes 4 to 7 and so needs 8; the 10M state is data byte 23 and needs 24.
struct WriteItem {
    int id;
    int needs;
};
constexpr WriteItem kWriteItems[] = {{kFrequencyItem, 4}, {kRateItem, 8},  {kAttenuationItem, 12},
                                     {kCodeItem, 16},     {kRfItem, 20},   {kTenMItem, 24}};

} // namespace

TForm_QPSK::TForm_QPSK(QWidget* parent) : TBaseForm(parent) {
    setWindowTitle(QStringLiteral("Form_QPSK"));
    // Most keys are control names, others name messages passed to Tell. The "%s" in Label6 is
    // filled with the model's range in CreateContent.
    WindowTexts.add({
        {"TabSheet1", QString::fromUtf8("参数设置"), "Parameter Setting"},
        {"Label30", QString::fromUtf8("输出频率"), "RF Rate"},
        {"Label8", "Mhz", "Mhz"},
        {"Label6", QString::fromUtf8("(范围:%s)"), "(Scope:%s)"},
        {"Label4", QString::fromUtf8("电平衰减"), "Attenuate level"},
        {"Label1", QString::fromUtf8("输出符号率"), "Symbol Rate"},
        {"Label2", "kbps", "kbps"},
        {"Label7", QString::fromUtf8("(范围:1000-45000kbps)"), "(Scope:1000-45000kbps)"},
        {"Label12", QString::fromUtf8("卷积系数"), "ConvCode Coefficient"},
        {"Label31", QString::fromUtf8("输出射频"), "RF OUT"},
        {"Label3", QString::fromUtf8("10M输入输出状态"), "10M IO State"},
        {"Button4", QString::fromUtf8("读取"), "Read"},
        {"Button3", QString::fromUtf8("保存"), "Save"},
        {"input", QString::fromUtf8("请输入正确的数值！"), "please input correct value !"},
        {"isint", QString::fromUtf8("请输入正确的整数 ！"), "Please enter the correct integer !"},
        {"readok", QString::fromUtf8("读取完成!"), "Read Complete!"},
        {"SaveOK", QString::fromUtf8("操作完成!"), "Operate  Success!"},
    });
    // Replies: a data frame completes the read, "01080000" any command, the
    // greeting a command of a running write.
    ReplyRules.dataFrameCompletes = true;
    ReplyRules.dataFrameLog = TDoneLog::Read;
    ReplyRules.completionLog = TDoneLog::Save;
    ReplyRules.greetingCompletesWhileWriting = true;
    RegisterImage.AddRows({{kParameterItem, 24, TWhole::KeptSize(),
                            [this] {
                                const QByteArray item = RegisterImage.Item(kParameterItem);
                                // The copy takes 28 bytes, a 4-byte header and 24 data bytes, so
                                // the stored item must be at least that long. AfterCreate seeds it
                                // with 28.
                                std::copy_n(item.constData(), ParameterBlock.size(), ParameterBlock.begin());
                                ShowParameters();
                            },
                            [this] {
                                // The last item's length: bytes an earlier item left past a cut are
                                // not the device's now.
                                ReceivedBytes = RegisterImage.Length(kParameterItem);
                                // A read shows the device's values again: nothing is typed.
                                if (!ItemsOfPoll())
                                    TypedIds.clear();
                            }}});
}

void TForm_QPSK::CreateContent() {
    PageControl1 = AddPageControl("PageControl1", nullptr, true);
    TabSheet1 = AddTabSheet(PageControl1, "TabSheet1");
    auto* grid = new QGridLayout(TabSheet1);
    QWidget* p = TabSheet1;

    Label30 = NewLabel(p, "Label30", "Label30");
    // The hint and Label6 take the range once, when the content is built. AfterCreate must have
    // set the model's range by then, or they show the class defaults 250-750.
    Edit3 = NewEdit(p, "Edit3", "500", 11, QStringLiteral("%1-%2").arg(MinFrequencyMHz).arg(MaxFrequencyMHz));
    Edit3->setToolTipDuration(-1);
    Edit3->OnKeyPress = [this](QChar& key) { Edit3KeyPress(key); };
    Edit3->OnExit = [this] { Edit3Exit(); };
    SpinButton1 = new plat::TSpinButton(p);
    SpinButton1->setObjectName("SpinButton1");
    SpinButton1->OnUpClick = [this] { SpinButton1UpClick(); };
    SpinButton1->OnDownClick = [this] { SpinButton1DownClick(); };
    Label8 = NewLabel(p, "Label8", "Label8");
    Label6 = new QLabel(p);
    Label6->setObjectName("Label6");
    Label6->setStyleSheet(QStringLiteral("color: blue"));
    const QString range = QStringLiteral("%1-%2Mhz").arg(MinFrequencyMHz).arg(MaxFrequencyMHz);
    // The range is captured by value because the text function outlives this method. The
    // replacement works on a copy, since QString::replace changes the string it is called on.
    WindowTexts.bind([this, range](const QString& text) { Label6->setText(QString(text).replace("%s", range)); },
                     "Label6", Label6);

    Label4 = NewLabel(p, "Label4", "Label4");
    ScrollBar1 = NewScrollBar(p, "ScrollBar1", 40, [this] { ScrollBar1Change(); });
    Label5 = new QLabel(QStringLiteral("0 dB"), p);
    Label5->setObjectName("Label5");
    Label5->setStyleSheet(QStringLiteral("color: blue"));

    Label1 = NewLabel(p, "Label1", "Label1");
    Edit1 = NewEdit(p, "Edit1", "27500", 5, QStringLiteral("1000-45000"));
    Edit1->OnKeyPress = [this](QChar& key) { Edit1KeyPress(key); };
    Edit1->OnExit = [this] { Edit1Exit(); };
    Label2 = NewLabel(p, "Label2", "Label2");
    Label7 = NewLabel(p, "Label7", "Label7");
    Label7->setStyleSheet(QStringLiteral("color: blue"));

    Label12 = NewLabel(p, "Label12", "Label12");
    // The position in the list is the value written to the device and read back from it, so 2
    // stands for 3/4. Reordering the list would change what is sent. The two lists below follow
    // the same rule.
    const QStringList rates = {"1/2", "2/3", "3/4", "5/6", "7/8"};
    ComboBox3 = NewComboBox(p, "ComboBox3", rates, rates, 2);
    Label31 = NewLabel(p, "Label31", "Label31");
    ComboBox2 = NewComboBox(p, "ComboBox2", {QString::fromUtf8("关"), QString::fromUtf8("开")}, {"OFF", "ON"}, 1);
    Label3 = NewLabel(p, "Label3", "Label3");
    ComboBox5 = NewComboBox(p, "ComboBox5", {QString::fromUtf8("输出"), QString::fromUtf8("输入")}, {"OutPut", "Input"},
                            0);
    Button4 = NewButton(p, "Button4", "Button4", [this] { Button4Click(); });
    Button3 = NewButton(p, "Button3", "Button3", [this] { Button3Click(); });
    // Ties each control to its write item, so a change by the user marks that item for the next
    // save. The init-capture copies the id, because capturing a structured binding directly is not
    // portable before C++20.
    for (const auto& [control, id] : {std::pair<QWidget*, int>{Edit3, kFrequencyItem}, {Edit1, kRateItem},
                                      {ScrollBar1, kAttenuationItem}, {ComboBox3, kCodeItem}, {ComboBox2, kRfItem},
                                      {ComboBox5, kTenMItem}})
        TypedInto(control, [this, id = id] { TypedIds.insert(id); });

    int row = 0;
    grid->addWidget(Label30, row, 0);
    grid->addWidget(Edit3, row, 1);
    grid->addWidget(SpinButton1, row, 2);
    grid->addWidget(Label8, row, 3);
    grid->addWidget(Label6, row++, 4);
    grid->addWidget(Label4, row, 0);
    grid->addWidget(ScrollBar1, row, 1, 1, 2);
    grid->addWidget(Label5, row++, 3);
    grid->addWidget(Label1, row, 0);
    grid->addWidget(Edit1, row, 1);
    grid->addWidget(Label2, row, 3);
    grid->addWidget(Label7, row++, 4);
    grid->addWidget(Label12, row, 0);
    grid->addWidget(ComboBox3, row++, 1);
    grid->addWidget(Label31, row, 0);
    grid->addWidget(ComboBox2, row++, 1);
    grid->addWidget(Label3, row, 0);
    grid->addWidget(ComboBox5, row++, 1);
    grid->addWidget(Button4, row, 1);
    grid->addWidget(Button3, row++, 2, 1, 2);
    // After the last increment the row number is that of an empty row, which takes the spare
    // height and keeps the controls at the top.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(5, 1);
}

void TForm_QPSK::AfterCreate() {
    TBaseForm::AfterCreate();
    ParameterBlock.fill(0);
    SetBlockValue(8, 27500);
    SetBlockValue(12, 0);
    SetBlockValue(16, 2);
    SetBlockValue(20, 1);
    ParameterBlock[27] = 0;
    // A window without a tree entry is treated as model 2.
    const int model = TreeDate ? TreeDate->Model : 2;
    for (const QpskModel& m : kModels)
        if (m.model == model) {
            MinFrequencyMHz = m.minMHz;
            MaxFrequencyMHz = m.maxMHz;
            SetBlockValue(4, m.defaultHz);
        }
    // The loop has matched nothing for such a model, so the range stays 250-750 MHz as the class
    // sets it, and the frequency becomes the 500 MHz of the first row.
    if (model < 2 || model > 4)
        SetBlockValue(4, kModels[0].defaultHz);
    // The register image starts with the same bytes as the block, so both agree before the first
    // reply.
    RegisterImage.Seed(kParameterItem, QByteArray(reinterpret_cast<const char*>(ParameterBlock.data()), 28));
}

// Each byte is widened to unsigned before the shift, as a top byte of 0x80 or more would otherwise
// reach the sign bit of an int. Bytes 00 00 6B 6C give 27500.
quint32 TForm_QPSK::BlockValue(int at) const {
    return (quint32(ParameterBlock[at]) << 24) | (quint32(ParameterBlock[at + 1]) << 16) |
           (quint32(ParameterBlock[at + 2]) << 8) | quint32(ParameterBlock[at + 3]);
}

void TForm_QPSK::SetBlockValue(int at, quint32 value) {
    for (int i = 0; i < 4; ++i)
        ParameterBlock[at + i] = uint8_t(value >> (24 - 8 * i));
}

void TForm_QPSK::FormShow() {
    TBaseForm::FormShow();
}

void TForm_QPSK::ReadConfig() {
    if (FirstShowPending)
        return;
    TBaseForm::ReadConfig();
    if (RefuseWhileBusy(OutstandingCount))
        return;
    // One command is queued, so one reply is awaited. The count is set after the busy check, which
    // looks at the same count.
    OutstandingCount = 1;
    CommandQueue.Add(QStringLiteral("0102000404FF0000"));
}

std::optional<qint64> TForm_QPSK::FrequencyHz() const {
    // Six decimals of a MHz make whole Hz: "500.25" gives 500250000. Text that is no number gives
    // an empty result, which the callers test.
    return ScaledDecimal(Edit3->Text(), 6, true);
}

QByteArray TForm_QPSK::ItemBytes(int id) const {
    const auto word = [](quint64 v) { return QByteArray::fromHex(hex8(v).toLatin1()); };
    switch (id) {
    // Taken as an unsigned 32-bit value.
    case kFrequencyItem: return word(quint32(FrequencyHz().value_or(0)));
    // Text that is no number would become 0 here; WriteConfig throws before it gets this far.
    case kRateItem: return word(quint64(Edit1->Text().trimmed().toLongLong()));
    // One step is 0.5 dB and the device counts tenths: position 7 goes as 35, or 00000023.
    case kAttenuationItem: return word(quint64(ScrollBar1->Position() * 5));
    // A list without a selection has index -1 and is sent as 0.
    case kCodeItem: return word(quint64(qMax(ComboBox3->ItemIndex(), 0)));
    case kRfItem: return word(quint64(qMax(ComboBox2->ItemIndex(), 0)));
    case kTenMItem: return QByteArray(1, char(qMax(ComboBox5->ItemIndex(), 0)));
    default: return {};
    }
}

// Joins the 4-byte items into one command and gives the 10M state its own. Each joined item takes
// 8 bytes, id, length and data: a symbol rate of 27500 is "0404000400006B6C". The length field is
// half the number of hex digits, so all five items give 0028.
QStringList TForm_QPSK::WriteCommands(const TComposedWrite& write) {
    QString items;
    for (const auto& [id, data] : write.Items())
        if (id != kTenMItem)
            items += hd::ToHex(quint64(id), 4) + "0004" + hd::BytesToHex(data);
    QStringList commands;
    if (!items.isEmpty())
        commands << QStringLiteral("0101") + hd::ToHex(quint64(items.size() / 2), 4) + items;
    if (write.Goes(kTenMItem))
        commands << QStringLiteral("01010005041A0001") + hd::BytesToHex(write.Data(kTenMItem)) + "|10000";
    return commands;
}

void TForm_QPSK::WriteConfig() {
    TBaseForm::WriteConfig();
    if (FirstShowPending)
        return;
    if (RefuseWhileBusy(OutstandingCount))
        return;
    // The values go as they stand (the edits check their ranges when
    // left); a text that is no number fails in its conversion, for the
    // application's error box, and nothing is queued.
    if (!FrequencyHz())
        throw psi::EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(Edit3->Text()));
    bool rateOk = false;
    // Called just for its success flag; ItemBytes converts the text again for the write.
    Edit1->Text().trimmed().toLongLong(&rateOk);
    if (!rateOk)
        throw psi::EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(Edit1->Text()));
    // A value the device has not sent whole and the user has not changed
    // holds the window's defaults: it stays out.
    std::vector<int> ids;
    for (const WriteItem& item : kWriteItems)
        ids.push_back(item.id);
    // Each item goes as the block holds the device's value unless the user
    // set its control (a value the control cannot show goes unchanged).
    const auto offsetOf = [](int id) { return id == kTenMItem ? 27 : 4 + (id - kFrequencyItem); };
    const TComposedWrite write = ComposeItems(
        ids,
        [this](int id) {
            // An item may go if the user changed it or the last reply reached its end. After a
            // reply of 12 data bytes, frequency, rate and attenuation qualify; the other three
            // need a change by the user.
            for (const WriteItem& item : kWriteItems)
                if (item.id == id)
                    return TypedIds.contains(id) || ReceivedBytes >= item.needs;
            return false;
        },
        RegisterName,
        [&](int id) {
            const int width = id == kTenMItem ? 1 : 4;
            TDeviceItem item{QByteArray(reinterpret_cast<const char*>(ParameterBlock.data()) + offsetOf(id), width),
                             TTypedFields(width)};
            item.typed.Carried(width);
            // A marked item takes the control's bytes, an unmarked one keeps the block's. An
            // attenuation of 12 tenths shows as position 2, which would be sent back as 10; left
            // alone, it goes out as 12.
            if (TypedIds.contains(id))
                item.typed.MarkAll();
            return item;
        },
        [this](int id) { return ItemBytes(id); });
    const QStringList commands = WriteCommands(write);
    // Leaves before Writing and the count are set, since no reply would come to clear them.
    if (commands.isEmpty())
        return;
    // Set before queueing, because the greeting counts as a reply only while a write runs.
    Writing = true;
    OutstandingCount = int(commands.size());
    CommandQueue.AddStrings(commands);
}

void TForm_QPSK::HandleDeviceMessage(TMessage& message) {
    TBaseForm::HandleDeviceMessage(message);
    HandleConvention(message, OutstandingCount, PollReplyCount);
}

void TForm_QPSK::ShowParameters() {
    // A reply can arrive before the controls exist; the values then stay in ParameterBlock.
    if (!ContentBuilt())
        return;
    Edit3->SetText(ShortestDecimal(BlockValue(4), 6));
    Edit1->SetText(QString::number(BlockValue(8)));
    // Integer division rounds down to a 0.5 dB step.
    ScrollBar1->SetPosition(int(BlockValue(12) / 5));
    ComboBox3->SetItemIndex(int(BlockValue(16)));
    ComboBox2->SetItemIndex(int(BlockValue(20)));
    ComboBox5->SetItemIndex(ParameterBlock[27]);
}

void TForm_QPSK::Button4Click() {
    ReadConfig();
}

void TForm_QPSK::Button3Click() {
    WriteConfig();
}

void TForm_QPSK::ScrollBar1Change() {
    Label5->setText(ShortestDecimal(ScrollBar1->Position() * 5, 1) + QStringLiteral(" dB"));
}

void TForm_QPSK::SpinButton1UpClick() {
    const auto hz = FrequencyHz();
    if (!hz)
        return;
    // Marked by hand, so the stepped frequency counts as the user's even though code sets the
    // text. The step is 5 Hz: 500 becomes 500.000005.
    TypedIds.insert(kFrequencyItem);
    if (*hz < MaxFrequencyMHz * kHzPerMHz)
        Edit3->SetText(ShortestDecimal(*hz + 5, 6));
    else
        Edit3->SetText(QString::number(MaxFrequencyMHz));
}

void TForm_QPSK::SpinButton1DownClick() {
    const auto hz = FrequencyHz();
    if (!hz)
        return;
    TypedIds.insert(kFrequencyItem);
    // At or below the lower limit the text becomes the limit itself, which also lifts a value
    // typed too low.
    if (*hz <= MinFrequencyMHz * kHzPerMHz)
        Edit3->SetText(QString::number(MinFrequencyMHz));
    else
        Edit3->SetText(ShortestDecimal(*hz - 5, 6));
}

void TForm_QPSK::Edit3KeyPress(QChar& key) {
    if (psi::IsEnterKey(key, psi::TKeyFilter::DigitsDot))
        Edit3Exit();
}

void TForm_QPSK::Edit1KeyPress(QChar& key) {
    if (psi::IsEnterKey(key, psi::TKeyFilter::Digits))
        Edit1Exit();
}

bool TForm_QPSK::Edit3Exit() {
    // Ten decimals catch an excess that whole Hz would cut off: 750.0000001 is refused at a limit
    // of 750, though in Hz it would read as exactly 750000000.
    const auto value = ScaledDecimal(Edit3->Text(), kCheckDecimals, true);
    if (value && *value >= MinFrequencyMHz * kCheckScale && *value <= MaxFrequencyMHz * kCheckScale)
        return true;
    Tell(QStringLiteral("input"), plat::MsgIcon::Error);
    // Goes back to the last value read or the default, not to the text that stood here before the
    // edit.
    Edit3->SetText(ShortestDecimal(BlockValue(4), 6));
    if (Edit3->isVisible())
        Edit3->SetFocus();
    Edit3->SelectAll();
    return false;
}

bool TForm_QPSK::Edit1Exit() {
    bool ok = false;
    // Empty text or a fraction clears the flag and is refused like a number out of range.
    const qint64 value = Edit1->Text().trimmed().toLongLong(&ok);
    if (ok && value >= 1000 && value <= 45000)
        return true;
    Tell(QStringLiteral("isint"), plat::MsgIcon::Error);
    Edit1->SetText(QString::number(BlockValue(8)));
    if (Edit1->isVisible())
        Edit1->SetFocus();
    Edit1->SelectAll();
    return false;
}
