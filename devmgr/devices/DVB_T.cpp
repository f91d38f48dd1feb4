/*
 * Shows and edits the settings of a DVB-T modulator by exchanging hex command frames with it.
 * Replies land in RegisterImage, whose rows call the handlers here that fill the controls. In the
 * other direction WriteConfig picks the registers that may go, and ParameterBytes turns the
 * controls into their bytes. Programs and the NIT replacement belong to TModulatorInputs, which
 * must exist before its rows join the image. OutstandingCount holds the replies a user's read or
 * save waits for and is checked before another starts. Spectrum inversion is read separately, once
 * a version reply shows firmware that has it.
 */
#include "devmgr/devices/DVB_T.h"

#include "common/DecimalText.h"
#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/tseditors/NITForm.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace {

// The length field counts the module byte, two bytes per register id and the four CRC bytes that
// are added on queueing: 15 ids give 1 + 30 + 4 = 35 = 0x23. Adding or dropping an id means
// changing the length as well.
const char* const kReadAll = "010200230D000000010002000300040005000600070008000C01010102010301040107";
// The same list without 0x0107, so 14 ids and a length of 1 + 28 + 4 = 33 = 0x21.
const char* const kReadParameters = "010200210D000000010002000300040005000600070008000C0101010201030104";
// Only the version, lamps and rates are polled, so a poll does not overwrite parameters being
// edited. Having 0x000C in it means each poll reply can also set off a spectrum inversion read.
const char* const kPoll = "0102000F0D000C0101010201030104";
// Firmware above this has spectrum inversion.
constexpr int kLastVersionWithoutInversion = 63;
// Both ends are allowed. 862 MHz with 000 kHz passes, while 862 MHz with 250 kHz makes 862250 and
// is refused.
constexpr qint64 kRfLowKhz = 48000, kRfHighKhz = 862000;
constexpr qint64 kIfHighKhz = 999999;

// Describes this model to the shared engine. The numbers depend on each other: eight pieces from
// register 0x13 end at 0x1A, just before the table register 0x1B, and the piece sizes add up to
// 8084 bytes, which is 43 packets of 188.
TModulatorInputRules inputRules() {
    TModulatorInputRules rules;
    rules.channels = 1;
    rules.module = 0x0D;
    rules.sectionRegister = 0x05;
    rules.selectorRegister = 0x06;
    rules.switchRegister = 0x07;
    rules.firstPieceRegister = 0x13;
    rules.tableRegister = 0x1B;
    // 43 packets of PSI memory: seven pieces of 1024 bytes and one of 916.
    rules.pieceSizes = {1024, 1024, 1024, 1024, 1024, 1024, 1024, 916};
    rules.slotCount = 43;
    // Six bytes are the fewest that hold one bit for each of 43 slots, as five end at 40.
    rules.bitmapBytes = 6;
    rules.pieceLengthCountsCrc = false;
    rules.sectionCrcChecked = false;
    rules.patNeedsIdBytes = true;
    rules.retries = 0;
    rules.keepNitVersions = true;
    rules.readAllButton = false;
    rules.nitReadLogKey = "ReadCh";
    return rules;
}

// A device index into a list; values past it leave the list as it was.
void showIndex(plat::TComboBox* combo, quint64 value) {
    // The comparison is unsigned and done before the cast to int, so a large register value cannot
    // turn into a negative index. With three items, value 2 is shown and value 3 changes nothing.
    if (value < quint64(combo->Items.Count()))
        combo->SetItemIndex(int(value));
}

} // namespace

// Sets up texts, engine, register rows and poll, but no controls; those are made in CreateContent.
// The row handlers therefore look up the control pointers when they run and do not capture them
// here.
TFromDVB_T::TFromDVB_T(QWidget* parent) : TBaseForm(parent) {
    setWindowTitle(QStringLiteral("FromDVB_T"));
    // Each entry is a key with its Chinese and its English text. A key is either the object name
    // of a control or a name that code passes to Log or Tell, so renaming a control means renaming
    // its key.
    WindowTexts.add({
        {"TabSheet1", QString::fromUtf8("参数设置"), "Parameter settings"},
        {"TabSheet2", QString::fromUtf8("NIT 替换"), "NIT replacement"},
        {"Label103", QString::fromUtf8("节目号"), "Program number"},
        {"Button8", QString::fromUtf8("读取节目信息"), "Read Program  information"},
        {"Label31", QString::fromUtf8("星座类型"), "Constellation"},
        {"Label1", QString::fromUtf8("保护间隔"), "Guard interval"},
        {"Label2", QString::fromUtf8("alpha系数"), "Alpha "},
        {"Label3", QString::fromUtf8("载波模式"), "Carrier mode"},
        {"Label4", QString::fromUtf8("交织速率"), "Intertwined rate"},
        {"Label5", QString::fromUtf8("调制带宽"), "Modulation bandwidth"},
        {"Label6", QString::fromUtf8("中频输出频率"), "IF output frequency"},
        {"Label7", "kHz", "kHz"},
        {"Label9", QString::fromUtf8("射频输出频率"), "RF output frequency"},
        {"Label8", "kHz", "kHz"},
        {"Label10", QString::fromUtf8("射频输出(RF)电平"), "The level of the RF output (RF)"},
        {"Label11", "dB", "dB"},
        {"Label18", QString::fromUtf8("频谱倒置"), "Spectrum inversion"},
        {"Label12", QString::fromUtf8("输入有效码流"), "Enter a valid code stream"},
        {"Label15", "kBps", "kBps"},
        {"Label13", QString::fromUtf8("输出有效码流"), "Effective output stream"},
        {"Label14", "kBps", "kBps"},
        {"Label41", QString::fromUtf8("TS流锁定"), "TS stream lock"},
        {"Label40", QString::fromUtf8("溢出报警器"), "Overflow alarm"},
        {"Button4", QString::fromUtf8("读取"), "Read"},
        {"Button3", QString::fromUtf8("保存"), "Save"},
        {"isint", QString::fromUtf8("请输入正确的整数 ！"), "Please enter the correct integer !"},
        {"input", QString::fromUtf8("请输入正确的数值！"), "please input correct value !"},
        {"ReadCh", QString::fromUtf8("读取通道参数..."), "Read Channel Programs."},
        {"ReadYes", QString::fromUtf8("读取完成！"), "Read Complete!"},
        {"ReadNo", QString::fromUtf8("读取失败！"), "Read Failed!"},
        {"ReadChannel", QString::fromUtf8("读取%d通道%s ..."), "Read Channel %d %s ..."},
        {"ReadRe", QString::fromUtf8("读取失败，正在进行%d 次重复"), "Read failure, the ongoing %d repeated."},
        {"SaveOK", QString::fromUtf8("保存成功!"), "Save Success!"},
        {"IPASI1", "TS 1:", "TS 1:"},
    });
    Inputs = std::make_unique<TModulatorInputs>(*this, OutstandingCount, inputRules());
    Inputs->SetReplyRules(ReplyRules);

    using Row = TRegisterImage::Row;
    const TWhole kept = TWhole::KeptSize();
    // A row ties a register id and its size in bytes to the handler that shows it. Handlers get no
    // value passed in; they read it back from RegisterImage. The rows for 0x000C and 0x0101 have a
    // second handler, which shows the version and the state tile.
    std::vector<Row> rows = {
        Row{0x0000, 1, kept, [this] { showIndex(ComboBox1, RegisterImage.Value(0x0000, 0, 1)); }},
        Row{0x0001, 1, kept, [this] { ComboBox3->SetItemIndex(0); }},
        Row{0x0002, 1, kept, [this] { showIndex(ComboBox5, RegisterImage.Value(0x0002, 0, 1)); }},
        Row{0x0003, 1, kept, [this] { showIndex(ComboBox2, RegisterImage.Value(0x0003, 0, 1)); }},
        Row{0x0004, 1, kept, [this] { showIndex(ComboBox4, RegisterImage.Value(0x0004, 0, 1)); }},
        Row{0x0005, 1, kept, [this] { showIndex(ComboBox6, RegisterImage.Value(0x0005, 0, 1)); }},
        Row{0x0006, 4, kept, [this] { Edit1->SetText(QString::number(RegisterImage.Value(0x0006, 0, 4))); }},
        Row{0x0007, 4, kept, [this] { ShowRfFrequency(); }},
        Row{0x0008, 1, kept, [this] { ShowRfLevel(); }},
        Row{0x000C, 1, kept, [this] { ReadSpectrumInversion(); }, [this] { ShowVersion(); }},
        Row{0x000F, 1, kept, [this] { ShowSpectrumInversion(); }},
        Row{0x0101, 1, kept, [this] { ShowOverflow(); }, [this] { ShowOverflowOnTile(); }},
        Row{0x0102, 1, kept, [this] { ShowLock(); }},
        Row{0x0103, 4, kept, [this] { Label16->setText(QString::number(RegisterImage.Value(0x0103, 0, 4))); }},
        Row{0x0104, 4, kept, [this] { Label17->setText(QString::number(RegisterImage.Value(0x0104, 0, 4))); }},
    };
    // The engine's rows join the window's own in one table, so a reply item is looked up in the
    // same place whichever of the two handles it.
    std::vector<Row> inputs = Inputs->Rows();
    rows.insert(rows.end(), std::make_move_iterator(inputs.begin()), std::make_move_iterator(inputs.end()));
    RegisterImage.AddRows(std::move(rows));
    QueueChecksummed(QString::fromLatin1(kPoll), true);
}

TFromDVB_T::~TFromDVB_T() = default;

// Taken from the image at each call, so there is no second copy to keep in step when a new version
// reply arrives.
uint8_t TFromDVB_T::FirmwareVersion() const {
    return uint8_t(RegisterImage.Value(0x000C, 0, 1));
}

// ---- content ----

void TFromDVB_T::CreateContent() {
    // The order matters: the sheets must exist before they are filled, and CreateParameterSheet
    // makes Button4 and Button3, which are handed to the engine further down.
    PageControl1 = AddPageControl("PageControl1", nullptr, true);
    TabSheet1 = AddTabSheet(PageControl1, "TabSheet1");
    TabSheet2 = AddTabSheet(PageControl1, "TabSheet2");
    CreateParameterSheet();
    Inputs->CreateNitEditor(TabSheet2, [this] { ReadNitReplacement(); }, [this] { SendNitReplacement(); });
    NitEditor = Inputs->NitEditor;
    Inputs->ReadButton = Button4;
    Inputs->SaveButton = Button3;
    Inputs->Pages = PageControl1;
    PageControl1->SetActivePageIndex(0);
}

// Builds the controls first, then ties them to their registers, and lays them out last. The input
// panel comes from the engine, and its tree and button are also kept under the window's own names.
void TFromDVB_T::CreateParameterSheet() {
    auto* sheet = new QHBoxLayout(TabSheet1);
    sheet->addWidget(Inputs->CreateInputPanel(TabSheet1, {[this] { Button8Click(); }, {}, {}}));
    IN_TS_TreeView = Inputs->IN_TS_TreeView;
    Button8 = Inputs->Button8;
    auto* panel = new QWidget(TabSheet1);
    sheet->addWidget(panel, 1);
    QWidget* p = panel;
    auto* grid = new QGridLayout(panel);
    // The position of an item is the register value: choosing 64QAM sends 02 to register 0x0000.
    // Reordering or inserting items here or in the lists below would change what the device is
    // told.
    ComboBox1 = NewComboBox(p, "ComboBox1", {"QPSK", "16QAM", "64QAM"}, {}, 0);
    ComboBox2 = NewComboBox(p, "ComboBox2", {"1/32", "1/16", "1/8", "1/4"}, {}, 3);
    ComboBox3 = NewComboBox(p, "ComboBox3", {"1", "2", "4"}, {}, 0);
    // The user cannot change alpha. Its row shows item 0 whatever the device reports.
    ComboBox3->SetEnabled(false);
    ComboBox4 = NewComboBox(p, "ComboBox4", {"2k", "8k"}, {}, 0);
    ComboBox5 = NewComboBox(p, "ComboBox5", {"1/2", "2/3", "3/4", "5/6", "7/8"}, {}, 0);
    ComboBox6 = NewComboBox(p, "ComboBox6", {"6M", "7M", "8M"}, {}, 0);
    Edit1 = NewEdit(p, "Edit1", "0", 6);
    Edit1->OnKeyPress = [this](QChar& key) { Edit1KeyPress(key); };
    Edit1->OnExit = [this] { Edit1Exit(); };
    Edit2 = NewEdit(p, "Edit2", "0", 3, "48-862");
    Edit2->OnKeyPress = [this](QChar& key) { Edit2KeyPress(key); };
    Edit2->OnExit = [this] { Edit2Exit(); };
    ComboBox9 = NewComboBox(p, "ComboBox9", {"000", "250", "500", "750"}, {}, 0);
    // A new kHz step can push the sum out of range even though the MHz did not change, so it runs
    // the same check as leaving Edit2.
    ComboBox9->OnChange = [this] { Edit2Exit(); };
    QStringList levels;
    // Makes 41 levels from 0 to 20 dB in steps of 0.5. ShowRfLevel finds an item by comparing
    // text, so both places must format with the same function.
    for (int tenths = 0; tenths <= 200; tenths += 5)
        levels << ShortestDecimal(tenths, 1);
    ComboBox7 = NewComboBox(p, "ComboBox7", levels, {}, 0);
    // The Chinese and English captions must keep the same order, because only the index is sent.
    ComboBox8 = NewComboBox(p, "ComboBox8", {QString::fromUtf8("不倒置"), QString::fromUtf8("倒置")}, {"OFF", "ON"}, 0);
    // Remembers the unsaved choice so that the reply to a poll does not replace it.
    ComboBox8->OnChange = [this] { InversionEdited = true; };
    // Ties each control to the register it sets, so that a save can tell which ones the user
    // touched. ComboBox3 is left out because it is disabled.
    for (const auto& [control, id] :
         {std::pair<QWidget*, int>{ComboBox1, 0x0000}, {ComboBox5, 0x0002}, {ComboBox2, 0x0003}, {ComboBox4, 0x0004},
          {ComboBox6, 0x0005}, {Edit1, 0x0006}, {ComboBox7, 0x0008}, {ComboBox8, 0x000F}})
        TypedInto(control, id, 0, TRegisterImage::WholeRegister);
    // The RF frequency is its MHz and its kHz: typed once both were set.
    TypedPartInto(Edit2, 0x0007, 0, TRegisterImage::WholeRegister, 0, 2);
    // Parts 0 and 1 of 2 are the same numbers ParameterBytes asks PartTyped about, so the two
    // places must agree.
    TypedPartInto(ComboBox9, 0x0007, 0, TRegisterImage::WholeRegister, 1, 2);
    const auto green = [p](const char* name) {
        auto* l = new QLabel(p);
        l->setObjectName(name);
        l->setStyleSheet(QStringLiteral("color: green"));
        return l;
    };
    Label16 = green("Label16");
    Label17 = green("Label17");
    Shape2 = new plat::TShape(p);
    Shape2->setObjectName("Shape2");
    Shape1 = new plat::TShape(p);
    Shape1->setObjectName("Shape1");
    Button4 = NewButton(p, "Button4", "Button4", [this] { Button4Click(); });
    Button3 = NewButton(p, "Button3", "Button3");
    Button3->hide();
    int row = 0;
    // Fills one grid row, with the label in column 0 and up to three widgets after it, and moves
    // the shared row counter on. It returns the label for the one caller that hides its row.
    const auto line = [&](const char* label, QWidget* a, QWidget* b = nullptr, QWidget* c = nullptr) {
        QLabel* l = NewLabel(p, label, label);
        grid->addWidget(l, row, 0);
        grid->addWidget(a, row, 1);
        if (b)
            grid->addWidget(b, row, 2);
        if (c)
            grid->addWidget(c, row, 3);
        ++row;
        return l;
    };
    line("Label31", ComboBox1);
    line("Label1", ComboBox2);
    line("Label2", ComboBox3);
    line("Label3", ComboBox4);
    line("Label4", ComboBox5);
    line("Label5", ComboBox6);
    // The IF row is hidden but still in use: register 0x0006 fills Edit1, and WriteConfig checks
    // and sends it.
    QLabel* ifUnit = NewLabel(p, "Label7", "Label7");
    QLabel* ifLabel = line("Label6", Edit1, ifUnit);
    for (QWidget* hidden : {static_cast<QWidget*>(ifLabel), static_cast<QWidget*>(Edit1), static_cast<QWidget*>(ifUnit)})
        hidden->hide();
    line("Label9", Edit2, ComboBox9, NewLabel(p, "Label8", "Label8"));
    line("Label10", ComboBox7, NewLabel(p, "Label11", "Label11"));
    line("Label18", ComboBox8);
    line("Label12", Label16, NewLabel(p, "Label15", "Label15"));
    line("Label13", Label17, NewLabel(p, "Label14", "Label14"));
    line("Label41", Shape2);
    line("Label40", Shape1);
    grid->addWidget(Button4, row, 1);
    // The counter moves on here so that the stretch below goes to an empty row, which takes the
    // spare height and keeps the controls together at the top.
    grid->addWidget(Button3, row++, 2);
    grid->setRowStretch(row, 1);
}

// ---- reads and writes ----

void TFromDVB_T::FormShow() {
    TBaseForm::FormShow();
}

// Reads the parameters and the whole stored NIT. Nothing is queued while the first show is pending
// or while an earlier operation still waits for replies.
void TFromDVB_T::ReadConfig() {
    TBaseForm::ReadConfig();
    if (FirstShowPending || RefuseWhileBusy(OutstandingCount))
        return;
    Log(WindowTexts.text("ReadCh"));
    // One reply for the register list and eight for the NIT pieces 0x0113 to 0x011A. This must
    // change together with the loop below.
    OutstandingCount = 9;
    QueueChecksummed(QString::fromLatin1(kReadAll));
    Inputs->NitPieces.Expect(0);
    // Each piece gets a frame of its own, with length 1 + 2 + 4 = 7. The range has to match
    // firstPieceRegister and the number of pieceSizes in inputRules.
    for (int piece = 0x0113; piece <= 0x011A; ++piece)
        QueueChecksummed("010200070D" + hd::ToHex(quint64(piece), 4));
}

// Reads the parameters again without the NIT pieces, so one reply is expected at first;
// ReadSpectrumInversion may add another.
void TFromDVB_T::Button4Click() {
    if (RefuseWhileBusy(OutstandingCount))
        return;
    OutstandingCount = 1;
    QueueChecksummed(QString::fromLatin1(kReadParameters));
}

// Lists go as one byte holding their index, frequencies as four bytes. A register not handled here
// gives an empty array.
QByteArray TFromDVB_T::ParameterBytes(int id) const {
    const auto byte = [](quint64 v) { return QByteArray(1, char(v & 0xFF)); };
    // The highest byte goes first: 474000 kHz is 0x00073B90 and goes out as 00 07 3B 90.
    const auto word = [](quint64 v) {
        QByteArray out(4, char(0));
        for (int i = 0; i < 4; ++i)
            out[i] = char((v >> (24 - 8 * i)) & 0xFF);
        return out;
    };
    // A list with nothing selected has index -1, which is sent as 0 and not as 0xFF.
    const auto index = [&byte](const plat::TComboBox* combo) { return byte(quint64(std::max(combo->ItemIndex(), 0))); };
    // Text that is no number becomes 0 here. WriteConfig stops before this point in that case, so
    // a typing error does not reach the device as a zero frequency.
    const auto number = [](const plat::TEdit* e) {
        return quint64(TGlobClass::IntegerValue(e->Text().trimmed()).value_or(0));
    };
    switch (id) {
    case 0x0000: return index(ComboBox1);
    case 0x0001: return index(ComboBox3);
    case 0x0002: return index(ComboBox5);
    case 0x0003: return index(ComboBox2);
    case 0x0004: return index(ComboBox4);
    case 0x0005: return index(ComboBox6);
    case 0x0006: return word(number(Edit1));
    case 0x0007: {
        // The part of the frequency not set goes as the device sent it.
        const quint64 device = RegisterImage.Value(0x0007, 0, 4);
        const int width = TRegisterImage::WholeRegister;
        // With 474166 on the device and only the MHz set to 500, the result is 500166. The list
        // can only show 166 as 000, so taking the untouched kHz from the list would lose the
        // remainder.
        const quint64 mhz = PartTyped(0x0007, 0, width, 0) ? number(Edit2) : device / 1000;
        const quint64 khz =
            PartTyped(0x0007, 0, width, 1) ? quint64(std::max(ComboBox9->ItemIndex(), 0)) * 250 : device % 1000;
        return word(mhz * 1000 + khz);
    }
    // The level travels in tenths of a dB: 12.5 is sent as 125 = 0x7D, and the highest item, 20
    // dB, as 200, which still fits the byte. No selection gives 0.
    case 0x0008: return byte(quint64(std::max<qint64>(ScaledDecimal(ComboBox7->Text(), 1, true).value_or(0), 0)));
    case 0x000F: return index(ComboBox8);
    default: return {};
    }
}

// Writes each item as id, data length and data in hex. Ids above 0x0008 are skipped because
// spectrum inversion and the NIT go in frames of their own. Register 0x0000 alone with value 2
// gives 0D0000000102, six bytes, so the length is 6 + 4 = 10 and the frame is 0101000A0D0000000102
// before its CRC.
QString TFromDVB_T::ParameterFrame(const TComposedWrite& write) {
    QString items;
    for (const auto& [id, data] : write.Items())
        if (id <= 0x0008)
            items += hd::ToHex(quint64(id), 4) + hd::ToHex(quint64(data.size()), 4) + hd::BytesToHex(data);
    if (items.isEmpty())
        return {};
    items = "0D" + items;
    return "0101" + hd::ToHex(quint64(items.size() / 2 + 4), 4) + items;
}

// Checks the edits, composes the registers that may go, and sends up to three kinds of frame:
// parameters, spectrum inversion and the NIT replacement. It stops before sending anything if an
// edit is refused.
void TFromDVB_T::WriteConfig() {
    TBaseForm::WriteConfig();
    if (RefuseWhileBusy(OutstandingCount) || FirstShowPending)
        return;
    // The values go as they stand (the edits check their ranges when
    // left); a text that is no number cannot go: its edit handles it as
    // when left (an emptied one shows the value read).
    const auto isNumber = [](const plat::TEdit* e) { return TGlobClass::IntegerValue(e->Text().trimmed()).has_value(); };
    if ((!isNumber(Edit1) && !Edit1Exit()) || (!isNumber(Edit2) && !Edit2Exit()))
        return;
    // An emptied edit counts as accepted above once its old value is back, so the text is tested
    // again before it is used.
    if (!isNumber(Edit1) || !isNumber(Edit2))
        return;
    // A register the device has not sent whole and the user has not set
    // stays out, the NIT replacement's switch and slots too.
    const bool inversion = FirmwareVersion() > kLastVersionWithoutInversion;
    // 0x000F is added only for firmware that has the register, and the NIT registers come from the
    // engine, so that one composition judges them all.
    std::vector<int> ids = {0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008};
    if (inversion)
        ids.push_back(0x000F);
    for (const int id : Inputs->NitRegisters())
        ids.push_back(id);
    // The NIT replacement's registers are judged here and built by its send.
    const TComposedWrite write = ComposeRegisters(
        ids, [this](int id) { return id <= 0x000F ? ParameterBytes(id) : QByteArray(); },
        [this](int id) { return Inputs->Sendable(id); });
    // Counted up from zero, one for each frame queued here: parameters and inversion together make
    // 2, and a save in which neither goes leaves 0.
    OutstandingCount = 0;
    if (const QString frame = ParameterFrame(write); !frame.isEmpty()) {
        OutstandingCount = 1;
        QueueChecksummed(frame);
    }
    if (inversion && write.Goes(0x000F)) {
        ++OutstandingCount;
        // Its length field leaves the CRC out.
        QueueChecksummed("010100060D000F0001" + hd::BytesToHex(write.Data(0x000F)));
        // Cleared as soon as the write is queued, without waiting for its reply; from then on a
        // poll may update the list again.
        InversionEdited = false;
    }
    // Passes on the ids that passed the composition above, so the engine sends by that result.
    SendNitReplacement(false, write.Ids());
}

// ---- edits ----

bool TFromDVB_T::Refuse(plat::TEdit* edit, const std::function<void()>& restore) {
    // Restoring goes through the caller's function because the RF entry has two controls to put
    // back. Focus is set only on a visible edit, as Edit1 is normally hidden. The result is false
    // so that callers can return it directly.
    Tell(QStringLiteral("isint"), plat::MsgIcon::Error);
    restore();
    if (edit->isVisible())
        edit->SetFocus();
    return false;
}

// Enter runs the same check as leaving the edit.
void TFromDVB_T::Edit1KeyPress(QChar& key) {
    if (psi::IsEnterKey(key, psi::TKeyFilter::Digits))
        Edit1Exit();
}

void TFromDVB_T::Edit2KeyPress(QChar& key) {
    if (psi::IsEnterKey(key, psi::TKeyFilter::Digits))
        Edit2Exit();
}

// Only checks the entry; nothing is sent. True means the edit can be used, which includes an empty
// one that got the device's value back. False means the user was told and the old value restored.
bool TFromDVB_T::Edit1Exit() {
    const auto restore = [this] { Edit1->SetText(QString::number(RegisterImage.Value(0x0006, 0, 4))); };
    const QString text = Edit1->Text().trimmed();
    if (text.isEmpty()) {
        restore();
        return true;
    }
    const std::optional<qint64> khz = TGlobClass::IntegerValue(text);
    if (!khz || *khz < 0 || *khz > kIfHighKhz)
        return Refuse(Edit1, restore);
    return true;
}

// Works like Edit1Exit, but judges MHz and kHz together: 48 with 000 passes, 47 with 750 makes
// 47750 and is refused. Restoring resets both controls.
bool TFromDVB_T::Edit2Exit() {
    const auto restore = [this] { ShowRfFrequency(); };
    const QString text = Edit2->Text().trimmed();
    if (text.isEmpty()) {
        restore();
        return true;
    }
    const std::optional<qint64> mhz = TGlobClass::IntegerValue(text);
    if (!mhz)
        return Refuse(Edit2, restore);
    const qint64 khz = *mhz * 1000 + std::max(ComboBox9->ItemIndex(), 0) * 250;
    if (khz < kRfLowKhz || khz > kRfHighKhz)
        return Refuse(Edit2, restore);
    return true;
}

// ---- the channel's events ----

void TFromDVB_T::HandleDeviceMessage(TMessage& message) {
    TBaseForm::HandleDeviceMessage(message);
    HandleConvention(message, OutstandingCount, PollReplyCount);
}

void TFromDVB_T::DeviceLoggedInDone() {
    Inputs->EndRead();
}

void TFromDVB_T::DeviceDisconnectedDone() {
    Inputs->EndRead();
    // Replies to reads from before the disconnect are no longer awaited. Entries left behind would
    // be matched to the first replies of the next connection and shift every later match.
    InversionReads.clear();
}

// ---- items ----

void TFromDVB_T::ShowVersion() {
    // The register holds only the part after the dot, in decimal, so 64 is shown as 1.64.
    Label79->setText("1." + QString::number(FirmwareVersion()));
    if (FormMain && TreeDate)
        FormMain->ShowDeviceVersion(TreeDate->DeviceId);
}

// Runs whenever a version item arrives. Version 63 ends here, 64 sends the read.
void TFromDVB_T::ReadSpectrumInversion() {
    if (FirmwareVersion() <= kLastVersionWithoutInversion)
        return;
    const QString read = QStringLiteral("010200070D000F");
    // A poll's read is no read of the user's: it ends no count and logs
    // nothing.
    const bool byPoll = ItemsOfPoll();
    if (byPoll) {
        QueueUncounted({ChecksummedCommand(read)});
    } else {
        // Extends the user's read that is under way by one reply, so that it does not count as
        // finished before the inversion has come.
        ++OutstandingCount;
        QueueChecksummed(read);
    }
    // Exactly one entry per queued read; ShowSpectrumInversion takes one off per reply and relies
    // on that.
    InversionReads.push_back(byPoll);
}

void TFromDVB_T::ShowSpectrumInversion() {
    // Replies come in the order of the reads; one nobody asked for counts
    // as a poll's.
    bool byPoll = true;
    if (!InversionReads.empty()) {
        // Taken off before the early return below, because a reply that is not shown still uses up
        // its read.
        byPoll = InversionReads.front();
        InversionReads.pop_front();
    }
    // A choice the user has not saved stays until a read of the user's.
    if (byPoll && InversionEdited)
        return;
    InversionEdited = false;
    showIndex(ComboBox8, RegisterImage.Value(0x000F, 0, 1));
}

// Only the exact value 0x80 means overflow. The shape is on in the normal state and off during an
// overflow.
void TFromDVB_T::ShowOverflow() {
    Shape1->SetState(RegisterImage.Value(0x0101, 0, 1) != 0x80);
}

// Repeats the overflow state on the tile, if there is one. Language 1 selects Chinese; without
// Glob the text is English.
void TFromDVB_T::ShowOverflowOnTile() {
    if (!StateTile)
        return;
    const bool overflow = RegisterImage.Value(0x0101, 0, 1) == 0x80;
    const bool chinese = Glob && Glob->GetLanguage() == 1;
    StateTile->SetStatusColour(overflow ? TFormStates::AlarmColour : TFormStates::LampOnline);
    StateTile->SetStatusText(overflow ? (chinese ? QString::fromUtf8("有数据溢出! ") : QStringLiteral("Data Overflow!"))
                                      : (chinese ? QString::fromUtf8("系统正常") : QStringLiteral("No alarm .")));
}

// Any value other than 0 counts as locked. The root node gets the same picture for its plain and
// its selected state, so selecting it does not hide the lock state.
void TFromDVB_T::ShowLock() {
    const bool locked = RegisterImage.Value(0x0102, 0, 1) != 0;
    Shape2->SetState(locked);
    if (plat::TTreeNode* root = InputRoot(0)) {
        root->SetImageIndex(locked ? 1 : 0);
        root->SetSelectedIndex(locked ? 1 : 0);
    }
    IN_TS_TreeView->viewport()->update();
}

// Splits the kHz value over the two controls: 474250 shows 474 and item 1. A remainder between
// steps is rounded down, and as it is at most 999 the index stays within 0 to 3.
void TFromDVB_T::ShowRfFrequency() {
    const quint64 khz = RegisterImage.Value(0x0007, 0, 4);
    Edit2->SetText(QString::number(khz / 1000));
    ComboBox9->SetItemIndex(int((khz % 1000) / 250));
}

// The register counts tenths of a dB. A value such as 123 lies between the half-dB items and
// therefore clears the selection.
void TFromDVB_T::ShowRfLevel() {
    // The item whose text is the level in dB; none when no item has it.
    ComboBox7->SetItemIndex(ComboBox7->Items.IndexOf(ShortestDecimal(qint64(RegisterImage.Value(0x0008, 0, 1)), 1)));
}

// ---- the shared engine under the window's names ----

void TFromDVB_T::Button8Click() { Inputs->Button8Click(); }
plat::TTreeNode* TFromDVB_T::InputRoot(int n) const { return Inputs->InputRoot(n); }
void TFromDVB_T::ReadNitReplacement() { Inputs->ReadNitReplacement(); }
// WriteConfig passes false and its list of ids; the editor's own send uses the defaults and has no
// list.
void TFromDVB_T::SendNitReplacement(bool withSender, std::optional<std::vector<int>> sendable) {
    Inputs->SendNitReplacement(withSender, std::move(sendable));
}
