// The scrambler console's replies, the channel pages and the program panel,
// and the configuration write.
#include "hubdesk/scrconsole/ScramblerConsoleWindow.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Timer.h"
#include "platform/TreeView.h"

#include <QApplication>
#include <QLabel>

namespace {

// Children of a program node before its streams: number, PMT and PCR.
constexpr int kInfoNodes = 3;
// The kind of a stream node; the three before it are kinds 0 to 2.
constexpr int kStreamKind = kInfoNodes;

} // namespace

// Handles one received datagram: the kind is decided first, a foreign sender is turned away next,
// and then each case parses its payload and passes the result to the method that shows it. A
// payload that its parser rejects leaves ChannelList, AcList and the program tree as they were.
void TJrjFormMain::ReadScramblerReply(const plat::UdpSocket::Datagram& datagram) {
    // Told by the datagram as it came; read from the reply buffer.
    const scr::ReplyKind kind = scr::ClassifyReply(datagram.data);
    // The classification above saw the full datagram, while the parsers get at most
    // kReplyBufferSize bytes. A longer datagram is cut here, so its last entry may be incomplete.
    const QByteArray d = datagram.data.left(scr::kReplyBufferSize);
    // Only the selected scrambler is listened to, its address compared as
    // an address, however the list writes it. A program list from another
    // one still ends the wait of "解析": its data is dropped.
    if (edtIP_Text().isEmpty() || datagram.address != scr::ScramblerAddress(edtIP_Text())) {
        if (kind == scr::ReplyKind::ProgramList)
            EndBusy();
        return;
    }
    // Puts the marked scrambler's state picture back to 1 after SendToScrambler set it to 2. This
    // also happens for an ignored kind, because the datagram still shows that the selected
    // scrambler answers.
    MarkTraffic(1);
    const QString& sender = datagram.address;
    switch (kind) {
    case scr::ReplyKind::Ignored:
        break;
    case scr::ReplyKind::Saved:
        AddLogEntry(sender, Texts.text(QStringLiteral("remsave")));
        break;
    case scr::ReplyKind::Rebooting:
        AddLogEntry(sender, Texts.text(QStringLiteral("down")));
        break;
    case scr::ReplyKind::ProgramList: {
        if (quint8(d[5]) > 1)
            SetNodeState(SelectedScrambler(), 1);
        // A list cut inside an entry is dropped and the tree kept, but it
        // still ends the wait: no other answer to "解析" is coming.
        const auto joined = ProgramLists.AppendProgramListPart(d);
        if (joined && scr::EntriesWhole(*joined))
            ShowProgramList(*joined);
        EndBusy();
        break;
    }
    case scr::ReplyKind::Configuration:
        if (const auto config = scr::ParseChannelConfig(d)) {
            // The members are stored before ShowChannelConfig, which reads them.
            // ProgramScrambleBits is not drawn here: AddProgramNode applies it when the next
            // program list builds the tree, so a configuration has to arrive before the list it
            // belongs to.
            ChannelList.assign(config->Channels.begin(), config->Channels.end());
            ProgramScrambleBits = config->ProgramScrambleBits;
            OutputRateKbps = config->OutputRateKbps;
            KeyPeriod = config->KeyPeriod;
            ShowChannelConfig();
        }
        break;
    case scr::ReplyKind::AcList:
        // A reply of six bytes or fewer keeps the present AcList, which is empty after
        // ClearConsole. The combos are refilled in that case too.
        if (d.size() > 6) {
            const auto list = scr::ParseAcList(d);
            if (!list)
                break; // cut: as if it had not come
            AcList = *list;
        }
        FillAcCombos();
        break;
    case scr::ReplyKind::OutputRate:
        // During a restart a rate reply serves as the sign that the scrambler is back. Its number
        // is not shown then; the flag is cleared and the refresh asks for configuration, programs,
        // AC list and rate again.
        if (RebootPending) {
            AddLogEntry(sender, Texts.text(QStringLiteral("up")));
            RebootPending = false;
            AdvGlowButton1Click();
        } else {
            c_rate->SetText(scr::ScramblerRateText(d));
        }
        break;
    case scr::ReplyKind::Alarms: {
        const scr::AlarmState alarms = scr::ParseAlarmReply(d);
        // Both lists are rebuilt with one number text per channel, the position being the channel
        // index. ShowLinkState takes "0" as no failure.
        EcmgFailFlags.clear();
        EmmgFailFlags.clear();
        for (int c = 0; c < 4; ++c) {
            EcmgFailFlags << QString::number(int(alarms.EcmgFail[std::size_t(c)]));
            EmmgFailFlags << QString::number(int(alarms.EmmgFail[std::size_t(c)]));
        }
        // Each inner list is one log line put together from text keys: "ch1" followed by "ecmg"
        // reads "Channel 1 ECMG Connection Failed!" in English.
        for (const QStringList& keys : alarms.LogKeys) {
            QString text;
            for (const QString& key : keys)
                text += Texts.text(key);
            AddLogEntry(sender, text);
        }
        // One pair of lamps serves the four channel pages, so it is redrawn for the open page once
        // the new flags are in place.
        ShowLinkState(AdvOfficePager1->ActivePageIndex());
        break;
    }
    }
}

// Replaces the whole tree. ShownProgram goes back to -1 so that StoreProgramAcNumber and
// StoreProgramEcmPid ignore edits until a program of the new tree is chosen. The position passed
// on counts from 0 in list order and selects the program's scramble bits.
void TJrjFormMain::ShowProgramList(const QByteArray& list) {
    RzCheckTree1->Items.Clear();
    ShownProgram = -1;
    RzEdit13->SetText(QString());
    const auto entries = scr::ParseProgramList(list);
    for (std::size_t p = 0; p < entries.size(); ++p)
        AddProgramNode(entries[p], int(p));
}

// Adds a top-level node with three information children, then one child per stream. ProgramBytes
// relies on this order: it finds stream i at child kInfoNodes + i.
void TJrjFormMain::AddProgramNode(const scr::ScramblerProgramEntry& entry, int position) {
    plat::TTreeNode* program = RzCheckTree1->Items.Add(nullptr, entry.NameText());
    // Node kinds: 0 number, 1 PMT, 2 PCR, 3 a stream.
    const auto kind = [](plat::TTreeNode* node, int k) {
        node->SetImageIndex(k);
        node->SetSelectedIndex(k);
        return node;
    };
    int info = 0;
    // The counter doubles as the node kind, 0 to 2. The csNoBox state marks these nodes as not
    // tickable, and RzCheckTree1StateChanging refuses a change on them.
    for (const QString& text : {entry.NumberText(), entry.PmtText(), entry.PcrText()})
        kind(RzCheckTree1->Items.AddChild(program, text), info++)->SetStateIndex(plat::csNoBox);
    // A position without an entry gives an empty text; the length test below then leaves the
    // streams unticked.
    const QString bits = ProgramScrambleBits.value(position);
    const QStringList streams = entry.StreamTexts();
    int ticked = 0;
    // With bits "00000101", stream 0 reads character 7 and stream 2 reads character 5, so both are
    // ticked and stream 1 is not. A ninth stream has no bit and stays unticked.
    for (int i = 0; i < streams.size(); ++i) {
        // Bit i is the (8 - i)-th character of the text.
        const bool on = bits.size() == 8 && i < 8 && bits[7 - i] == QLatin1Char('1');
        ticked += on ? 1 : 0;
        kind(RzCheckTree1->Items.AddChild(program, streams[i]), kStreamKind)
            ->SetStateIndex(on ? plat::csChecked : plat::csUnchecked);
    }
    // Two ticked streams out of three make the program partly checked; three out of three make it
    // checked.
    if (bits.contains(QLatin1Char('1')))
        program->SetStateIndex(ticked < streams.size() ? plat::csPartlyChecked : plat::csChecked);
    else
        program->SetStateIndex(plat::csUnchecked);
}

void TJrjFormMain::ShowChannelConfig() {
    edtzqi->SetText(QString::number(KeyPeriod));
    // The rate is held in thousandths of the shown unit: 38015 appears as "38.015".
    edtmlv->SetText(QString::number(OutputRateKbps / 1000.0, 'f', 3));
    // Bounded by both sizes, so a shorter channel list leaves the remaining pages untouched.
    for (std::size_t c = 0; c < ChannelList.size() && c < Channels.size(); ++c) {
        const scr::TCH& ch = ChannelList[c];
        ChannelPage& page = Channels[c];
        page.Ip->SetText(ch.ECMG_IP);
        page.EcmgPort->SetText(QString::number(ch.ECMG_PORT));
        page.CasId->SetText(ch.SUPER_CAS_ID);
        page.EmmPid->SetText(ch.EMM_PID);
        page.EcmChannelId->SetText(ch.ECM_CHANNEL_ID);
        page.Enable->SetChecked(ch.ENABLED);
        // Tag is inverted: 0 stands for an enabled channel and 1 for a disabled one. ShowLinkState
        // lights a lamp green just for a page whose Tag is 0.
        page.Tag = ch.ENABLED ? 0 : 1;
        // The field of the other mode is only disabled.
        const bool tcp = ch.EMMG_MODE == QLatin1String("00");
        (tcp ? page.TcpPort : page.UdpPort)->SetText(QString::number(ch.EMMG_PORT));
        page.TcpPort->setEnabled(tcp);
        page.UdpPort->setEnabled(!tcp);
        page.Mode->SetItemIndex(tcp ? 0 : 1);
    }
}

// Each item shows the AC index and carries the AC number as its data. The channel records hold
// numbers, so RzCheckTree1Change searches by that data and StoreProgramAcNumber reads it back.
void TJrjFormMain::FillAcCombos() {
    for (plat::TComboBox* combo : AcChoices) {
        combo->Items.Clear();
        for (int i = 0; i < AcList.size(); ++i) {
            combo->Items.Add(AcList[i].Index);
            combo->setItemData(i, AcList[i].Number);
        }
    }
    // Without a configuration there is no enable state to apply, so the fields keep the one they
    // have.
    if (ChannelList.empty())
        return;
    for (std::size_t c = 0; c < Channels.size() && c < ChannelList.size(); ++c) {
        AcChoices[c]->setEnabled(ChannelList[c].ENABLED);
        EcmPidFields[c]->setEnabled(ChannelList[c].ENABLED);
    }
}

// Acts on program nodes, which are top-level nodes with children. A stream or information node
// returns before ShownProgram changes, so clicking one keeps the program already shown.
void TJrjFormMain::RzCheckTree1Change(plat::TTreeNode* node) {
    if (!node || !node->HasChildren() || node->Parent())
        return;
    const int p = node->Index();
    ShownProgram = p;
    for (plat::TComboBox* combo : AcChoices)
        combo->SetItemIndex(-1);
    RzEdit13->SetText(node->Text().mid(5, 16));
    for (std::size_t c = 0; c < Channels.size(); ++c) {
        // A channel without a record, or a program position at or past kProgramPositions, has no
        // stored AC or ECM PID. Its combo stays without a choice and its PID field is emptied.
        if (c >= ChannelList.size() || p >= scr::kProgramPositions) {
            EcmPidFields[c]->SetText(QString());
            continue;
        }
        const QString ac = ChannelList[c].AC_LIST.value(p);
        plat::TComboBox* combo = AcChoices[c];
        // findData gives -1 for an AC number that is not in AcList, which leaves the combo without
        // a choice.
        combo->SetItemIndex(combo->findData(ac));
        EcmPidFields[c]->SetText(ChannelList[c].ECMPID_LIST.value(p));
    }
}

// Changes the record in ChannelList; the device gets it when AdvGlowButton2Click writes the
// configuration. With no program shown, no configuration read or nothing chosen, the record stays
// as it is.
void TJrjFormMain::StoreProgramAcNumber(int channel) {
    plat::TComboBox* combo = AcChoices[std::size_t(channel)];
    if (ShownProgram < 0 || ShownProgram >= scr::kProgramPositions || combo->Items.Count() == 0 ||
        std::size_t(channel) >= ChannelList.size() || combo->ItemIndex() < 0)
        return;
    ChannelList[std::size_t(channel)].UPDATE_AC_LIST(ShownProgram, combo->itemData(combo->ItemIndex()).toString());
}

void TJrjFormMain::StoreProgramEcmPid(int channel) {
    const QString text = EcmPidFields[std::size_t(channel)]->Text().trimmed();
    if (ShownProgram < 0 || ShownProgram >= scr::kProgramPositions || text.isEmpty() ||
        std::size_t(channel) >= ChannelList.size())
        return;
    bool ok = false;
    // The text is read as hexadecimal and stored with four upper-case digits: "1a" becomes "001A".
    // A text that does not convert leaves the record unchanged.
    const uint pid = text.toUInt(&ok, 16);
    if (!ok)
        return;
    ChannelList[std::size_t(channel)].UPDATE_ECMPID_LIST(ShownProgram,
                                                         QStringLiteral("%1").arg(pid, 4, 16, QLatin1Char('0')).toUpper());
}

bool TJrjFormMain::IsValidIpText(const QString& text) {
    QStringList parts = text.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int v = part.trimmed().toInt(&ok);
        if (!ok || v < 0 || v > 255)
            return false;
    }
    return true;
}

// Returns false and puts the focus back when the address cannot be stored; an empty field does so
// without a message. With no record read yet, a valid address is accepted but stored nowhere.
bool TJrjFormMain::StoreChannelIp(int channel) {
    plat::TEdit* field = Channels[std::size_t(channel)].Ip;
    const QString text = field->Text();
    if (text.trimmed().isEmpty()) {
        field->SetFocus();
        return false;
    }
    if (!IsValidIpText(text)) {
        plat::messageBox(Texts.text(QStringLiteral("ip")), windowTitle(), plat::MsgIcon::Warning);
        field->SetFocus();
        return false;
    }
    if (std::size_t(channel) < ChannelList.size()) {
        QStringList parts = text.split(QLatin1Char('.'), Qt::SkipEmptyParts);
        for (QString& part : parts)
            part = QString::number(part.trimmed().toInt());
        ChannelList[std::size_t(channel)].SetEcmgIp(parts.join(QLatin1Char('.')));
    }
    return true;
}

// The kind selects the field: 0 ECMG port, 1 CAS id, 2 EMM PID, 3 EMMG port, any other the ECM
// channel id. The text is checked before the record is touched, and the result is true even if
// there is no record to store into.
bool TJrjFormMain::StoreChannelField(int channel, int kind) {
    ChannelPage& page = Channels[std::size_t(channel)];
    plat::TEdit* field = nullptr;
    switch (kind) {
    case 0:
        field = page.EcmgPort;
        break;
    case 1:
        field = page.CasId;
        break;
    case 2:
        field = page.EmmPid;
        break;
    case 3:
        // The enabled field is the one of the current mode, so both port fields can share this
        // kind.
        field = page.TcpPort->isEnabled() ? page.TcpPort : page.UdpPort;
        break;
    default:
        field = page.EcmChannelId;
        break;
    }
    const QString text = field->Text().trimmed();
    if (text.isEmpty()) {
        field->SetFocus();
        return false;
    }
    // Ports and the ECM channel id go out as 16 bits: a larger number would
    // be cut, so it is refused here. A text that is no number shows nothing:
    // a port keeps the record's value (the apply then sends nothing), the
    // channel id is stored as typed.
    if ((kind == 0 || kind == 3) && !scr::FormsDecimal(text))
        return false;
    if ((kind == 0 || kind == 3 || kind == 4) && scr::FormsDecimal(text)) {
        bool ok = false;
        const qlonglong v = text.toLongLong(&ok);
        // 65535 passes. 65536 would go out as 0 in 16 bits and is refused, as is a number too long
        // for toLongLong.
        if (!ok || v < 0 || v > 0xFFFF) {
            ShowRefusal({kind == 4 ? scr::WriteRefusal::EcmChannelId
                                   : kind == 0 ? scr::WriteRefusal::EcmgPort : scr::WriteRefusal::EmmgPort,
                         channel + 1, text});
            field->SetFocus();
            return false;
        }
    }
    if (std::size_t(channel) >= ChannelList.size())
        return true;
    scr::TCH& ch = ChannelList[std::size_t(channel)];
    switch (kind) {
    case 0:
        ch.ECMG_PORT = text.toInt();
        break;
    case 1:
        ch.SUPER_CAS_ID = text;
        break;
    case 2:
        ch.EMM_PID = text;
        break;
    case 3:
        ch.EMMG_PORT = text.toInt();
        break;
    default:
        ch.ECM_CHANNEL_ID = text;
        break;
    }
    return true;
}

// Carries the port number over to the other mode's field. It must be copied before the old field
// is emptied, and the new field must be enabled before it can take the focus. Leaving that field
// then stores the port through its exit handler.
void TJrjFormMain::ModeChanged(int channel) {
    ChannelPage& page = Channels[std::size_t(channel)];
    const bool udp = page.Mode->itemData(page.Mode->ItemIndex()).toString() != QLatin1String("00");
    plat::TEdit* on = udp ? page.UdpPort : page.TcpPort;
    plat::TEdit* off = udp ? page.TcpPort : page.UdpPort;
    on->setEnabled(true);
    on->SetText(off->Text());
    off->SetText(QString());
    off->setEnabled(false);
    on->SetFocus();
}

// With no mode chosen, as after ResetForNewDevice, the record keeps its mode.
void TJrjFormMain::StoreEmmgMode(int channel) {
    ChannelPage& page = Channels[std::size_t(channel)];
    if (std::size_t(channel) < ChannelList.size() && page.Mode->ItemIndex() >= 0)
        ChannelList[std::size_t(channel)].EMMG_MODE = page.Mode->itemData(page.Mode->ItemIndex()).toString();
}

void TJrjFormMain::EnableClicked(int channel) {
    const bool on = Channels[std::size_t(channel)].Enable->Checked();
    AcChoices[std::size_t(channel)]->setEnabled(on);
    EcmPidFields[std::size_t(channel)]->setEnabled(on);
    if (std::size_t(channel) < ChannelList.size())
        ChannelList[std::size_t(channel)].ENABLED = on;
}

// The reverse of AddProgramNode: one byte per top-level node in tree order, with stream i in bit
// i. Streams 0 and 2 ticked give 1 + 4 = 5.
std::vector<quint8> TJrjFormMain::ProgramBytes() const {
    std::vector<quint8> bytes;
    for (int p = 0; p < RzCheckTree1->Items.Count(); ++p) {
        plat::TTreeNode* node = RzCheckTree1->Items.Item(p);
        if (node->Parent())
            continue;
        quint8 b = 0;
        for (int i = kInfoNodes; i < node->Count() && i - kInfoNodes < 8; ++i)
            if (node->Item(i)->StateIndex() == plat::csChecked)
                b |= quint8(1u << (i - kInfoNodes));
        bytes.push_back(b);
    }
    return bytes;
}

// Looks at the ECMG port and the EMMG port of the current mode on each channel. An empty field
// passes this test.
bool TJrjFormMain::PortFieldsFormNumbers() const {
    for (const ChannelPage& page : Channels)
        for (plat::TEdit* field : {page.EcmgPort, page.TcpPort->isEnabled() ? page.TcpPort : page.UdpPort})
            if (!field->Text().trimmed().isEmpty() && !scr::FormsDecimal(field->Text()))
                return false;
    return true;
}

// The meaning of r.channel depends on the field: a row number for AcTableFull and the row fields,
// otherwise a channel number counted from 1. With 0 the message names the field alone.
void TJrjFormMain::ShowRefusal(const scr::WriteRefusal& r) {
    const bool cn = Texts.isChinese();
    if (r.field == scr::WriteRefusal::AcTableFull) {
        plat::messageBox((cn ? QStringLiteral("AC列表超出一个数据包的容量(记录最多999字节)，请从第%1行起删除记录。")
                             : QStringLiteral("The AC list does not fit into one datagram (999 bytes of records at "
                                              "most): delete rows from row %1 on."))
                             .arg(r.channel),
                         windowTitle(), plat::MsgIcon::Warning);
        return;
    }
    // Both arrays are indexed by r.field, so their entries must keep the order of the
    // scr::WriteRefusal fields, and a new field needs an entry in each.
    static const char* const english[] = {"ECMG IP", "Super_CAS_ID", "ECMG port", "ECM channel id", "EMM PID",
                                          "EMMG port", "ECM PID", "AC number", "output rate", "crypto period",
                                          "AC number", "AC index", "AC value", "AC table"};
    static const char* const chinese[] = {"ECMG IP", "Super_CAS_ID", "ECMG端口", "ECM通道ID", "EMM PID",
                                          "EMMG端口", "ECM PID", "AC编号", "输出码率", "密钥周期",
                                          "AC编号", "AC索引", "AC数据", "AC列表"};
    QString field = QString::fromUtf8(cn ? chinese[r.field] : english[r.field]);
    const bool row = r.field >= scr::WriteRefusal::AcRowNumber;
    if (r.channel > 0 && row)
        field = (cn ? QStringLiteral("第%1行的") : QStringLiteral("Row %1 ")).arg(r.channel) + field;
    else if (r.channel > 0)
        field = (cn ? QStringLiteral("通道%1的") : QStringLiteral("Channel %1 ")).arg(r.channel) + field;
    // Both values go into one arg call, so a "%1" inside the refused text is not taken for a
    // placeholder.
    plat::messageBox(Texts.text(QStringLiteral("FieldRefused")).arg(field, r.text), windowTitle(),
                     plat::MsgIcon::Warning);
}

void TJrjFormMain::AdvGlowButton2Click() {
    if (Busy)
        return;
    // The field being edited is stored by its exit handler first.
    AdvGlowButton2->setFocus(Qt::OtherFocusReason);
    if (ChannelList.size() < 4)
        return; // no configuration read: nothing to write back
    // A text that is no number stops the write with nothing shown.
    if (!PortFieldsFormNumbers())
        return;
    std::array<scr::TCH, 4> channels;
    // The size check above keeps this copy within ChannelList, which may hold fewer than four
    // records.
    std::copy_n(ChannelList.begin(), 4, channels.begin());
    const scr::ConfigWrite w = scr::BuildWriteConfiguration(channels, ProgramBytes(), edtmlv->Text(), edtzqi->Text());
    if (w.refusal) {
        // A value that is no number ends the write silently, as PortFieldsFormNumbers does for
        // ports; other refusals are shown.
        if (!w.refusal->notNumber)
            ShowRefusal(*w.refusal);
        return;
    }
    SendToScrambler(edtIP_Text(), w.datagram);
    // Clears the console and requests the settings again, so that the fields come to show what the
    // scrambler reports rather than what was typed.
    AdvGlowButton1Click();
}
