// The programs of the IP-output multiplexer's 128 outputs as a model without
// a window: numbers and PIDs chosen once per input program and input PID,
// the PID maps and lists, the copies of PAT, PMT, SDT and CAT, removal and
// pruning, over inputs parsed from the committed program-read stream.
#include "FakeQamOne.h"

#include "devmgr/devices/InputMuxFrame.h"
#include "devmgr/devices/OutputPrograms.h"
#include "devmgr/psi/PsiRecordEdits.h"
#include "devmgr/psi/RecordLists.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct Inputs {
    std::array<PPAT_INFOS, 8> pats;
    std::array<PPMT_INFOS, 8> pmts;
    std::array<PSDT_INFOS, 8> sdts;
    std::array<PCAT_INFOS, 8> cats;
    TOutputPrograms model{{&pats, &pmts, &sdts, &cats}};

    ~Inputs() {
        for (int i = 0; i < 8; ++i) {
            psi::FreeRecords(pats[i]);
            psi::FreeRecords(pmts[i]);
            psi::FreeRecords(sdts[i]);
            psi::FreeRecords(cats[i]);
        }
    }
    // The stream's PAT, PMTs, SDT and CAT as input i's tables.
    void load(int i, bool withSdt = true, bool withCat = true) {
        const auto sections = devmgrtest::ProgramReadSections();
        const auto take = [&](int pid) {
            for (const QByteArray& s : sections.at(pid)) {
                TParsedSection p = ParseInputSection(s);
                if (p.pat)
                    pats[i].push_back(p.pat);
                if (p.pmt)
                    pmts[i].push_back(p.pmt);
                if (p.sdt && withSdt)
                    sdts[i].push_back(p.sdt);
                else if (p.sdt)
                    FreeSdt(p.sdt);
                if (p.cat && withCat)
                    cats[i].push_back(p.cat);
                else if (p.cat)
                    FreeCatList(p.cat);
            }
        };
        for (int pid : {0x0000, 0x1000, 0x1001, 0x0011, 0x0001})
            take(pid);
    }
    TPmtInfo* inputPmt(int i, int number) {
        for (TPmtInfo* p : pmts[i])
            if (PsiGet16(p->program_number) == number)
                return p;
        return nullptr;
    }
    int place(int i, int o, int number) {
        int n = -1;
        EXPECT_EQ(model.BuildOutputTables(i, o, number, n), TPlaceResult::Added);
        return n;
    }
    // "input:inPid->outPid/kind" of the output's map.
    QStringList map(int o) const {
        QStringList out;
        for (const TPID& e : model.OutPidMap[o])
            out << QStringLiteral("%1:%2->%3/%4")
                       .arg(e.InputChannel)
                       .arg(hd::ToHex((e.InputPid[0] << 8) | e.InputPid[1], 4))
                       .arg(hd::ToHex((e.OutputPid[0] << 8) | e.OutputPid[1], 4))
                       .arg(e.Kind);
        return out;
    }
    int pmtPid(int o, int number) const {
        for (const TPatInfo* head : model.OutPatLists[o])
            for (const TPatInfo* p = head; p; p = p->next)
                if (PsiGet16(p->program_number) == number)
                    return PsiGet16(p->pid) & 0x1FFF;
        return -1;
    }
    const TPmtInfo* outPmt(int o, int number) const {
        for (const TPmtInfo* p : model.OutPmts[o])
            if (PsiGet16(p->program_number) == number)
                return p;
        return nullptr;
    }
    static QStringList streams(const TPmtInfo* pmt) {
        QStringList out{hd::ToHex(PsiGet16(pmt->pcr_pid) & 0x1FFF, 4)};
        for (const TStreamInfo* s = pmt->streams; s; s = s->next)
            out << hd::ToHex(PsiGet16(s->elementary_pid) & 0x1FFF, 4);
        return out;
    }
};

} // namespace

TEST(OutputPrograms, AProgramLooksTheSameOnEveryOutput) {
    Inputs in;
    in.load(0);
    const int n = in.place(0, 0, 2);
    EXPECT_EQ(n, 2);
    // PMT 1001, PCR and stream 0101 keep their PIDs when free.
    EXPECT_EQ(in.map(0), (QStringList{"0:1001->1001/1", "0:0101->0101/0", "0:0101->0101/2"}));
    EXPECT_EQ(in.model.OutPidTexts[0],
              (QStringList{"Input=1;1001->1001", "Input=1;0101->0101", "Input=1;0101->0101"}));
    EXPECT_EQ(in.place(0, 5, 2), 2);
    EXPECT_EQ(in.pmtPid(5, 2), in.pmtPid(0, 2));
    EXPECT_EQ(Inputs::streams(in.outPmt(5, 2)), Inputs::streams(in.outPmt(0, 2)));
    // The output's PAT starts with the network entry, its SDT carries the
    // service under its output number; transport_stream_id = output + 1.
    EXPECT_EQ(PsiGet16(in.model.OutPatLists[5][0]->program_number), 0);
    EXPECT_EQ(PsiGet16(in.model.OutPatLists[5][0]->pid), 0x0010);
    EXPECT_EQ(in.model.OutTsIds[5], std::vector<uint32_t>{6});
    EXPECT_EQ(PsiGet16(in.model.OutSdts[5][0]->transport_stream_id), 6);
    EXPECT_TRUE(in.model.ServiceNameOf(2).startsWith("Hubdesk Programme Two"));
    EXPECT_EQ(in.model.ServiceNameOf(77), "NoName");
    EXPECT_EQ(in.model.OutputServiceName(3, 2), "");
    EXPECT_EQ(in.model.InputProgramNumberAt(0, 1), 2);
    EXPECT_EQ(in.model.InputProgramNumberAt(0, 2), 0);
}

TEST(OutputPrograms, NumbersAreUniqueAcrossTheDevice) {
    struct Row {
        const char* what;
        bool autoSort;
        std::vector<std::tuple<int, int, int>> placed; // input, output, input number
        std::vector<int> numbers;
    };
    const Row rows[] = {
        {"as the input", false, {{0, 0, 2}, {0, 1, 1}}, {2, 1}},
        {"two inputs with the same number", false, {{0, 0, 2}, {1, 1, 2}, {1, 2, 2}, {0, 3, 2}}, {2, 3, 3, 2}},
        {"counted from 1", true, {{0, 0, 2}, {0, 1, 1}, {0, 2, 2}, {1, 3, 2}}, {1, 2, 1, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Inputs in;
        in.load(0);
        in.load(1);
        in.model.AutoSort = row.autoSort;
        std::vector<int> numbers;
        for (const auto& [i, o, a] : row.placed)
            numbers.push_back(in.place(i, o, a));
        EXPECT_EQ(numbers, row.numbers);
    }
}

TEST(OutputPrograms, PidsAreMovedOnlyWhenTaken) {
    Inputs in;
    in.load(0);
    in.load(1);
    // Input 2's program 2 meets input 1's PIDs: each moves to the next free.
    in.place(0, 0, 2);
    in.place(1, 1, 2);
    EXPECT_EQ(Inputs::streams(in.outPmt(1, 3)), (QStringList{"0102", "0102"}));
    EXPECT_EQ(in.pmtPid(1, 3), 0x1002);

    // PCR 1FFF stays 1FFF; an input PID 0010 goes to the first free PID
    // from 0020; past 1FFE the search goes on at 0020.
    Inputs edge;
    edge.load(0);
    TPmtInfo* pmt = edge.inputPmt(0, 1);
    PsiSet16(pmt->pcr_pid, 0xFFFF);
    PsiSet16(pmt->streams->elementary_pid, 0xE010);
    edge.model.AddOutputPidMapping(7, 9, false, PidKindUser, QString(), 0x1FFE, 0x0200);
    edge.model.AddOutputPidMapping(7, 9, false, PidKindUser, QString(), 0x0020, 0x0201);
    PsiSet16(edge.pats[0][0]->next->pid, 0x1FFE);
    edge.place(0, 0, 1);
    EXPECT_EQ(edge.pmtPid(0, 1), 0x0021);
    EXPECT_EQ(Inputs::streams(edge.outPmt(0, 1)), (QStringList{"1FFF", "0022"}));
    EXPECT_TRUE(edge.map(0).contains("0:1FFF->1FFF/0"));
}

TEST(OutputPrograms, FullRangesRefuseWithNothingChanged) {
    Inputs in;
    in.load(0);
    for (int pid = 0x0020; pid <= 0x1FFE; ++pid)
        in.model.AddOutputPidMapping(3, 100, false, PidKindUser, QString(), pid, pid);
    int n = -1;
    EXPECT_EQ(in.model.BuildOutputTables(0, 0, 1, n), TPlaceResult::NoRoom);
    EXPECT_EQ(in.model.ProgramCount(0), 0);
    EXPECT_TRUE(in.model.OutPidMap[0].empty());
    EXPECT_TRUE(in.model.OutPmts[0].empty());
    EXPECT_TRUE(in.model.OutPatLists[0].empty());
    // Missing tables: PAT first.
    EXPECT_EQ(in.model.BuildOutputTables(0, 0, 9, n), TPlaceResult::PatMissing);
    Inputs noPmt;
    noPmt.load(0);
    psi::FreeRecords(noPmt.pmts[0]);
    EXPECT_EQ(noPmt.model.BuildOutputTables(0, 0, 1, n), TPlaceResult::PmtMissing);
    EXPECT_EQ(noPmt.model.ProgramCount(0), 0);
}

TEST(OutputPrograms, ScrambledProgramsBringTheirCaEntriesOnce) {
    Inputs in;
    in.load(0);
    in.load(1);
    // Program 1 carries an ECM (0065); the input's CAT an EMM (0064).
    in.place(0, 0, 2);
    in.place(0, 0, 1);
    EXPECT_TRUE(in.map(0).contains("0:0065->0065/29"));
    EXPECT_TRUE(in.map(0).contains("0:0064->0064/28"));
    ASSERT_EQ(in.model.OutCatLists[0].size(), 1u);
    // Output 1 carries a program of input 2: the CAT of input 1 is not its.
    in.place(1, 1, 2);
    EXPECT_TRUE(in.model.OutCatLists[1].empty());
    // Input 1's scrambled program on output 2: the EMM entry of output 0,
    // once; mapped there, it is not spread again.
    in.place(0, 2, 1);
    int entries = 0;
    for (const TCatInfo* c = in.model.OutCatLists[2][0]; c; c = c->next)
        ++entries;
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(in.map(2).filter("/28").size(), 1);
    int onOutput1 = 0;
    for (const TCatInfo* head : in.model.OutCatLists[1])
        for (const TCatInfo* c = head; c; c = c->next)
            ++onOutput1;
    EXPECT_LE(onOutput1, 1);
}

TEST(OutputPrograms, RemovingTheLastProgramEmptiesPatSdtAndCatAndKeepsTheNit) {
    Inputs in;
    in.load(0, /*withSdt=*/false);
    in.place(0, 0, 1);
    EXPECT_EQ(in.model.OutputServiceName(0, 1), "None");
    TNitInfo header{};
    PsiSet16(header.network_id, 0x3001);
    in.model.OutNits[0].push_back(CopyNit(&header, true));
    EXPECT_EQ(in.model.RemoveProgramFromOutput(0, 1), 0);
    EXPECT_EQ(in.model.ProgramCount(0), 0);
    EXPECT_EQ(in.model.OutPatLists[0][0], nullptr);
    EXPECT_EQ(in.model.OutSdts[0][0], nullptr);
    EXPECT_TRUE(in.model.OutCatLists[0].empty());
    EXPECT_TRUE(in.model.OutPmts[0].empty());
    EXPECT_TRUE(in.model.OutPidMap[0].empty());
    EXPECT_TRUE(in.model.OutPidTexts[0].empty());
    ASSERT_EQ(in.model.OutNits[0].size(), 1u);
    // The next program's SDT takes the NIT's network id.
    in.place(0, 0, 2);
    EXPECT_EQ(PsiGet16(in.model.OutSdts[0][0]->original_network_id), 0x3001);
    // Clearing and moving: the tables and the list go with the output.
    in.model.MoveOutputTables(0, 7);
    EXPECT_EQ(in.model.ProgramCount(0), 0);
    EXPECT_EQ(in.model.ProgramCount(7), 1);
    EXPECT_EQ(in.model.OutPidTexts[7].size(), 3);
    EXPECT_TRUE(in.model.OutPidTexts[0].empty());
    EXPECT_EQ(in.model.OutPidMap[7][0].OutputOrdinal, 7);
    in.model.RemoveInputFromOutput(0, 7);
    EXPECT_EQ(in.model.ProgramCount(7), 0);
    in.place(0, 7, 2);
    in.model.ClearOutputTables(7);
    EXPECT_TRUE(in.model.OutPmts[7].empty());
    // The transport_stream_id moved with the tables and stays.
    EXPECT_EQ(in.model.OutTsIds[7], std::vector<uint32_t>{1});
}

// ---- what the output table editor writes ----

TEST(OutputTableEdits, NumbersAndPidsAreRenamedWhereverTheDeviceCarriesThem) {
    Inputs in;
    in.load(0);
    in.load(1);
    in.place(0, 0, 2);
    in.place(0, 1, 2);
    EXPECT_EQ(in.place(1, 2, 2), 3);
    EXPECT_TRUE(in.model.IsProgramNumberUsed(2));
    EXPECT_TRUE(in.model.IsProgramNumberUsed(3));
    EXPECT_FALSE(in.model.IsProgramNumberUsed(12));

    EXPECT_EQ(in.model.RenameProgramNumber(2, 12), (std::vector<int>{0, 1}));
    for (int o : {0, 1}) {
        ASSERT_NE(in.outPmt(o, 12), nullptr);
        EXPECT_EQ(in.pmtPid(o, 12), 0x1001);
        EXPECT_EQ(PsiGet16(in.model.OutSdts[o][0]->services->service_id), 12);
        EXPECT_EQ(in.model.OutputProgramNumberAt(o, 0), 12);
    }
    EXPECT_EQ(in.model.OutputProgramNumberAt(2, 0), 3);

    // Output 1 also sends 0300 beside the 0101 it shares with output 0, and
    // has an entry on the null PID.
    in.model.OutCatLists[1].push_back(NewCatInfo(0x0B00, 0x0300, 0, nullptr));
    in.model.OutCatLists[1].back()->next = NewCatInfo(0x0B01, 0x1FFF, 0, nullptr);
    struct Case {
        int output, from, to;
        bool taken;
    };
    const Case cases[] = {
        {0, 0x0101, 0x0102, true},  // another input's output PID on output 2
        {0, 0x0101, 0x0010, true},  // the output's own NIT PID in its PAT
        {0, 0x0101, 0x0300, true},  // free on output 0, taken on output 1 that the rename reaches
        {2, 0x0102, 0x0300, false}, // used only by an output the rename does not reach
        {0, 0x0101, 0x0200, false},
        {0, 0x1FFF, 0x0300, false}, // the null PID is renamed nowhere: only the edited output counts
        {0, 0x1FFF, 0x0010, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(in.model.IsPidRenameTaken(c.output, c.from, c.to), c.taken) << c.output << " " << c.to;

    EXPECT_EQ(in.model.RenamePid(0x0101, 0x0200), (std::vector<int>{0, 1}));
    for (int o : {0, 1}) {
        EXPECT_EQ(Inputs::streams(in.outPmt(o, 12)), (QStringList{"0200", "0200"}));
        EXPECT_EQ(in.map(o), (QStringList{"0:1001->1001/1", "0:0101->0200/0", "0:0101->0200/2"}));
        EXPECT_EQ(in.model.OutPidTexts[o][1], "Input=1;0101->0200");
    }
    EXPECT_EQ(Inputs::streams(in.outPmt(2, 3)), (QStringList{"0102", "0102"}));
    // The null PID is never replaced.
    EXPECT_TRUE(in.model.RenamePid(0x1FFF, 0x0400).empty());
}

TEST(OutputTableEdits, CopiesReachOnlyTheOutputsThatCarryTheSameRecord) {
    Inputs in;
    in.load(0);
    for (int o : {0, 1, 2})
        in.place(0, o, 1);
    in.place(0, 3, 2);
    // A private descriptor on one output's PMT 1 reaches the other two.
    TPmtInfo* edited = in.model.OutPmts[0][0];
    psi::AppendProgramPrivateDescriptor(edited);
    EXPECT_EQ(in.model.CopyPmtToOtherOutputs(0, edited), (std::vector<int>{1, 2}));
    for (int o : {1, 2}) {
        const TDescriptorInfo* d = in.outPmt(o, 1)->descriptors;
        while (d && d->next)
            d = d->next;
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->descriptor_tag, 0xFE);
    }
    EXPECT_EQ(in.outPmt(3, 2)->descriptors, nullptr);

    // CA data: entries of the same CA system and EMM PID only; the others'
    // own entries stay.
    in.model.OutCatLists[2].push_back(NewCatInfo(0x0B00, 0x0066, 1, reinterpret_cast<const uint8_t*>("\x11")));
    TCatInfo* entry = in.model.OutCatLists[0][0];
    entry->private_length = 1;
    entry->private_data[0] = 0xAB;
    EXPECT_EQ(in.model.CopyCaDataToOtherOutputs(0, entry), (std::vector<int>{1, 2}));
    EXPECT_EQ(in.model.OutCatLists[1][0]->private_data[0], 0xAB);
    EXPECT_EQ(in.model.OutCatLists[2].size(), 2u);
    EXPECT_EQ(in.model.OutCatLists[2][1]->private_data[0], 0x11);

    // Ids: a new NIT takes the SDT's network; one TS id for the whole output.
    const TNitInfo* nit = in.model.ReplaceOutputNit(0, nullptr);
    EXPECT_EQ(PsiGet16(nit->network_id), PsiGet16(in.model.OutSdts[0][0]->original_network_id));
    EXPECT_EQ(PsiGet16(in.model.ReplaceOutputNit(9, nullptr)->network_id), 10);
    in.model.SetOutputTsIds(0, 0x0042, 0x0077);
    EXPECT_EQ(in.model.OutTsIds[0], std::vector<uint32_t>{0x42});
    EXPECT_EQ(PsiGet16(in.model.OutSdts[0][0]->transport_stream_id), 0x42);
    EXPECT_EQ(PsiGet16(in.model.OutNits[0][0]->network_id), 0x77);
    in.model.SetNetworkId(0, in.model.OutNits[0][0], 0x0033);
    EXPECT_EQ(PsiGet16(in.model.OutSdts[0][0]->original_network_id), 0x33);

    // Custom pass-through: a mapped input PID keeps its output PID; a taken
    // output PID is refused.
    int out = 0x0700;
    EXPECT_TRUE(in.model.AddCustomPid(0, 0, 0x1000, out));
    EXPECT_EQ(out, 0x1000);
    out = 0x1000;
    EXPECT_FALSE(in.model.AddCustomPid(0, 5, 0x0700, out));
    out = 0x0700;
    EXPECT_TRUE(in.model.AddCustomPid(0, 5, 0x0700, out));
    EXPECT_EQ(in.map(0).last(), "5:0700->0700/33");
}
