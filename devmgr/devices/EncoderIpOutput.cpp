// The encoder windows' IP output page: the basic board's own controls
// (item 0x09F0), or the IPTV board's Tsgate window embedded in TabSheet5
// (item 0x09F2, and the outputs' PATs as item 0x09F3 when its "Send" is
// clicked).
#include "devmgr/devices/EncoderForm.h"

#include "common/HexText.h"
#include "common/IPEdit.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/TEquClass.h"
#include "devmgr/devices/EncoderShared.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "platform/MaskEdit.h"
#include "tsgate/Tsgate.h"

#include <QGridLayout>
#include <QLabel>

using namespace enc;

namespace {

// In hex this is 0528, the last four digits of the "01010528" command prefix used below, so a
// change of this size needs the prefix changed with it.
constexpr int kIpBlockSize = 1320;
constexpr int kSourceMacAt = 1302;

QString dotted(const QByteArray& data, int at) {
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        parts << QString::number(uint8_t(data[at + i]));
    return parts.join('.');
}

// Two digits a byte, joined by dashes: the form macBytes reads back.
QString macText(const QByteArray& data, int at) {
    QStringList parts;
    for (int i = 0; i < 6; ++i)
        parts << hd::ToHex(uint8_t(data[at + i]), 2);
    return parts.join('-');
}

// The six pairs of a MAC edit's text; none when a pair is no hex number.
std::optional<QByteArray> macBytes(const QString& text) {
    const QStringList parts = text.split('-');
    // split keeps empty parts, so a missing pair between two dashes still counts here and is
    // refused below, where an empty text is no number.
    if (parts.size() != 6)
        return std::nullopt;
    QByteArray out;
    for (const QString& part : parts) {
        bool ok = false;
        // The mask edit may leave blanks in a pair: "A " is read as 0x0A, while a pair of blanks
        // alone fails.
        const uint v = part.trimmed().toUInt(&ok, 16);
        if (!ok || v > 0xFF)
            return std::nullopt;
        out += char(v);
    }
    return out;
}

// Also true for an empty array, so a caller must pass the bytes it means to test.
bool allZero(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

} // namespace

// Builds the basic board's controls and ties each edit to its bytes of item 0x09F0: four addresses
// at 0, 4, 8 and 12, the port at 16, two MACs at 18 and 24, 30 bytes in all. ShowBasicIpOutput
// reads the same offsets and Button17Click sends the values in the same order, so the three must
// change together.
void TEncoderForm::CreateIpOutputPage() {
    auto* grid = new QGridLayout(TabSheet5);
    QWidget* p = TabSheet5;
    IPEdit1 = new TIPEdit(p);
    IPEdit2 = new TIPEdit(p);
    IPEdit3 = new TIPEdit(p);
    IPEdit4 = new TIPEdit(p);
    const char* ipNames[4] = {"IPEdit1", "IPEdit2", "IPEdit3", "IPEdit4"};
    int row = 0;
    int i = 0;
    for (TIPEdit* e : {IPEdit1, IPEdit2, IPEdit3, IPEdit4}) {
        e->setObjectName(ipNames[i]);
        e->SetIPString(QStringLiteral("0.0.0.0"));
        // `e` is captured by value: the loop variable is gone by the time the handler runs.
        e->OnExit = [this, e] { IPEdit1Exit(e); };
        TypedInto(e, 0x09F0, 4 * i, 4);
        const QString label = QStringLiteral("Label%1").arg(34 + i);
        QLabel* l = NewLabel(p, label, label);
        grid->addWidget(l, row, 0);
        grid->addWidget(e, row++, 1);
        BasicIpControls.push_back(l);
        BasicIpControls.push_back(e);
        ++i;
    }
    Edit30 = NewEdit(p, "Edit30", "0000", 5);
    Edit30->OnExit = [this] { Edit30Exit(); };
    TypedInto(Edit30, 0x09F0, 16, 2);
    QLabel* portLabel = NewLabel(p, "Label38", "Label38");
    grid->addWidget(portLabel, row, 0);
    grid->addWidget(Edit30, row++, 1);
    BasicIpControls.push_back(portLabel);
    BasicIpControls.push_back(Edit30);
    i = 0;
    for (plat::TMaskEdit** mac : {&MaskEdit1, &MaskEdit2}) {
        *mac = new plat::TMaskEdit(p);
        (*mac)->setObjectName(i == 0 ? "MaskEdit1" : "MaskEdit2");
        (*mac)->SetEditMask(QStringLiteral("!AA-AA-AA-AA-AA-AA;"));
        (*mac)->SetText(i == 0 ? QStringLiteral("00-00-00-00-00-00") : QStringLiteral("01-02-03-04-05-06"));
        (*mac)->OnKeyPress = [this](QChar& key) { MaskEdit1KeyPress(key); };
        TypedInto(*mac, 0x09F0, 18 + 6 * i, 6);
        const QString label = QStringLiteral("Label%1").arg(39 + i);
        QLabel* l = NewLabel(p, label, label);
        grid->addWidget(l, row, 0);
        grid->addWidget(*mac, row++, 1);
        BasicIpControls.push_back(l);
        BasicIpControls.push_back(*mac);
        ++i;
    }
    // Still part of the item: ShowBasicIpOutput fills it and Button17Click sends its text with the
    // rest.
    MaskEdit2->SetEnabled(false);
    Button17 = NewButton(p, "Button17", "Button17", [this] { Button17Click(); });
    grid->addWidget(Button17, row++, 1);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(2, 1);
}

bool TEncoderForm::IpOutputShown() const {
    return PageControl1 && PageControl1->TabVisible(TabSheet5);
}

// isHidden tells whether the button itself was hidden. isVisible would also be false while another
// tab is in front, and the basic board would then pass for the IPTV one. IpOutputShown comes first
// because the button exists only once the pages are made.
bool TEncoderForm::IpOutputIptv() const {
    return IpOutputShown() && Button17->isHidden();
}

void TEncoderForm::LoadIpOutputBlock() {
    const QByteArray block = ItemCopies.Item(0x09F2);
    GetPar(DeviceKey(), reinterpret_cast<const uint8_t*>(block.constData()));
    // Taken back from the library's window instead of copied from the item, so that a later
    // comparison sets two blocks written by the same routine against each other.
    m_loadedIpBlock = IpOutputWindowBlock();
}

QByteArray TEncoderForm::IpOutputWindowBlock() const {
    // The library gets a bare pointer and no length, so the buffer must have its full size before
    // the call.
    QByteArray block(kIpBlockSize, char(0));
    GetIPSendStr(reinterpret_cast<uint8_t*>(block.data()), DeviceKey());
    return block;
}

void TEncoderForm::ShowBasicIpOutput() {
    const QByteArray data = ItemCopies.Data(0x09F0);
    IPEdit1->SetIPString(dotted(data, 0));
    IPEdit2->SetIPString(dotted(data, 4));
    IPEdit3->SetIPString(dotted(data, 8));
    IPEdit4->SetIPString(dotted(data, 12));
    Edit30->SetText(QString::number(ItemCopies.Value(0x09F0, 16, 2)));
    MaskEdit1->SetText(macText(data, 18));
    MaskEdit2->SetText(macText(data, 24));
}

// Serves the page's own button and the write-all; WriteStep is -1 when no write-all runs. The IPTV
// board sends the block held by the library's window, the basic board the 30 bytes gathered from
// the edits. On the basic board the command is queued only after every field has passed its check,
// so a refused port or MAC sends nothing.
void TEncoderForm::Button17Click() {
    if (RefuseWhileBusy(PendingAcks))
        return;
    const QString log = WindowTexts.text("TabSheet5") + QStringLiteral("...");
    if (!IpOutputShown()) {
        // No IP output: a write-all passes on to its next step.
        ++WriteStep;
        // Runs with the step already advanced; with the old step the write-all would come back to
        // this page.
        WriteConfig();
        return;
    }
    // An item the device has not sent whole and the operator has not edited
    // holds the window's values: a save all passes on, the page's save
    // names it.
    const int item = IpOutputIptv() ? 0x09F2 : 0x09F0;
    if (!ItemSendable(item)) {
        if (WriteStep != -1)
            m_stepLeftOut = true;
        else
            TellLeftOut({item});
        return;
    }
    // Sent, the operator's values stay what the device holds.
    ItemCopies.MarkTyped(item);
    if (IpOutputIptv()) {
        const QByteArray block = IpOutputWindowBlock();
        // The stored item takes the block being sent, so later reads of the item find these
        // values.
        ItemCopies.Seed(0x09F2, block);
        CommandQueue.Add(QStringLiteral("01010528") + hd::BytesToHex(block));
        Log(log);
        ++PendingAcks;
        return;
    }
    QByteArray data;
    for (TIPEdit* e : {IPEdit1, IPEdit2, IPEdit3, IPEdit4})
        for (const QString& part : e->IPString().split('.'))
            data += char(part.toUInt() & 0xFF);
    // The item holds the port in 16 bits: a larger one is refused.
    const QString portText = Edit30->Text().trimmed();
    const std::optional<qint64> typed = TGlobClass::IntegerValue(portText);
    // No number: the conversion error goes to the application's box and
    // nothing is queued.
    if (!typed)
        throw psi::EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(portText));
    // Tested as a 64-bit number before narrowing: 70000 becomes -1 and is refused, where a plain
    // cast to 16 bits would send 4464.
    const int port = *typed >= 0 && *typed <= 0xFFFF ? int(*typed) : -1;
    if (port < 0) {
        FocusAndSelect(Edit30);
        TellKey(QStringLiteral("isint"));
        return;
    }
    // High byte first: port 5000 is 0x1388 and goes as 13 88.
    data += char(port >> 8);
    data += char(port & 0xFF);
    for (plat::TMaskEdit* mac : {MaskEdit1, MaskEdit2}) {
        const auto bytes = macBytes(mac->Text());
        // The missing value is tested first, since allZero needs the bytes. An all-zero MAC is
        // refused only for models with macCheck set; the others may send it.
        if (!bytes || (Model.macCheck && allZero(*bytes))) {
            TellKey(QStringLiteral("MACError"));
            // MaskEdit2 is disabled when the page is made, so an error there shows the box without
            // moving the focus.
            if (mac->isEnabled() && mac->isVisible())
                mac->SetFocus();
            return;
        }
        data += *bytes;
    }
    PendingAcks = 1;
    // The closing 001E is 30, the number of data bytes: 16 of addresses, 2 of port and 12 of MACs.
    CommandQueue.Add(QStringLiteral("0101002009F0001E") + hd::BytesToHex(data));
    Log(log);
}

// Checks only that the text is an integer; the 0..65535 limit is applied in Button17Click, when
// the value is sent.
void TEncoderForm::Edit30Exit() {
    if (Edit30->Text().isEmpty()) {
        Edit30->SetText(QStringLiteral("3000"));
        return;
    }
    if (!TGlobClass::IsInteger(Edit30->Text())) {
        FocusAndSelect(Edit30);
        TellKey(QStringLiteral("isint"));
    }
}

void TEncoderForm::MaskEdit1KeyPress(QChar& key) {
    HexKeys(key);
}

// Hands the library one line for each ticked program or channel: its text, PMT PID and PCR PID,
// then its stream PIDs, as four-digit hex parted by bars. A program "News" with PMT 0x100, PCR
// 0x101 and streams 0x101 and 0x102 gives "News|0100|0101|0101|0102". With nothing ticked the list
// goes over empty.
void TEncoderForm::SendProgramsToIpOutput() {
    if (!TSTreeView || !TSTreeView->isEnabled())
        return;
    // The encoder's own channels hang below the second root. Without one this stays null and
    // matches no level 1 node, as those have a parent.
    plat::TTreeNode* channels = TSTreeView->Items.GetFirstNode() ? TSTreeView->Items.GetFirstNode()->getNextSibling()
                                                                 : nullptr;
    QStringList list;
    for (plat::TTreeNode* node : TSTreeView->Items) {
        if (node->StateIndex() != plat::csChecked)
            continue;
        // The place among the siblings is also the index into the output lists or ChannelParams,
        // so nodes and lists must keep the same order.
        const int j = node->Index();
        QStringList fields{node->Text().trimmed()};
        if (node->Level() == 2 && node->Parent()->Text() == QLatin1String("PMT")) {
            // The lists may be shorter than the tree or hold null entries; such a program is left
            // out of the list.
            if (j >= int(OutputPatList.size()) || j >= int(OutputPmtList.size()) || !OutputPatList[size_t(j)] ||
                !OutputPmtList[size_t(j)])
                continue;
            fields << hd::ToHex(PsiGet16(OutputPatList[size_t(j)]->pid), 4)
                   << hd::ToHex(PsiGet16(OutputPmtList[size_t(j)]->pcr_pid), 4);
            for (const TStreamInfo* s = OutputPmtList[size_t(j)]->streams; s; s = s->next)
                fields << hd::ToHex(PsiGet16(s->elementary_pid), 4);
        } else if (node->Level() == 1 && node->Parent() == channels && j < kChannels) {
            const TChannelRecord& r = ChannelParams[size_t(j)];
            for (int at : {rec::PmtPid, rec::PcrPid, rec::VideoPid, rec::AudioPid})
                fields << hd::ToHex(Get(r, at, 2), 4);
        } else {
            continue;
        }
        list << fields.join('|');
    }
    AddTrese(DeviceKey(), &list, true);
}

void TEncoderForm::ClearIpOutputPids() {
    if (!IpOutputIptv())
        return;
    if (!ItemSendable(0x09F2)) {
        TellLeftOut({0x09F2});
        return;
    }
    // Sent, the operator's block stays what the device holds.
    ItemCopies.MarkTyped(0x09F2);
    QByteArray block = IpOutputWindowBlock();
    // Clears one byte in each of six records of 213 bytes that start at offset 6: bytes 18, 231
    // and so on up to 1083. The rest of the block goes out as the window holds it.
    for (int i = 0; i < 6; ++i)
        block[6 + 213 * i + 12] = 0;
    ItemCopies.Seed(0x09F2, block);
    CommandQueue.Add(QStringLiteral("01010528") + hd::BytesToHex(block));
    ++PendingAcks;
    // The library's window is loaded with the cleared block too, and the snapshot is renewed, so
    // the clearing does not look like an operator's edit.
    GetPar(DeviceKey(), reinterpret_cast<const uint8_t*>(block.constData()));
    m_loadedIpBlock = IpOutputWindowBlock();
}

// Outputs whose PAT does not fit are named in one box, and the command is still returned if
// IpOutputPatBlock made an item. An empty string means there was none; IpOutputSendHandler then
// sends nothing at all.
QString TEncoderForm::BuildIpOutputPatBlock(const QByteArray& block) {
    std::vector<int> leftOut;
    const auto item = IpOutputPatBlock(block, ValueView(), ChannelCount, SectionSet->PsiVersion, OutputTsId, &leftOut);
    if (!leftOut.empty()) {
        QStringList outputs;
        for (int i : leftOut)
            outputs << QString::number(i);
        const bool chinese = Glob && Glob->IsChinese();
        const QString text = chinese ? QString::fromUtf8("IP输出%1的PAT超过一个包，未发送。")
                                     : QStringLiteral("The PAT of IP output %1 needs more than one packet; it was not "
                                                      "sent.");
        plat::messageBox(text.arg(outputs.join(QStringLiteral(", "))), Glob ? Glob->GetSelfCaption() : QString(),
                         plat::MsgIcon::Information, plat::MsgButtons::OK, this);
    }
    return item ? QStringLiteral("01010528") + hd::BytesToHex(*item) : QString();
}

// Static, so it has no window of its own and finds one through the main window's selection. The
// dynamic_cast gives null for a device whose form is no encoder window, and the click is then
// ignored.
void TEncoderForm::IpOutputSendHandler() {
    if (!FormMain || !FormMain->ListTreeView)
        return;
    TREquClass* device = FormMain->DeviceOfNode(FormMain->ListTreeView->Selected());
    auto* w = device ? dynamic_cast<TEncoderForm*>(device->DeviceForm) : nullptr;
    // Only an encoder whose IPTV page is in use has outputs to send.
    if (!w || !w->ContentBuilt() || !w->IpOutputIptv())
        return;
    if (w->PendingAcks > 0 || !w->Button15->isEnabled()) {
        w->Tell(QStringLiteral("havecmd"), plat::MsgIcon::Information);
        return;
    }
    if (!w->ItemSendable(0x09F2)) {
        w->TellLeftOut({0x09F2});
        return;
    }
    w->ItemCopies.MarkTyped(0x09F2);
    const QByteArray block = w->IpOutputWindowBlock();
    // The source MAC is read from the block itself, as the library's window has no edit here to
    // ask; this check applies whatever Model.macCheck says.
    if (allZero(block.mid(kSourceMacAt, 6))) {
        w->Tell(QStringLiteral("MACError"), plat::MsgIcon::Error);
        return;
    }
    // The outputs' PATs carry the output's TS id: they go only with one
    // the device sent whole or the operator typed; the block goes alone.
    const bool patsGo = w->ItemSendable(0x09A2);
    if (!patsGo)
        w->TellLeftOut({0x09A2});
    // Both commands are made before either is queued.
    const QString pats = patsGo ? w->BuildIpOutputPatBlock(block) : QString();
    // An empty text is an error only when the PATs were meant to go; when they were left out it is
    // expected, and the block is sent alone.
    if (patsGo && pats.isEmpty()) {
        w->Tell(QStringLiteral("ConError"), plat::MsgIcon::Error);
        return;
    }
    w->Log(w->WindowTexts.text("TabSheet5") + QStringLiteral("..."));
    // Must equal the number of commands queued below: a count too high would leave the busy test
    // above refusing later clicks.
    w->PendingAcks = patsGo ? 2 : 1;
    w->CommandQueue.Add(QStringLiteral("01010528") + hd::BytesToHex(block));
    if (patsGo)
        w->CommandQueue.Add(pats);
}
