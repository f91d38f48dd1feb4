#pragma once
// The rows every channel editor's output upload (IP-to-QAM unit, scrambling
// multiplexer) goes through: programs 1..n of input 1 copied onto an output,
// one of them made a PMT that cannot be built (a CA descriptor past 255
// bytes, an AC index past the list, a PMT past 1024 bytes) as the first, the
// middle or the last program, more programs than the output's places, and
// the control where everything goes. What the wire must carry: no PAT entry,
// SDT service, remap entry or program-table entry without its PMT, the
// others in their order, and one box naming each program left out.
#include "common/UploadPlan.h"
#include "devmgr/tseditors/ChannelTsForm.h"
#include "tests/sectora/PsiFixtures.h"
#include "tests/support/DvbPsiDecoder.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace channelrows {

// The input's programs 1..count: PMT PID 0100 + p, one video stream
// 0800 + p (its PCR too), a service each. The caller frees them with free().
struct TInput {
    TPatInfo* pat = nullptr;
    std::vector<TPmtInfo*> pmts;
    TSdtInfo* sdt = nullptr;

    TInput(TChannelTsForm* editor, int count) {
        TServiceInfo* services = nullptr;
        TPatInfo** tail = &pat;
        for (int p = 1; p <= count; ++p) {
            *tail = fixtures::patList({{uint16_t(p), uint16_t(0x100 + p)}});
            tail = &(*tail)->next;
            pmts.push_back(fixtures::pmt(uint16_t(p), uint16_t(0x800 + p), nullptr,
                                         fixtures::stream(0x02, uint16_t(0x800 + p))));
        }
        for (int p = count; p >= 1; --p)
            services = fixtures::service(uint16_t(p), 0, 0, 4, 0, nullptr, services);
        sdt = fixtures::sdt(1, 1, services);
        editor->PatLists[0] = {pat};
        editor->PatTsIds[0] = {1};
        editor->PmtLists[0] = pmts;
        editor->SdtActual[0] = {sdt};
        editor->ShowChannelTables(0);
    }
    // Every program onto the output channel, in order.
    void copyTo(TChannelTsForm* editor, int channel) const {
        const TPatInfo* entry = pat;
        const TServiceInfo* service = sdt->services;
        for (size_t k = 0; k < pmts.size(); ++k, entry = entry->next, service = service->next)
            editor->AddProgramToOutput(entry, pmts[k], channel, 0, const_cast<TServiceInfo*>(service));
    }
    void free(TChannelTsForm* editor) {
        editor->PatLists[0].clear();
        editor->PmtLists[0].clear();
        editor->SdtActual[0].clear();
        FreePatList(pat);
        for (TPmtInfo*& p : pmts)
            FreePmt(p);
        FreeSdt(sdt);
    }
};

// The output's PMT of a program.
inline TPmtInfo* outputPmt(TChannelTsForm* editor, int channel, int program) {
    for (TPmtInfo* p : editor->PmtLists[size_t(channel)])
        if (p && PsiGet16(p->program_number) == program)
            return p;
    return nullptr;
}

// An association of the program's video stream in this editor's layout.
inline TCaAssociation association(const TChannelTsForm* editor, int output, int program, int ac) {
    TCaAssociation a{};
    const uint16_t pid = uint16_t(0x800 + program);
    a[0] = uint8_t(pid >> 8), a[1] = uint8_t(pid);
    a[2] = 0x1A, a[3] = 0x01;
    a[4] = uint8_t(output);
    a[5] = 0;
    const int at = editor->Layout.WideAcIndex ? 8 : 7;
    if (editor->Layout.WideAcIndex)
        a[7] = uint8_t(ac);
    else
        a[6] = uint8_t(ac);
    a[at] = uint8_t(program >> 8), a[at + 1] = uint8_t(program);
    return a;
}

enum class TWhy { CaTooLong, AcPastList, PmtTooLong };

// What makes the program's PMT impossible to build.
inline void spoil(TChannelTsForm* editor, int channel, int program, TWhy why) {
    const int output = channel - editor->InputCount;
    if (why == TWhy::PmtTooLong) {
        TPmtInfo* pmt = outputPmt(editor, channel, program);
        FreeDescriptorList(pmt->descriptors);
        pmt->descriptors = fixtures::descriptorsOfBytes(1100);
        return;
    }
    editor->ScrambleSelect = true;
    TAccessCriteria ac{};
    ac[0] = 250;
    ac[257] = 10;
    editor->AccessCriteriaList = {ac};
    editor->CaAssociations = {association(editor, output, program, why == TWhy::AcPastList ? 1 : 0)};
}

// Each program's PMT grown to six packets.
inline void grow(TChannelTsForm* editor, int channel) {
    for (TPmtInfo* p : editor->PmtLists[size_t(channel)]) {
        FreeDescriptorList(p->descriptors);
        p->descriptors = fixtures::descriptorsOfBytes(990);
    }
}

struct TRow {
    QString name;
    int programs;
    std::function<void(TChannelTsForm*, int channel)> prepare;
    std::vector<int> kept;
    // The first line of the box, when something is left out.
    std::function<QString(TChannelTsForm*, int channel)> reason;
};

// The reason the editor gives for the spoiled program.
inline QString reasonOf(TWhy why, int output, int program) {
    const QString pid = QStringLiteral("%1").arg(0x800 + program, 4, 16, QLatin1Char('0')).toUpper();
    switch (why) {
    case TWhy::CaTooLong:
        return QStringLiteral("The CA descriptor of stream %1 of program %2 on output %3 would pass 255 bytes.")
            .arg(pid)
            .arg(program)
            .arg(output);
    case TWhy::AcPastList:
        return QStringLiteral("Stream %1 of program %2 on output %3 uses AC index 1,").arg(pid).arg(program).arg(output);
    case TWhy::PmtTooLong:
        return QStringLiteral("The PMT section is ");
    }
    return {};
}

// The rows. `overflow` programs of six-packet PMTs pass the output's places
// and only the first `fitting` go, after `overflowReason`.
inline std::vector<TRow> Rows(int overflow, int fitting, const QString& overflowReason) {
    std::vector<TRow> rows;
    rows.push_back({"control", 3, [](TChannelTsForm*, int) {}, {1, 2, 3}, {}});
    const std::pair<TWhy, const char*> whys[] = {{TWhy::CaTooLong, "a CA descriptor past 255 bytes"},
                                                 {TWhy::AcPastList, "an AC index past the list"},
                                                 {TWhy::PmtTooLong, "a PMT past 1024 bytes"}};
    for (const auto& [why, what] : whys)
        for (int program : {1, 2, 3}) {
            std::vector<int> kept;
            for (int p : {1, 2, 3})
                if (p != program)
                    kept.push_back(p);
            const TWhy w = why;
            rows.push_back({QStringLiteral("%1 on program %2").arg(QLatin1String(what)).arg(program), 3,
                            [w, program](TChannelTsForm* e, int c) { spoil(e, c, program, w); }, kept,
                            [w, program](TChannelTsForm* e, int c) {
                                return reasonOf(w, c - e->InputCount + 1, program);
                            }});
        }
    std::vector<int> kept;
    for (int p = 1; p <= fitting; ++p)
        kept.push_back(p);
    rows.push_back({QStringLiteral("%1 programs of six-packet PMTs").arg(overflow), overflow, grow, kept,
                    [overflowReason](TChannelTsForm*, int) { return overflowReason; }});
    return rows;
}

// The programs a row leaves out.
inline std::vector<int> LeftOut(const TRow& row) {
    std::vector<int> out;
    for (int p = 1; p <= row.programs; ++p)
        if (std::find(row.kept.begin(), row.kept.end(), p) == row.kept.end())
            out.push_back(p);
    return out;
}

// The output program numbers of a program table (count, then entries of
// input, input number, output number).
inline std::vector<int> ProgramTableNumbers(const QByteArray& table) {
    std::vector<int> programs;
    for (int i = 0; i < ((uint8_t(table[0]) << 8) | uint8_t(table[1])); ++i)
        programs.push_back((uint8_t(table[2 + 5 * i + 3]) << 8) | uint8_t(table[2 + 5 * i + 4]));
    return programs;
}

// The packets of an upload carry these programs in every PAT entry, PMT
// and SDT service, and no other.
inline void ExpectProgramsOnWire(const std::vector<uint8_t>& packets, const std::vector<int>& kept) {
    const fixtures::DecodedPrograms wire = fixtures::DecodePrograms(packets);
    EXPECT_EQ(wire.pat, kept);
    EXPECT_EQ(wire.withPmt, kept);
    EXPECT_EQ(wire.sdt, kept);
}

// The programs of an output's associations in association frames (their
// two-byte head, then the entries as the editor keeps them), in their order.
inline std::vector<int> AssociatedPrograms(const TChannelTsForm* editor, const QStringList& frames, int output) {
    std::vector<int> programs;
    for (const QString& frame : frames) {
        const QByteArray b = QByteArray::fromHex(frame.toLatin1()).mid(10);
        for (qsizetype at = 0; at + qsizetype(sizeof(TCaAssociation)) <= b.size(); at += sizeof(TCaAssociation)) {
            TCaAssociation a{};
            std::copy_n(b.constData() + at, a.size(), a.begin());
            if (a[4] == output)
                programs.push_back(editor->AssociationProgramNumber(a));
        }
    }
    return programs;
}

inline void Reset(TChannelTsForm* editor, int channel) {
    editor->ScrambleSelect = false;
    editor->CaAssociations.clear();
    editor->AccessCriteriaList.clear();
    editor->ClearChannelTables(channel);
}

// The editor as a row starts: no scrambling, the output emptied, the input's
// programs copied onto it, then the row's change. The input is freed with
// free() once the row is done.
inline std::unique_ptr<TInput> Start(TChannelTsForm* editor, int channel, const TRow& row) {
    Reset(editor, channel);
    auto input = std::make_unique<TInput>(editor, row.programs);
    input->copyTo(editor, channel);
    row.prepare(editor, channel);
    return input;
}

// The box as a row expects it: the reason first, the programs left out last.
inline void ExpectBox(const QStringList& boxes, const TRow& row, TChannelTsForm* editor, int channel,
                      const std::vector<int>& leftOut) {
    if (leftOut.empty()) {
        EXPECT_EQ(boxes, QStringList{});
        return;
    }
    ASSERT_EQ(boxes.size(), 1) << boxes.join(" | ").toStdString();
    const QStringList lines = boxes[0].split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.first().startsWith(row.reason(editor, channel))) << lines.first().toStdString();
    QStringList names;
    for (int p : leftOut)
        names << QString::number(p);
    EXPECT_EQ(lines.last(), hd::ProgramsLeftOutMessage(names, channel - editor->InputCount + 1).english);
}

} // namespace channelrows
