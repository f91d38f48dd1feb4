// Taking programs and CA systems from the transport-stream editor's inputs
// into an output: numbers, PIDs, remap entries, removal, and the refusals
// when nothing is free. Plain logic over the editor's arrays, no window.
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/tseditors/ProgramTransfer.h"
#include "tests/devmgr/tseditors/ParsedTables.h"
#include "tests/support/DvbPsiDecoder.h"

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// Two inputs (channels 0 and 1) and one output (channel 2).
struct Tables : TTsEditorData {
    TProgramTransfer t{*this};
    static constexpr int kOut = 2;

    Tables() {
        InputCount = 2;
        OutputCount = 1;
        const size_t n = 3;
        PatLists.resize(n);
        PatTsIds.resize(n);
        CatLists.resize(n);
        PmtLists.resize(n);
        SdtActual.resize(n);
        SdtOther.resize(n);
        NitActual.resize(n);
        NitOther.resize(n);
        PidLists.resize(n);
        ProgramMaps.resize(1);
        ProgramMaps[0].fill(0);
        PidMaps.resize(1);
    }

    void fill(int channel, const ParsedInput& in) {
        PatLists[channel] = in.pats;
        PatTsIds[channel] = std::vector<uint32_t>(in.pats.size(), 1);
        PmtLists[channel] = in.pmts;
        SdtActual[channel] = in.sdts;
        CatLists[channel] = in.cats;
    }

    // A program of an input's table into the output, as the editor takes it:
    // its records found, then copied.
    TTransferResult addByNumber(const QString& tableKey, uint16_t number, int input) {
        const TPatInfo* entry = nullptr;
        const TPmtInfo* pmt = nullptr;
        const TServiceInfo* service = nullptr;
        const TTransferResult found = t.FindProgramRecords(tableKey, number, input, entry, pmt, service);
        return found == TTransferResult::Added ? t.AddProgramToOutput(entry, pmt, kOut, input, service) : found;
    }
    TTransferResult add(int input, uint16_t number = 1) { return addByNumber("PAT", number, input); }

    QString maps() const {
        QStringList out;
        for (const TPID& e : PidMaps[0])
            out << QString("%1:%2>%3:%4%5")
                       .arg(e.InputChannel)
                       .arg((e.InputPid[0] << 8) | e.InputPid[1], 4, 16, QChar('0'))
                       .arg((e.OutputPid[0] << 8) | e.OutputPid[1], 4, 16, QChar('0'))
                       .arg(e.Kind)
                       .arg(e.Name.isEmpty() ? QString() : "/" + e.Name);
        return out.join(' ').toUpper();
    }
    QString pat() const {
        QStringList out;
        for (const TPatInfo* p = PatLists[kOut].empty() ? nullptr : PatLists[kOut][0]; p; p = p->next)
            out << QString("%1/%2").arg(PsiGet16(p->program_number)).arg(PsiGet16(p->pid), 4, 16, QChar('0')).toUpper();
        return out.join(' ');
    }
    // Program number, PCR and stream PIDs of the output's PMTs.
    QString pmts() const {
        QStringList out;
        for (const TPmtInfo* p : PmtLists[kOut]) {
            QString s = QString("%1 pcr %2:").arg(PsiGet16(p->program_number)).arg(PsiGet16(p->pcr_pid), 4, 16, QChar('0'));
            for (const TStreamInfo* x = p->streams; x; x = x->next)
                s += QString(" %1").arg(PsiGet16(x->elementary_pid), 4, 16, QChar('0'));
            out << s.toUpper();
        }
        return out.join(" | ");
    }
};

// Input program 1: PMT on 0100, PCR 0101, video 0101, audio 0102; its
// service "News"; a CA system 4A02 with EMM PID 0200. `nullStream` adds a
// stream on the null packet PID.
struct Input : ParsedInput {
    explicit Input(bool nullStream = false) {
        addPat(patList({{0, 0x10}, {1, 0x100}}), 1);
        TStreamInfo* streams = stream(0x02, 0x101, nullptr, stream(0x04, 0x102, nullptr,
                                                                   nullStream ? stream(0x06, 0x1FFF) : nullptr));
        addPmt(pmt(1, 0x101, nullptr, streams), 0x100);
        addSdt(sdt(1, 1, service(1, 0, 1, 4, 0, descriptors({{0x48, {1, 0, 4, 'N', 'e', 'w', 's'}}}))));
        addCat(catList({{0x4A02, 0x200}}, {0xAA}));
    }
};

} // namespace

TEST(ProgramTransfer, AddsAProgramWithItsNumberPidsAndRemapEntries) {
    struct Case {
        bool autoSort;
        QString pat, maps, pmt, firstLine;
    };
    const Case cases[] = {
        {false, "0/0010 1/0100", "0:0100>0100:1 0:0101>0101:0 0:0101>0101:2 0:0102>0102:2", "1 PCR 0101: 0101 0102",
         "Input=1;0100->0100"},
        {true, "0/0010 1/0020", "0:0100>0020:1 0:0101>0021:0 0:0101>0021:2 0:0102>0022:2", "1 PCR 0021: 0021 0022",
         "Input=1;0100->0020"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autoSort);
        Input in;
        Tables d;
        d.AutoSort = c.autoSort;
        d.fill(0, in);
        ASSERT_EQ(d.add(0), TTransferResult::Added);
        EXPECT_EQ(d.pat(), c.pat);
        EXPECT_EQ(d.maps(), c.maps);
        EXPECT_EQ(d.pmts(), c.pmt);
        EXPECT_EQ(d.PidLists[Tables::kOut].size(), 4);
        EXPECT_EQ(d.PidLists[Tables::kOut].value(0), c.firstLine);
        // The program map records where the program came from.
        EXPECT_EQ(ProgramMapCount(d.ProgramMaps[0]), 1);
        EXPECT_EQ(ProgramMapEntry(d.ProgramMaps[0], 0).InputNumber, 1);
        EXPECT_EQ(ProgramMapEntry(d.ProgramMaps[0], 0).OutputNumber, 1);
        // The service keeps its name under the new number; the section takes
        // the output's TS id and network id.
        ASSERT_TRUE(d.SdtActual[Tables::kOut][0]);
        const TSdtInfo* sdt = d.SdtActual[Tables::kOut][0];
        EXPECT_EQ(PsiGet16(sdt->transport_stream_id), 1);
        EXPECT_EQ(PsiGet16(sdt->original_network_id), 1);
        QString name, provider;
        int type = 0;
        ASSERT_TRUE(psi::DecodeServiceDescriptor(sdt->services->descriptors, name, provider, type));
        EXPECT_EQ(name, "News");
        // The input's records are not touched.
        EXPECT_EQ(PsiGet16(in.pmts[0]->streams->elementary_pid), 0x101);
    }
}

TEST(ProgramTransfer, ASecondInputsProgramTakesTheNextNumberAndMovesEveryClashingPid) {
    Input first;
    Input second(true);
    Tables d;
    d.fill(0, first);
    d.fill(1, second);
    ASSERT_EQ(d.add(0), TTransferResult::Added);
    ASSERT_EQ(d.add(1), TTransferResult::Added);
    EXPECT_EQ(d.pat(), "0/0010 1/0100 2/0103");
    EXPECT_EQ(d.pmts(), "1 PCR 0101: 0101 0102 | 2 PCR 0104: 0104 0105 1FFF");
    EXPECT_TRUE(d.maps().endsWith("1:0100>0103:1 1:0101>0104:0 1:0101>0104:2 1:0102>0105:2 1:1FFF>1FFF:2"));
    // The same input PID of the same input keeps its output PID.
    uint16_t candidate = 0x0500;
    EXPECT_FALSE(d.t.IsOutputPidTaken(0x0102, candidate, Tables::kOut, 1));
    EXPECT_EQ(candidate, 0x0105);
    candidate = 0x0105;
    EXPECT_TRUE(d.t.IsOutputPidTaken(0x0333, candidate, Tables::kOut, 1));
}

TEST(ProgramTransfer, ACaSystemPassesWithAnEmmEntryAndACatRecord) {
    Input in;
    Tables d;
    d.fill(0, in);
    ASSERT_EQ(d.t.PassCaSystem(in.cats[0], 0, Tables::kOut), TTransferResult::Added);
    EXPECT_EQ(d.maps(), "0:0200>0200:28/4A02");
    ASSERT_EQ(d.CatLists[Tables::kOut].size(), 1);
    const TCatInfo* record = d.CatLists[Tables::kOut][0];
    EXPECT_EQ(PsiGet16(record->ca_system_id), 0x4A02);
    EXPECT_EQ(PsiGet16(record->ca_pid), 0x0200);
    EXPECT_EQ(record->private_length, 1);
    EXPECT_EQ(record->next, nullptr);
    EXPECT_NE(record, in.cats[0]);
}

TEST(ProgramTransfer, RemovingTheLastProgramEmptiesPatAndSdtAndPrunesTheRemapEntries) {
    Input in;
    Tables d;
    d.fill(0, in);
    ASSERT_EQ(d.add(0), TTransferResult::Added);
    ASSERT_EQ(d.t.PassCaSystem(in.cats[0], 0, Tables::kOut), TTransferResult::Added);
    d.t.AddPidMapping(0, 0, true, PidKindUser, {}, 0x0300, 0x0300);
    ASSERT_EQ(d.t.ProgramsOfInput(0, Tables::kOut), std::vector<uint16_t>{1});

    d.t.RemoveProgramFromPat(Tables::kOut, 1);
    d.t.RemoveProgramFromPmts(Tables::kOut, 1);
    d.t.RemoveProgramFromSdt(Tables::kOut, 1);
    d.t.RemoveProgramFromMap(Tables::kOut, 1);
    d.t.PrunePidMappings(Tables::kOut);
    d.t.RebuildOutputPidList(Tables::kOut);
    // The lone network entry goes with the last program.
    ASSERT_EQ(d.PatLists[Tables::kOut].size(), 1);
    EXPECT_EQ(d.PatLists[Tables::kOut][0], nullptr);
    EXPECT_TRUE(d.PmtLists[Tables::kOut].empty());
    EXPECT_EQ(d.SdtActual[Tables::kOut][0], nullptr);
    EXPECT_EQ(ProgramMapCount(d.ProgramMaps[0]), 0);
    // The EMM PID is still in the CAT; the user's entry always stays.
    EXPECT_EQ(d.maps(), "0:0200>0200:28/4A02 0:0300>0300:33");
    EXPECT_EQ(d.PidLists[Tables::kOut], QStringList({"Input=1;0200->0200", "Input=1;0300->0300"}));
    EXPECT_TRUE(d.t.ProgramsOfInput(0, Tables::kOut).empty());
}

TEST(ProgramTransfer, AListLineRemovesEveryEntryItNames) {
    Tables d;
    d.t.AddPidMapping(1, 0, true, PidKindUser, {}, 0x0021, 0x0100);
    d.t.AddPidMapping(1, 0, true, PidKindPmt, {}, 0x0021, 0x0100);
    d.t.AddPidMapping(0, 0, true, PidKindUser, {}, 0x0021, 0x0100);
    d.t.AddPidMapping(1, 0, true, PidKindUser, {}, 0x0022, 0x0100);
    EXPECT_EQ(d.PidLists[Tables::kOut].value(0), "Input=2;0100->0021");
    EXPECT_TRUE(d.t.RemovePidLine(Tables::kOut, "Input=2;0100->0021"));
    EXPECT_EQ(d.maps(), "0:0100>0021:33 1:0100>0022:33");
    EXPECT_FALSE(d.t.RemovePidLine(Tables::kOut, "Input=x;0100"));
}

TEST(ProgramTransfer, RoleLabelsOfInputPids) {
    Input in;
    Tables d;
    d.fill(0, in);
    const struct {
        uint16_t pid;
        QString unknown, label;
    } cases[] = {
        {0x0012, "Unknow", "0012:Unknow"},
        {0x0012, QString::fromUtf8("未知"), QString::fromUtf8("0012:未知")},
        {0x0000, "Unknow", "0000:PAT"},
        {0x0010, "Unknow", "0010:NIT"},
        {0x0100, "Unknow", "0100:_Pmt_pid"},
        {0x0200, "Unknow", "0200:_Emm_pid"},
        {0x0101, "Unknow", "0101:_Pcr_pid_" + psi::StreamTypeName(0x02)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(d.t.PidRoleText(c.pid, 0, c.unknown), c.label);
}

// Every output PID 0020-1FFE but `free` is taken by another input's entries.
static void takeEveryPid(Tables& d, int free) {
    for (int pid = 0x20; pid <= 0x1FFE; ++pid)
        if (pid >= 0x20 + free)
            d.t.AddPidMapping(1, 0, false, PidKindUser, {}, uint16_t(pid), uint16_t(pid));
}

TEST(ProgramTransfer, AllocationEndsAfterOneCycleWhenNoPidIsFreeAndChangesNothing) {
    // None free: the PMT PID fails. One free: the PMT PID takes it and the
    // PCR fails, so what the program took so far is given back.
    for (int free : {0, 1}) {
        SCOPED_TRACE(free);
        Input in;
        Tables d;
        d.fill(0, in);
        takeEveryPid(d, free);
        const TPIDS before = d.PidMaps[0];
        EXPECT_EQ(d.add(0), TTransferResult::NoOutputPid);
        EXPECT_EQ(d.PidMaps[0].size(), before.size());
        EXPECT_TRUE(d.PidLists[Tables::kOut].isEmpty());
        EXPECT_TRUE(d.PatLists[Tables::kOut].empty());
        EXPECT_TRUE(d.PmtLists[Tables::kOut].empty());
        EXPECT_TRUE(d.SdtActual[Tables::kOut].empty());
        EXPECT_EQ(ProgramMapCount(d.ProgramMaps[0]), 0);
        EXPECT_EQ(d.t.PassCaSystem(in.cats[0], 0, Tables::kOut), free ? TTransferResult::Added
                                                                       : TTransferResult::NoOutputPid);
    }
}

TEST(ProgramTransfer, AllocationEndsAfterOneCycleWhenNoProgramNumberIsFree) {
    Input in;
    Tables d;
    d.fill(0, in);
    // Programs 0001-FFFF already on the output.
    std::vector<std::pair<uint16_t, uint16_t>> entries;
    TPatInfo* all = nullptr;
    for (int n = 0xFFFF; n >= 1; --n) {
        auto* e = new TPatInfo{};
        PsiSet16(e->program_number, uint16_t(n));
        PsiSet16(e->pid, 0x10);
        e->next = all;
        all = e;
    }
    d.PatLists[Tables::kOut] = {all};
    EXPECT_EQ(d.t.AllocateProgramNumber(1, Tables::kOut), std::nullopt);
    EXPECT_EQ(d.add(0), TTransferResult::NoProgramNumber);
    EXPECT_TRUE(d.PidMaps[0].empty());
    EXPECT_EQ(ProgramMapCount(d.ProgramMaps[0]), 0);
    EXPECT_TRUE(d.PmtLists[Tables::kOut].empty());
    FreePatList(all);
    d.PatLists[Tables::kOut].clear();
}

TEST(ProgramTransfer, AProgramNumberIsTakenByAPatEntryAPmtOrAnActualService) {
    // The output carries program 5 in its PAT (beside the network entry),
    // a PMT of program 7, an SDT-actual service 9 and an SDT-other service 11.
    ParsedInput out;
    out.addPat(patList({{0, 0x10}, {5, 0x100}}), 1);
    out.addPmt(pmt(7, 0x101, nullptr, stream(0x02, 0x101)), 0x100);
    out.addSdt(sdt(1, 1, service(9, 0, 1, 4, 0, nullptr)));
    out.addSdt(sdt(2, 1, service(11, 0, 1, 4, 0, nullptr)));
    Tables d;
    d.PatLists[Tables::kOut] = out.pats;
    d.PmtLists[Tables::kOut] = out.pmts;
    d.SdtActual[Tables::kOut] = {out.sdts[0]};
    d.SdtOther[Tables::kOut] = {out.sdts[1]};
    struct Case {
        uint16_t number;
        bool taken;
        uint16_t allocated; // for an input program of that number
    };
    const Case cases[] = {
        {0, true, 1}, {5, true, 6}, {7, true, 8}, {9, true, 10}, {11, false, 11}, {6, false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(d.t.IsProgramNumberTaken(Tables::kOut, c.number), c.taken);
        if (c.number != 0)
            EXPECT_EQ(d.t.AllocateProgramNumber(c.number, Tables::kOut), c.allocated);
    }
    // Another channel's numbers are its own.
    EXPECT_FALSE(d.t.IsProgramNumberTaken(0, 5));
    d.AutoSort = true;
    EXPECT_EQ(d.t.AllocateProgramNumber(9, Tables::kOut), 1);
    d.PatLists[Tables::kOut].clear();
    d.PmtLists[Tables::kOut].clear();
    d.SdtActual[Tables::kOut].clear();
    d.SdtOther[Tables::kOut].clear();
}

TEST(ProgramTransfer, TheHundredAndFirstProgramIsRefused) {
    Input in;
    // Services without a name: a hundred of them still fit the SDT's section.
    FreeDescriptorList(in.sdts[0]->services->descriptors);
    Tables d;
    d.AutoSort = true;
    d.fill(0, in);
    for (int i = 0; i < ProgramMapEntries; ++i)
        ASSERT_EQ(d.add(0), TTransferResult::Added) << i;
    EXPECT_EQ(ProgramMapCount(d.ProgramMaps[0]), 100);
    EXPECT_EQ(ProgramMapEntry(d.ProgramMaps[0], 99).OutputNumber, 100);
    const QString pat = d.pat();
    EXPECT_EQ(d.add(0), TTransferResult::ProgramMapFull);
    EXPECT_EQ(ProgramMapCount(d.ProgramMaps[0]), 100);
    EXPECT_EQ(d.pat(), pat);
    EXPECT_EQ(d.PmtLists[Tables::kOut].size(), 100);
}

TEST(ProgramTransfer, AddByNumberNeedsThePatEntryAndThePmt) {
    Input in;
    Tables d;
    d.fill(0, in);
    EXPECT_EQ(d.addByNumber("CAT", 1, 0), TTransferResult::NoTable);
    EXPECT_EQ(d.addByNumber("SDT_ACTUAL", 7, 0), TTransferResult::PatMissing);
    d.PmtLists[0].clear();
    EXPECT_EQ(d.addByNumber("pmt", 1, 0), TTransferResult::PmtMissing);
    EXPECT_TRUE(d.PidMaps[0].empty());
}

// An add goes in whatever size the output's SDT or CAT then has: at 1024
// bytes the table builds and decodes; one byte more and the library builds
// nothing (the upload leaves that table out and names it).
TEST(ProgramTransfer, AnAddGoesInWhateverTheSizeOfTheOutputsTable) {
    struct Case {
        const char* table;
        int size;
    };
    for (const Case c : {Case{"SDT", 1024}, Case{"SDT", 1025}, Case{"CAT", 1024}, Case{"CAT", 1025}}) {
        SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.size));
        const bool sdtCase = std::string(c.table) == "SDT";
        // Input 0: program 1 ("News", a service of 14 bytes), three CA
        // systems of 257 bytes.
        ParsedInput first;
        first.addPat(patList({{0, 0x10}, {1, 0x100}}), 1);
        first.addPmt(pmt(1, 0x101, nullptr, stream(0x02, 0x101)), 0x100);
        first.addSdt(sdt(1, 1, service(1, 0, 1, 4, 0, descriptors({{0x48, {1, 0, 4, 'N', 'e', 'w', 's'}}}))));
        TCatInfo* cas = nullptr;
        for (int i = 2; i >= 0; --i) {
            TCatInfo* one = catList({{uint16_t(0x4A00 + i), uint16_t(0x200 + i)}}, Bytes(251, 0xAA));
            one->next = cas;
            cas = one;
        }
        first.addCat(cas);
        // Input 1: program 2, whose service or CA system brings the output's
        // table to the case's size (SDT: 15 + 14 + 5 + descriptors; CAT:
        // 12 + 3 x 257 + 6 + private data).
        ParsedInput second;
        second.addPat(patList({{0, 0x10}, {2, 0x300}}), 2);
        second.addPmt(pmt(2, 0x301, nullptr, stream(0x02, 0x301)), 0x300);
        second.addSdt(sdt(2, 1, service(2, 0, 1, 4, 0, descriptorsOfBytes(sdtCase ? c.size - 34 : 10))));
        second.addCat(catList({{0x4B00, 0x210}}, Bytes(sdtCase ? 1 : std::size_t(c.size - 12 - 771 - 6), 0xBB)));
        Tables d;
        d.fill(0, first);
        d.fill(1, second);
        ASSERT_EQ(d.add(0), TTransferResult::Added);
        if (!sdtCase)
            for (const TCatInfo* ca = first.cats[0]; ca; ca = ca->next)
                ASSERT_EQ(d.t.PassCaSystem(ca, 0, Tables::kOut), TTransferResult::Added);
        const QString pat = d.pat();
        const TTransferResult result = sdtCase ? d.add(1, 2) : d.t.PassCaSystem(second.cats[0], 1, Tables::kOut);
        ASSERT_EQ(result, TTransferResult::Added);
        const uint8_t* out = nullptr;
        const int count = sdtCase ? CreateSDT(&out, d.SdtActual[Tables::kOut][0], nullptr, 1)
                                  : CreateCAT(&out, d.CatLists[Tables::kOut][0], 0, 1);
        if (c.size <= 1024) {
            const Bytes section = sectionFromPackets(out, count, sdtCase ? kSdtPid : kCatPid);
            EXPECT_EQ(int(section.size()), c.size);
            EXPECT_TRUE(sdtCase ? bool(DecodeSdt({section})) : bool(DecodeCat({section})));
            continue;
        }
        EXPECT_LE(count, 0);
        EXPECT_EQ(LastSectionSize(), c.size);
        EXPECT_EQ(d.pat() != pat, sdtCase);
        EXPECT_EQ(ProgramMapCount(d.ProgramMaps[0]), sdtCase ? 2 : 1);
    }
}
