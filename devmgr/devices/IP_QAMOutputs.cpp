// The IP-to-QAM unit's output tables: one output's sections in its 49
// packet slots (0x1021, 0x1022), its PID remap table (0x1023) and program
// table (0x1013) written, and the slots and program table read back into
// the channel editor.
#include "devmgr/devices/IP_QAM.h"
#include "devmgr/devices/OutputSections.h"

#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/devices/OutputSectionReadBack.h"
#include "devmgr/psi/PsiUpload.h"
#include "devmgr/psi/SectionHelpers.h"
#include "devmgr/tseditors/TSClass12.h"
#include "platform/Dialogs.h"

namespace {

constexpr int kMaxQamPidEntries = 256;
constexpr int kQamBlocks = 7;
constexpr int kQamBlockBytes = 7 * 188;
// The longest section run the read-back gathers.
constexpr int kQamRunBytes = 1400;

QString hex2(int v) {
    return hd::ToHex(quint64(v & 0xFF), 2);
}

// A PID remap entry as the device's table holds it.
QByteArray pidEntryBytes(const TPID& e) {
    QByteArray bytes;
    bytes.append(char(e.InputChannel))
        .append(char(e.InputPid[0]))
        .append(char(e.InputPid[1]))
        .append(char(e.OutputPid[0]))
        .append(char(e.OutputPid[1]));
    return bytes;
}

} // namespace

void TForm_12_IP_QAM::AddOutputTexts() {
    WindowTexts.add({
        {"SendIng1", QString::fromUtf8("正在发送输出%d通道配置..."), "Sending Output Channel %d Config..."},
    });
}

bool TForm_12_IP_QAM::BuildQamOutputUpload(int channel, tsedit::TProgramsLeftOut* leftOut) {
    TTSForm12* editor = TsClass ? TsClass->Editor() : nullptr;
    if (!editor || !editor->IsOutputChannel(channel))
        return false;
    const int o = channel - editor->InputCount;
    const QString number = QString::number(o + 1);
    Log(WindowTexts.text("SendIng1").replace(QLatin1String("%d"), number));

    const auto tell = [this](const QString& text) { TellText(text, plat::MsgIcon::Information); };
    // What the save's box named stays as the device holds it. The remap
    // and program tables route what the slots name: while the slots stay,
    // so do they.
    const bool slotsGo = !SlotsLeftOut[size_t(o)];
    const bool mapGoes = slotsGo && !PidMapLeftOut[size_t(o)];
    const bool tableGoes = slotsGo && QamProgramTables.Sendable(o);
    TOutputPlan plan;
    QStringList sections;
    TPIDS all;
    if (slotsGo) {
        // The upload's plan first: the PAT, SDT, PID map and program table
        // take its programs. The remap table is what carries an input's
        // PIDs onto the output, moved or not: a program with an entry in it
        // goes only with it (a table cut short left none of the device's
        // entries here). One the device's program table does not carry as
        // the editor's does goes only with that table; one whose CA
        // descriptors name associations the device does not hold, only with
        // the association list.
        const auto& held = HeldProgramTables[size_t(o)];
        std::vector<TProgramPiece> pieces = {{mapGoes, chsect::ProgramsRoutedByPidMap(*editor, channel)},
                                             {tableGoes, chsect::ProgramsNotCarried(*editor, channel,
                                                                                    held ? &*held : nullptr)},
                                             {!AssociationsLeftOut, CaAssociationBlocks.ProgramsNotHeld(*editor, o)},
                                             {false, {}}};
        // The device's remap table holds 256 entries: a program with an
        // entry past them does not go.
        for (;;) {
            plan = PlanOutputUpload(*editor, channel, TSectionOrder::PatCatSdtPmtNit, psi::kPsiSlotCount,
                                    WindowTexts.isChinese(), pieces);
            all = chsect::PlannedPidMap(*editor, channel, plan.programs);
            if (!mapGoes || all.size() <= size_t(kMaxQamPidEntries))
                break;
            std::set<uint16_t> past =
                chsect::ProgramsOfPidEntries(*editor, channel, TPIDS(all.begin() + kMaxQamPidEntries, all.end()));
            for (uint16_t number : plan.programs.LeftOut)
                past.erase(number);
            if (past.empty())
                break;
            pieces.back().programs.insert(past.begin(), past.end());
        }
        sections = OutputSections(*editor, channel, TSectionOrder::PatCatSdtPmtNit, plan.programs, tell);
        if (leftOut)
            (*leftOut)[o] = plan.programs.LeftOut;
        // What the 49 slots cannot take is left out alone.
        FitSlots(sections, psi::kPsiSlotCount);
        QStringList texts = plan.reasons + SlotsLeftOutTexts(plan.fits, plan.noRoom, o + 1);
        if (!plan.leftOutLine.isEmpty())
            texts << plan.leftOutLine;
        if (!texts.isEmpty())
            tell(texts.join(QLatin1Char('\n')));
    }
    // The device's table holds 256 entries: the first go, the rest are named.
    const TPIDS map(all.begin(), all.begin() + std::min(all.size(), size_t(kMaxQamPidEntries)));
    if (mapGoes && all.size() > map.size()) {
        QStringList leftOut;
        for (size_t i = map.size(); i < all.size(); ++i)
            leftOut << PidPairText(all[i].InputChannel + 1, all[i].InputPid[0] << 8 | all[i].InputPid[1],
                                   all[i].OutputPid[0] << 8 | all[i].OutputPid[1]);
        TellPidMapLeftOut(o + 1, leftOut);
    }

    psi::TSlotOptions options;
    options.form = psi::TSlotForm::OutputTableAndOccupancy;
    options.output = o;
    QStringList commands;
    if (slotsGo)
        commands = psi::PackPsiSlots(sections, QStringLiteral("1021"), QStringLiteral("1022"), QString(), options);

    if (mapGoes) {
        QByteArray entries;
        for (const TPID& e : map)
            entries += pidEntryBytes(e);
        commands << QStringLiteral("0101") + hd::ToHex(entries.size() + 5, 4) + QStringLiteral("1023") +
                        hd::ToHex(entries.size() + 1, 4) + hex2(o) + hd::BytesToHex(entries);
    }

    // A table the device did not send whole stays as it holds it.
    if (tableGoes) {
        const TProgramMap programs = chsect::PlannedProgramMap(*editor, channel, plan.programs);
        commands << QStringLiteral("010101FB101301F7") + hex2(o) +
                        hd::BytesToHex(QByteArrayView(programs.data(), qsizetype(programs.size())));
        ProgramTableSending(o, commands.last(), programs);
    }

    CommandQueue.AddStrings(commands);
    OutstandingCount = std::max(OutstandingCount, 0) + int(commands.size());
    return true;
}

void TForm_12_IP_QAM::ProgramTableSending(int o, const QString& command, const TProgramMap& table) {
    auto& held = HeldProgramTables[size_t(o)];
    // Until the device answers it holds the old table or the new one: only
    // what both carry counts as carried.
    if (held) {
        std::vector<TProgramMapEntry> both;
        const auto entries = [](const TProgramMap& map) {
            std::vector<TProgramMapEntry> out;
            for (int i = 0; i < std::min(ProgramMapCount(map), ProgramMapEntries); ++i)
                out.push_back(ProgramMapEntry(map, i));
            return out;
        };
        const std::vector<TProgramMapEntry> sent = entries(table);
        for (const TProgramMapEntry& e : entries(*held))
            if (std::any_of(sent.begin(), sent.end(), [&e](const TProgramMapEntry& s) {
                    return s.InputChannel == e.InputChannel && s.InputNumber == e.InputNumber &&
                           s.OutputNumber == e.OutputNumber;
                }))
                both.push_back(e);
        TProgramMap kept{};
        for (size_t i = 0; i < both.size(); ++i) {
            const size_t at = 2 + 5 * i;
            kept[at] = uint8_t(both[i].InputChannel);
            kept[at + 1] = uint8_t(both[i].InputNumber >> 8), kept[at + 2] = uint8_t(both[i].InputNumber);
            kept[at + 3] = uint8_t(both[i].OutputNumber >> 8), kept[at + 4] = uint8_t(both[i].OutputNumber);
        }
        kept[0] = uint8_t(both.size() >> 8), kept[1] = uint8_t(both.size());
        held = kept;
    }
    auto& pending = UnansweredProgramTables[size_t(o)];
    pending = TProgramTableSent{{}, table};
    pending->frame.Sending({command});
}

void TForm_12_IP_QAM::ProgramTableAnswered(const QString& command) {
    for (size_t o = 0; o < UnansweredProgramTables.size(); ++o) {
        auto& pending = UnansweredProgramTables[o];
        if (pending && pending->frame.Answered(command)) {
            // The device took the table sent.
            HeldProgramTables[o] = pending->table;
            pending.reset();
        }
    }
}

void TForm_12_IP_QAM::ShowQamOutPrograms() {
    const TTSForm12* editor = TsClass ? TsClass->Editor() : nullptr;
    const QByteArray data = CarriedBytes(RegisterImage, 0x1013);
    if (!editor || data.isEmpty())
        return;
    const int o = uint8_t(data[0]);
    if (o >= editor->OutputCount || o >= int(editor->ProgramMaps.size()))
        return;
    QamProgramTables.Take(o, 0, 1, QByteArrayView(data).sliced(1));
}

void TForm_12_IP_QAM::TakeQamOutPrograms(int o, QByteArrayView table) {
    TTSForm12* editor = TsClass ? TsClass->Editor() : nullptr;
    if (!editor || o >= int(editor->ProgramMaps.size()) || table.size() < ProgramMapSize)
        return;
    std::copy_n(reinterpret_cast<const uint8_t*>(table.data()), ProgramMapSize, editor->ProgramMaps[size_t(o)].begin());
    if (size_t(o) < HeldProgramTables.size()) {
        HeldProgramTables[size_t(o)] = editor->ProgramMaps[size_t(o)];
        UnansweredProgramTables[size_t(o)].reset();
    }
}

void TForm_12_IP_QAM::ShowQamOutBlock() {
    TTSForm12* editor = TsClass ? TsClass->Editor() : nullptr;
    const QByteArray data = CarriedBytes(RegisterImage, 0x1021);
    if (!editor || data.size() < 2)
        return;
    const int o = uint8_t(data[0]);
    const int b = uint8_t(data[1]);
    if (b >= kQamBlocks)
        return;
    // Parsed when block 1 is in, and again with the last block, which
    // replaces what the first parse gave. Block 1 is not copied into the
    // blocks after it: its sections would be listed six times.
    QamReadBackArea.Take(o, b, b <= 1 ? 2 : kQamBlocks, QByteArrayView(data).sliced(2));
}

void TForm_12_IP_QAM::ParseQamOutBlocks(int o, QByteArrayView blocks) {
    TTSForm12* editor = TsClass ? TsClass->Editor() : nullptr;
    if (!editor || o >= editor->OutputCount)
        return;
    const int channel = editor->InputCount + o;
    ReadOutputSections(*editor, ParsedOutputs, channel, reinterpret_cast<const uint8_t*>(blocks.data()),
                       int(blocks.size() / 188), kQamRunBytes);
    if (!editor->PatLists[size_t(channel)].empty())
        editor->SetChannelImage(channel, 1);
    TsClass->ShowChannelTables(channel);
}

void TForm_12_IP_QAM::QamOutputNotRead(int o) {
    ClearOutputTables(TsClass, ParsedOutputs, o);
}

std::vector<int> TForm_12_IP_QAM::QamOutputsNotRead(const std::vector<int>& channels) {
    TTSForm12* editor = TsClass ? TsClass->Editor() : nullptr;
    std::vector<int> notRead;
    if (!editor)
        return notRead;
    // The CA sets and access criteria an output's CAT and CA descriptors
    // are built from.
    const bool caSets = RegisterImage.Sendable(TCaSettingsPage::Register);
    const bool criteria = AcPage.RowsRead.Sendable();
    bool caNamed = false;
    QStringList outputs;
    for (const int channel : channels) {
        if (!editor->IsOutputChannel(channel))
            continue;
        const int o = channel - editor->InputCount;
        const bool scrambles =
            std::any_of(editor->CaAssociations.begin(), editor->CaAssociations.end(),
                        [o](const TCaAssociation& a) { return a[4] == o; });
        const bool caGoes = !scrambles || (caSets && criteria);
        caNamed = caNamed || !caGoes;
        // What the operator changed in an output that did not come whole
        // says nothing of what the device holds there: it stays out.
        SlotsLeftOut[size_t(o)] = !QamReadBackArea.Sendable(o) || !caGoes || CaAssociationBlocks.Incomplete(o);
        PidMapLeftOut[size_t(o)] = !PidMapsWhole[size_t(o)];
        const QString name = WindowTexts.text("OutChannel") + QString::number(o + 1);
        if (SlotsLeftOut[size_t(o)]) {
            notRead.push_back(channel);
            outputs << name;
        }
        if (!QamProgramTables.Sendable(o))
            outputs << name + QStringLiteral(" (1013)");
        if (PidMapLeftOut[size_t(o)])
            outputs << name + QStringLiteral(" (1023)");
    }
    AssociationsLeftOut = !CaAssociationBlocks.Sendable();
    QStringList names;
    if (caNamed && !caSets)
        names << hd::ToHex(TCaSettingsPage::Register, 4);
    if (caNamed && !criteria)
        names << hd::ToHex(TAccessCriteriaPage::Register, 4);
    // An empty list sends nothing: there is nothing to leave out.
    if (AssociationsLeftOut && !editor->CaAssociations.empty())
        names << QStringLiteral("1033");
    names << outputs;
    if (!names.isEmpty())
        Tell(QStringLiteral("NotWhole"), plat::MsgIcon::Warning, names.join(QStringLiteral(", ")));
    return notRead;
}
