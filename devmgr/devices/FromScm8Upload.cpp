// The scrambling multiplexer's output upload: the cleared slot areas of
// the four output channels, every output's sections in blocks of seven
// packets with a 105-place slot table per output, the pairs' PID tables,
// the program tables, the remap blocks and the CA associations; and each
// output's sections read back into the channel editor.
#include "devmgr/devices/FromScm8.h"
#include "devmgr/devices/OutputSections.h"
#include "devmgr/devices/SlotFit.h"
#include "devmgr/devices/OutputSectionReadBack.h"

#include "common/HexText.h"
#include "devmgr/psi/PacketRuns.h"
#include "devmgr/psi/PsiUpload.h"
#include "devmgr/psi/SectionHelpers.h"
#include "devmgr/tseditors/TSClassScm8.h"

namespace {

constexpr int kOutBlockRegister = 0x1034;
constexpr int kBlockBytes = 7 * psi::kTsPacketSize;
constexpr int kReadBackBlocks = psi::kOutputBlockPlaces / 7;
constexpr int kSectionBytes = 1400;

} // namespace

void TFrom_Scm8::AddUploadTexts() {
    WindowTexts.add({
        {"NOAC", QString::fromUtf8("在AC和节目关联中没有设置AC信息，不能完成加扰操作。"),
         "The AC and AC is not set in the program related information, scrambling operation can not be completed."},
        {"SendIng1", QString::fromUtf8("正在发送 通道 配置..."), "Sending Channel Config..."},
        {"ReadOutChs", QString::fromUtf8("读取输出%d通道参数完成..."), "Read Output %d Channel Programs Complete!"},
        {"OutPackets", QString::fromUtf8("输出通道 %d 的表超过105个包，请减少该输出的节目或描述符。"),
         "Output Channel %d: its tables take more than 105 packets; remove programs or descriptors of it."},
        {"OutSection", QString::fromUtf8("输出通道 %d 有一个表超过9个包，请减少该表的内容。"),
         "Output Channel %d: a table takes more than 9 packets; make it shorter."},
        {"OutBlockOver", QString::fromUtf8("输出%d通道的第%d块超出读取范围，已丢弃。"),
         "Output %d: block %d is past the read-back area and was dropped."},
    });
}

std::vector<TOutputPlan> TFrom_Scm8::PlanScmOutputs(TTSFormScm8& editor) {
    // A pair's PID table and remap blocks hold 256 PIDs: a program with a
    // PID past them would name what nothing routes, so it goes only with
    // them and stays out of its output's plan.
    std::vector<TOutputPlan> plans(8);
    std::array<TProgramPiece, 8> past{};
    for (TProgramPiece& piece : past)
        piece.goes = false;
    // A program whose CA descriptors name associations the device does not
    // hold goes only with the association list.
    std::array<TProgramPiece, 8> notHeld{};
    for (int o = 0; o < 8; ++o)
        notHeld[size_t(o)] = {!AssociationsLeftOut, CaAssociationBlocks.ProgramsNotHeld(editor, o)};
    for (;;) {
        std::vector<TPIDS> maps(8);
        for (int o = 0; o < 8; ++o) {
            if (PairsLeftOut[size_t(o / 2)])
                continue;
            if (o < int(editor.PidMaps.size()))
                maps[size_t(o)] = editor.PidMaps[size_t(o)];
            if (o >= editor.OutputCount)
                continue;
            const int channel = editor.InputCount + o;
            plans[size_t(o)] = PlanOutputUpload(editor, channel, TSectionOrder::PatCatPmtSdtNit,
                                                psi::kOutputBlockPlaces, WindowTexts.isChinese(),
                                                {past[size_t(o)], notHeld[size_t(o)]});
            maps[size_t(o)] = chsect::PlannedPidMap(editor, channel, plans[size_t(o)].programs);
        }
        std::vector<TPIDS> cut(8);
        std::array<uint16_t, 256> table{};
        QStringList named;
        for (int o = 0; o < 8; ++o) {
            if (o % 2 == 0)
                table.fill(0x1FFF);
            if (!PairsLeftOut[size_t(o / 2)])
                AddPairTablePids(o, table, named, maps[size_t(o)], &cut[size_t(o)]);
        }
        QStringList commands;
        TPairsLeftOut leftOut;
        BuildScmPidMaps(commands, leftOut, maps, &cut);
        bool more = false;
        for (int o = 0; o < editor.OutputCount && o < 8; ++o) {
            for (uint16_t number : chsect::ProgramsOfPidEntries(editor, editor.InputCount + o, cut[size_t(o)]))
                if (!plans[size_t(o)].programs.LeftOut.count(number) && past[size_t(o)].programs.insert(number).second)
                    more = true;
        }
        if (!more)
            return plans;
    }
}

bool TFrom_Scm8::BuildScmOutputUpload(QStringList& commands) {
    if (!TsClass)
        return true;
    TTSFormScm8* editor = TsClass->Editor();
    if (!editor->CaAssociations.empty() && editor->AccessCriteriaList.empty()) {
        Tell(QStringLiteral("NOAC"), plat::MsgIcon::Information);
        return false;
    }
    LogKey("SendIng1");
    QStringList out;
    for (const char* value : {"1301", "1304", "1307", "130A"})
        out << QStringLiteral("01010008") + value + QStringLiteral("0004") + hd::ToHex(100000, 8);
    const QString null = psi::NullPacketHex();
    // The output channels' slot areas of the IP-output multiplexer, cleared.
    for (int k = 0; k < 4; ++k) {
        out << QStringLiteral("01010005110000010") + QString::number(k);
        for (int b = 0; b < 7; ++b)
            out << QStringLiteral("0101052911100525") + hd::ToHex(b, 2) + null.repeated(7);
        out << QStringLiteral("0101002F1120002B") + QString(2 * psi::kPsiSlotCount, '0')
            << QStringLiteral("0101000A11200006000000000000");
    }
    std::array<uint16_t, 256> pairTable{};
    TPairsLeftOut leftOut;
    std::array<QByteArray, 2> slotTables;
    // Each output's PID map as its upload's plan keeps it.
    std::vector<TPIDS> maps(8);
    // The programs the plans leave out, and their associations with them.
    tsedit::TProgramsLeftOut programsLeftOut;
    const std::vector<TOutputPlan> plans = PlanScmOutputs(*editor);
    for (int o = 0; o < 8; ++o) {
        // A pair left to the device: none of its blocks and tables go.
        if (PairsLeftOut[size_t(o / 2)])
            continue;
        const int channel = editor->InputCount + o;
        QStringList sections;
        TProgramMap programs = o < int(editor->ProgramMaps.size()) ? editor->ProgramMaps[size_t(o)] : TProgramMap{};
        if (o < int(editor->PidMaps.size()))
            maps[size_t(o)] = editor->PidMaps[size_t(o)];
        if (o < editor->OutputCount) {
            const TOutputPlan& plan = plans[size_t(o)];
            sections = OutputSections(*editor, channel, TSectionOrder::PatCatPmtSdtNit, plan.programs,
                                      [this](const QString& reason) { TellText(reason, plat::MsgIcon::Information); });
            maps[size_t(o)] = chsect::PlannedPidMap(*editor, channel, plan.programs);
            programs = chsect::PlannedProgramMap(*editor, channel, plan.programs);
            programsLeftOut[o] = plan.programs.LeftOut;
            // One box an output: what was left out of it, and why.
            QStringList texts = plan.reasons;
            const auto slotText = [&](const char* key) {
                texts << WindowTexts.text(QString::fromLatin1(key)).replace("%d", QString::number(o + 1));
            };
            if (plan.fits.longEntry)
                slotText("OutSection");
            if (plan.fits.overflow)
                slotText("OutPackets");
            if (!plan.leftOutLine.isEmpty())
                texts << plan.leftOutLine;
            if (!texts.isEmpty())
                TellText(texts.join(QLatin1Char('\n')), plat::MsgIcon::Information);
        }
        if (o % 2 == 0) {
            pairTable.fill(0x1FFF);
            slotTables.fill(QByteArray(psi::kOutputBlockPlaces, char(0xFF)));
        }
        // What the output's 105 places cannot take is left out alone.
        FitSlots(sections, psi::kOutputBlockPlaces);
        psi::TSlotOptions options;
        options.form = psi::TSlotForm::OutputBlocks;
        options.output = o;
        QByteArray table;
        out << psi::PackPsiSlots(sections, QStringLiteral("1034"), QString(), QString(), options, &table);
        if (table.size() == psi::kOutputBlockPlaces)
            slotTables[size_t(o % 2)] = table;
        AddPairTablePids(o, pairTable, leftOut[size_t(o / 2)], maps[size_t(o)]);
        if (o % 2 == 1) {
            QString words;
            for (uint16_t w : pairTable)
                words += hd::ToHex(w, 4);
            out << QStringLiteral("010102D7103602D3") + hd::ToHex(o / 2, 2) + words + psi::BytesToHex(slotTables[0]) +
                       psi::BytesToHex(slotTables[1]);
        }
        out << QStringLiteral("010101FB103701F7") + hd::ToHex(o, 2) +
                   psi::BytesToHex(QByteArrayView(reinterpret_cast<const char*>(programs.data()), ProgramMapSize));
    }
    BuildScmPidMaps(out, leftOut, maps);
    // One box a pair names what its PID tables left out; the rest goes.
    for (int p = 0; p < 4; ++p) {
        QStringList& names = leftOut[size_t(p)];
        names.removeDuplicates();
        if (!names.isEmpty())
            TellPidMapLeftOut(QStringLiteral("%1,%2").arg(2 * p + 1).arg(2 * p + 2), names);
    }
    // A pair left to the device keeps the associations its slots name.
    std::set<int> outputsKept;
    for (int o = 0; o < 8; ++o)
        if (PairsLeftOut[size_t(o / 2)])
            outputsKept.insert(o);
    if (!AssociationsLeftOut)
        out << SendCaAssociations(programsLeftOut, outputsKept);
    commands << out;
    return true;
}

void TFrom_Scm8::ShowScmOutBlock() {
    if (!TsClass)
        return;
    const QByteArray data = CarriedBytes(RegisterImage, kOutBlockRegister);
    if (data.size() < 3)
        return;
    const int blocks = uint8_t(data[0]);
    const int index = uint8_t(data[1]);
    const int o = uint8_t(data[2]);
    if ((blocks == 0xFF && index == 0xFF) || (blocks == 0 && index == 0))
        return;
    // The area holds the 105 places of an output, never more.
    if (index >= kReadBackBlocks) {
        LogKey("OutBlockOver", {o + 1, index + 1});
        return;
    }
    OutReadBack.Take(o, index, blocks, QByteArrayView(data).sliced(3));
}

void TFrom_Scm8::ParseScmOutBlocks(int o, QByteArrayView blocks) {
    TTSFormScm8* editor = TsClass ? TsClass->Editor() : nullptr;
    if (!editor || o >= editor->OutputCount)
        return;
    const int channel = editor->InputCount + o;
    ReadOutputSections(*editor, ParsedOutputs, channel, reinterpret_cast<const uint8_t*>(blocks.data()),
                       int(blocks.size() / psi::kTsPacketSize), kSectionBytes);
    LogKey("ReadOutChs", {o + 1});
    TsClass->ShowChannelTables(channel);
    editor->CompactOutputPrograms(channel);
}

void TFrom_Scm8::ScmOutputNotRead(int o) {
    ClearOutputTables(TsClass, ParsedOutputs, o);
}
