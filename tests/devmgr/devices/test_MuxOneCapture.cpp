// The single-channel multiplexer's channel captures read into its editor:
// committed captures of an input and of the output (tables made by ffmpeg
// and libdvbpsi, the device's own sections beside them) served by a fake
// multiplexer, the captures that parse only in part, the device's own
// sections restoring the output, and two programs of an input taken into
// the output by the user and saved as the settings image.
#include "DeviceRemoval.h"
#include "MuxOneDevice.h"

#include "common/Crc32Mpeg2.h"
#include "common/UploadPlan.h"
#include "tests/sectora/PsiFixtures.h"
#include "devmgr/core/PidDialog.h"
#include "devmgr/devices/MuxOneCapture.h"
#include "devmgr/tseditors/TSTreeIndex.h"
#include "tests/devmgr/tseditors/EditorFixture.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "platform/Modal.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/DvbPsiDecoder.h"

#include <QPointer>

#include <functional>
#include <map>
#include <set>
#include <optional>
#include <tuple>

namespace muxonecapturetest {

using namespace muxonelinktest;

uint32_t crcOf(const QByteArray& b) {
    return hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(b.constData()), std::size_t(b.size()));
}

// A long-form section with its CRC: table_id, extension, version 0, the
// section numbers, the body.
QByteArray section(int tableId, int extension, int number, int last, const QByteArray& body) {
    const int length = int(body.size()) + 9;
    QByteArray s;
    for (int b : {tableId, 0xB0 | length >> 8, length & 0xFF, extension >> 8, extension & 0xFF, 0xC1, number, last})
        s += char(b);
    s += body;
    const uint32_t crc = crcOf(s);
    for (int k = 3; k >= 0; --k)
        s += char(crc >> (8 * k));
    return s;
}

// An SDT actual section of TS id 1 (network 0x3001) with these services,
// each a service_descriptor with its name.
QByteArray sdtSection(int number, int last, const std::vector<std::pair<int, QByteArray>>& services) {
    QByteArray body = hexBytes("30 01 FF");
    for (const auto& [id, name] : services) {
        QByteArray d = hexBytes("48");
        d += char(3 + name.size());
        d += hexBytes("01 00");
        d += char(name.size());
        d += name;
        body += char(id >> 8);
        body += char(id);
        body += char(0xFC);
        body += char(0x80 | (d.size() >> 8));
        body += char(d.size());
        body += d;
    }
    return section(0x42, 1, number, last, body);
}

// Packets of a section on a PID: the first starts it (pointer_field 0),
// the last is filled with FF. The device's own PID keeps its counter 0.
QByteArray packets(const QByteArray& s, int pid) {
    QByteArray out;
    QByteArray payload = QByteArray(1, '\0') + s;
    for (int k = 0; !payload.isEmpty(); ++k) {
        out += char(0x47);
        out += char((k == 0 ? 0x40 : 0) | pid >> 8);
        out += char(pid);
        out += char(0x10 | (pid == 0x1FFF ? 0 : k & 0x0F));
        out += payload.left(184).leftJustified(184, char(0xFF));
        payload.remove(0, 184);
    }
    return out;
}

// The device's own sections of an image, each in one packet on PID 0x1FFF.
QList<QByteArray> ownSections(const QByteArray& image) {
    QList<QByteArray> own;
    for (qsizetype at = 0; at + 188 <= image.size(); at += 188)
        if (image.mid(at, 3) == hexBytes("47 5F FF")) {
            const QByteArray p = image.mid(at + 5, 183);
            own << p.left(((uint8_t(p[1]) & 0x0F) << 8 | uint8_t(p[2])) + 3);
        }
    return own;
}

const QByteArray kStuffing = hexBytes("47 1F FF 10").leftJustified(188, char(0xFF));

// The device's settings section: flags, rate, the data.
QByteArray settingsSection(int flags, int rate, const QByteArray& data) {
    return section(0x00, flags << 8 | rate, 0, 0, data);
}

class MuxOneCaptureTest : public MuxOneLinkTest {
protected:
    TTSForm* editor() const { return window->TsClass->Editor(); }
    plat::TTreeNode* table(int channel, const char* key) const {
        return editor()->ChildByText(editor()->ChannelNode(channel), editor()->Text(key));
    }
    std::vector<std::tuple<int, int, int>> programMap() const {
        std::vector<std::tuple<int, int, int>> out;
        const TProgramMap& map = editor()->ProgramMaps[0];
        for (int i = 0; i < ProgramMapCount(map); ++i) {
            const TProgramMapEntry e = ProgramMapEntry(map, i);
            out.emplace_back(e.InputChannel, e.InputNumber, e.OutputNumber);
        }
        return out;
    }
    // The remap entries as "channel:in->out kind name".
    QStringList remaps() const {
        QStringList out;
        for (const TPID& e : editor()->PidMaps[0])
            out << QString("%1:%2->%3 %4 %5")
                       .arg(e.InputChannel)
                       .arg(PsiGet16(e.InputPid), 4, 16, QChar('0'))
                       .arg(PsiGet16(e.OutputPid), 4, 16, QChar('0'))
                       .arg(e.Kind)
                       .arg(e.Name)
                       .trimmed();
        return out;
    }
    void click(plat::TTreeNode* node) const {
        plat::TTreeView* tree = editor()->TSTreeView;
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, fixtures::NodePoint(tree, node));
        plat::processMessages();
        ASSERT_EQ(tree->Selected(), node);
    }
    // The popup's item on the node: an "Add to" item by its text without
    // "&", another by its name; triggered.
    void popupItem(plat::TTreeNode* node, const QString& item) const {
        TTSForm* e = editor();
        e->PopupMenu1Popup(fixtures::NodePoint(e->TSTreeView, node));
        for (QAction* a : e->PopupMenu1->actions())
            if (a->objectName() == item || QString(a->text()).remove('&') == item) {
                ASSERT_TRUE(a->isEnabled()) << item.toStdString();
                a->trigger();
                return;
            }
        ADD_FAILURE() << "no item " << item.toStdString() << " on " << node->Text().toStdString();
    }
    // The first `count` programs of input 1 taken into the output from the
    // tree's popup, the window opened and settled first.
    void takeIntoOutput(int count) {
        load();
        show();
        ASSERT_TRUE(settle());
        for (int k = 0; k < count; ++k) {
            click(table(0, "PMT")->Item(k));
            popupItem(table(0, "PMT")->Item(k), "Add to 1 Out");
        }
        ASSERT_EQ(programMap().size(), std::size_t(count));
    }
    // The user reads the channel again: its node, "Read", and Yes to an
    // input's question (the output's read asks none).
    void readAgain(plat::TTreeNode* channelNode) {
        click(channelNode);
        ScriptedDialogs dialogs;
        if (channelNode != editor()->OutputRoot())
            dialogs.answer(plat::MsgResult::Yes);
        editor()->ReadButton->Click();
        ASSERT_TRUE(settle());
    }
};

TEST_F(MuxOneCaptureTest, TheCommittedCapturesFillTheEditorAndRestoreTheOutput) {
    segments[0] = inSegments(committed("mux_one_input.ts"));
    segments[0x30] = inSegments(committed("mux_one_output.ts"));
    load();
    show();
    ASSERT_TRUE(settle());
    TTSForm* e = editor();

    // Input 1: a PAT with the network entry, the CAT, both PMTs of the one
    // run, the three-packet SDT as one record with both names, the NIT.
    ASSERT_EQ(e->PatLists[0].size(), 1u);
    std::vector<std::pair<int, int>> pat;
    for (const TPatInfo* p = e->PatLists[0][0]; p; p = p->next)
        pat.emplace_back(PsiGet16(p->program_number), PsiGet16(p->pid));
    EXPECT_EQ(pat, (std::vector<std::pair<int, int>>{{0, 0x10}, {1, 0x1000}, {2, 0x1001}}));
    EXPECT_EQ(e->PatTsIds[0], std::vector<uint32_t>{1});
    ASSERT_EQ(e->PmtLists[0].size(), 2u);
    EXPECT_EQ(PsiGet16(e->PmtLists[0][0]->program_number), 1);
    EXPECT_EQ(PsiGet16(e->PmtLists[0][1]->program_number), 2);
    ASSERT_EQ(e->CatLists[0].size(), 1u);
    EXPECT_EQ(PsiGet16(e->CatLists[0][0]->ca_system_id), 0x0B00);
    ASSERT_EQ(e->NitActual[0].size(), 1u);
    EXPECT_EQ(PsiGet16(e->NitActual[0][0]->network_id), 0x3001);
    ASSERT_EQ(e->SdtActual[0].size(), 1u);
    EXPECT_TRUE(e->ServiceNameOf(0, "1").startsWith("Hubdesk Programme One - a service name long enough"));
    EXPECT_TRUE(e->ServiceNameOf(0, "2").startsWith("Hubdesk Programme Two"));
    // The tree shows them, and the channel as one with a PAT.
    EXPECT_EQ(table(0, "PMT")->Count(), 2);
    EXPECT_EQ(table(0, "SDT_ACTUAL")->Item(0)->Count(), 2);
    EXPECT_NE(table(0, "CAT"), nullptr);
    EXPECT_NE(table(0, "NIT_ACTUAL"), nullptr);
    EXPECT_EQ(e->ChannelNode(0)->ImageIndex(), 1);
    EXPECT_EQ(e->ChannelNode(1)->ImageIndex(), TsImageInputChannel);
    // The device's settings of the input: its rate and PIDs (not 1FFF).
    EXPECT_EQ(double(e->Rates[0]), 30.0);
    EXPECT_EQ(e->PidLists[0], (QStringList{"0000", "0001", "0010", "0011", "0100", "0101", "1000", "1001"}));
    ASSERT_EQ(table(0, "PIDList")->Count(), 8);
    // Program 1: 1 + PCR 0100 + CA 0065 + 0100 × 3, three PIDs; program 2:
    // 2 + PCR 0101 + 0101 × 3, two PIDs.
    ASSERT_EQ(window->PmtPidSums[0].size(), 2u);
    EXPECT_EQ(window->PmtPidSums[0][0].ProgramNumber, 1);
    EXPECT_EQ(window->PmtPidSums[0][0].Sum, 0x46603u);
    EXPECT_EQ(window->PmtPidSums[0][1].ProgramNumber, 2);
    EXPECT_EQ(window->PmtPidSums[0][1].Sum, 0x40602u);
    // The other inputs sent a stuffing packet only.
    EXPECT_TRUE(e->PatLists[1].empty());
    EXPECT_TRUE(window->PmtPidSums[1].empty());

    // The output: its PSI, and what its own sections hold: send SDT only,
    // rate 20, the map words in order (the zero word left out) with the
    // EMM map's first record on its entry and its second added, and the
    // service map as the program table.
    EXPECT_EQ(e->PatLists[8].size(), 1u);
    EXPECT_EQ(e->PmtLists[8].size(), 2u);
    EXPECT_EQ(e->SdtActual[8].size(), 1u);
    EXPECT_EQ(e->NitActual[8].size(), 1u);
    EXPECT_EQ(e->Versions[8], 0u);
    EXPECT_TRUE(e->SendSdt[0]);
    EXPECT_FALSE(e->SendNit[0]);
    EXPECT_EQ(double(e->Rates[8]), 20.0);
    const QStringList maps = remaps();
    ASSERT_EQ(maps.size(), 47);
    EXPECT_EQ(maps.mid(0, 6), (QStringList{"0:1000->1000 1", "0:1001->1001 1", "0:0100->0100 39", "0:0101->0101 39",
                                          "0:0065->0065 29", "0:0064->0064 28 0B00"}));
    EXPECT_EQ(maps[6], "1:0200->0300 33");
    EXPECT_EQ(maps[45], "1:0227->0327 33");
    EXPECT_EQ(maps[46], "2:0070->0071 28 0B01");
    EXPECT_EQ(programMap(), (std::vector<std::tuple<int, int, int>>{{0, 1, 1}, {0, 2, 2}}));
    EXPECT_EQ(table(8, "PMT")->Count(), 2);

    // The output's page shows the rate and flags read.
    click(e->ChannelNode(8));
    plat::processMessages();
    EXPECT_EQ(e->Edit2->Text(), "20.000");
    EXPECT_TRUE(e->CheckBox2->Checked());
    EXPECT_FALSE(e->CheckBox3->Checked());

    // Read again, the output's tables and maps are built anew, not added to.
    readAgain(e->OutputRoot());
    EXPECT_EQ(remaps().size(), 47);
    EXPECT_EQ(programMap().size(), 2u);
    EXPECT_EQ(e->PmtLists[8].size(), 2u);
}

TEST_F(MuxOneCaptureTest, InputCapturesThatParseOnlyInPart) {
    const QByteArray pat = packets(section(0x00, 7, 0, 0, hexBytes("00 05 E1 00")), 0);
    const QByteArray pmt = section(0x02, 5, 0, 0, hexBytes("E1 00 F0 00 02 E1 00 F0 00"));
    QByteArray longPmt = pmt;
    longPmt[1] = char(0xB3);
    longPmt[2] = char(0xFF);
    const struct {
        const char* what;
        QByteArray capture;
        std::function<void(TTSForm*, const std::vector<PmtPidSum>&)> check;
    } cases[] = {
        {"two sections of one SDT become one record, services in order",
         packets(sdtSection(0, 1, {{1, "One"}, {2, "Two"}}), 0x11) + packets(sdtSection(1, 1, {{3, "Three"}}), 0x11) +
             kStuffing,
         [](TTSForm* e, const auto&) {
             ASSERT_EQ(e->SdtActual[1].size(), 1u);
             QStringList ids;
             for (const TServiceInfo* s = e->SdtActual[1][0]->services; s; s = s->next)
                 ids << QString::number(PsiGet16(s->service_id));
             EXPECT_EQ(ids, (QStringList{"1", "2", "3"}));
             EXPECT_EQ(e->ServiceNameOf(1, "3"), "Three");
         }},
        {"two sections of one SDT that fail their CRC give no record",
         hexBytes("47 40 11 10 00 42 B0 19 00 01 C1 00 01 30 01 FF 00 01 FC 80 08 48 06 01 00 03 41 42 43 1E 00 E8 93")
                 .leftJustified(188, char(0xFF)) +
             hexBytes("47 40 11 11 00 42 B0 19 00 01 C1 01 01 30 01 FF 00 01 FC 80 08 48 06 01 00 03 41 42 43 9F 67 3E E6")
                 .leftJustified(188, char(0xFF)) +
             pat,
         [](TTSForm* e, const auto&) {
             EXPECT_TRUE(e->SdtActual[1].empty());
             EXPECT_EQ(e->PatLists[1].size(), 1u);
         }},
        {"single-section SDTs stay apart",
         packets(sdtSection(0, 0, {{1, "One"}}), 0x11) + packets(sdtSection(0, 0, {{2, "Two"}}), 0x11),
         [](TTSForm* e, const auto&) { EXPECT_EQ(e->SdtActual[1].size(), 2u); }},
        // A section that did not come whole within its run is not taken.
        {"a PMT claiming more than its run, then a stuffing packet",
         packets(longPmt, 0x1000) + kStuffing + pat,
         [](TTSForm* e, const auto& sums) {
             EXPECT_TRUE(e->PmtLists[1].empty());
             EXPECT_TRUE(sums.empty());
             EXPECT_EQ(e->PatLists[1].size(), 1u);
         }},
        {"a second PMT cut by the run's end",
         packets(pmt + pmt.left(6), 0x1000),
         [](TTSForm* e, const auto& sums) {
             ASSERT_EQ(e->PmtLists[1].size(), 2u);
             EXPECT_NE(e->PmtLists[1][0], nullptr);
             EXPECT_EQ(e->PmtLists[1][1], nullptr);
             ASSERT_EQ(sums.size(), 1u);
             EXPECT_EQ(sums[0].Sum, (5u + 0x100 + 0x100 * 2) << 8 | 2);
         }},
        {"bytes after the last whole packet are left out", pat + pat.left(100),
         [](TTSForm* e, const auto&) { EXPECT_EQ(e->PatLists[1].size(), 1u); }},
        {"a section whose first packet is missing is joined to the one before",
         pat + packets(pmt, 0x1000).mid(0, 188).replace(1, 1, "\x10"),
         [](TTSForm* e, const auto&) {
             EXPECT_EQ(e->PatLists[1].size(), 1u);
             EXPECT_TRUE(e->PmtLists[1].empty());
         }},
        {"the settings section keeps PIDs below 1FFF",
         packets(settingsSection(0, 12, hexBytes("01 00 1F FF")), 0x1FFF) + kStuffing,
         [](TTSForm* e, const auto&) {
             EXPECT_EQ(e->PidLists[1], QStringList{"0100"});
             EXPECT_EQ(double(e->Rates[1]), 12.0);
         }},
    };
    load();
    show();
    ASSERT_TRUE(settle());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        serve(1, inSegments(c.capture));
        readAgain(editor()->ChannelNode(1));
        c.check(editor(), window->PmtPidSums[1]);
    }
}

TEST_F(MuxOneCaptureTest, TheOutputsOwnSectionsRestoreItsMaps) {
    auto map = [](int number, const QByteArray& records) { return section(0x01, 0xFFFF, number, 1, records); };
    QByteArray hundredTen;
    for (int k = 1; k <= 110; ++k)
        hundredTen += hexBytes("09 09 03") + char(0) + char(k) + char(0) + char(k + 1) + QByteArray(4, '\0');
    const struct {
        const char* what;
        QByteArray capture;
        QStringList remaps;
        std::vector<std::tuple<int, int, int>> programs;
    } cases[] = {
        {"a word of code 01 alone, a zero word",
         packets(settingsSection(0xC0, 38, hexBytes("40 00 00 00 00 00 00 00")), 0x1FFF),
         {"0:0000->0000 33"},
         {}},
        {"every code, one with bit 29 only",
         packets(settingsSection(0, 1, hexBytes("04 20 02 01  84 20 02 01  C4 20 02 01  44 20 02 01  20 00 00 00")),
                 0x1FFF),
         {"1:0100->0201 39", "1:0100->0201 1", "1:0100->0201 29", "1:0100->0201 33"},
         {}},
        {"an EMM record takes the entry of its PIDs without a name, else adds one",
         packets(settingsSection(0, 1, hexBytes("0C 0C 80 64")), 0x1FFF) +
             packets(map(0, hexBytes("09 06 60 64 0B 00 00 64  09 06 60 64 0B 01 00 64")), 0x1FFF),
         {"3:0064->0064 28 0B00", "3:0064->0064 28 0B01"},
         {}},
        {"a first record of length 7 ends the map",
         packets(map(0, hexBytes("09 07 60 64 0B 00 00 64  09 06 60 64 0B 00 00 64")), 0x1FFF),
         {},
         {}},
        {"a service record cut short is not read",
         packets(map(1, hexBytes("09 09 02 00 10 00 11 00 00 00 00  09 09 02 00 12 00 13")), 0x1FFF),
         {},
         {{2, 0x11, 0x10}}},
    };
    load();
    show();
    ASSERT_TRUE(settle());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        serve(0x30, inSegments(c.capture + kStuffing));
        readAgain(editor()->OutputRoot());
        EXPECT_EQ(remaps(), c.remaps);
        EXPECT_EQ(programMap(), c.programs);
    }
    // A service map of 110 records fills the table's 100 entries.
    serve(0x30, inSegments(packets(map(1, hundredTen), 0x1FFF) + kStuffing));
    readAgain(editor()->OutputRoot());
    const auto programs = programMap();
    ASSERT_EQ(programs.size(), 100u);
    EXPECT_EQ(programs.back(), std::make_tuple(3, 101, 100));
}

TEST_F(MuxOneCaptureTest, TwoProgramsOfInputOneTakenIntoTheOutputAndSaved) {
    segments[0] = inSegments(committed("mux_one_input.ts"));
    // The user takes both programs of input 1 into the output from the
    // tree's popup.
    takeIntoOutput(2);
    TTSForm* e = editor();
    // The output's rate, typed on its page: digits only.
    click(e->ChannelNode(8));
    fixtures::TypeInto(e->Edit2, "3.8", e->TSTreeView);
    EXPECT_EQ(e->Edit2->Text(), "38");
    EXPECT_EQ(double(e->Rates[8]), 38.0);
    {
        // Not a number: the conversion error's box, and the rate stays.
        ScriptedDialogs boxes;
        fixtures::TypeInto(e->Edit2, "", e->TSTreeView);
        EXPECT_EQ(boxes.texts(), QStringList{"'' is not a valid floating point value"});
        EXPECT_EQ(double(e->Rates[8]), 38.0);
    }

    device.clearReceived();
    form->ToolButton10->click();
    ASSERT_TRUE(settle());
    QByteArray image;
    const QStringList sent = received();
    for (int k = 0; k < sent.size(); ++k) {
        const QByteArray d = QByteArray::fromHex(sent[k].toLatin1());
        ASSERT_EQ(d.left(5), hexBytes("20 12 30 01 01"));
        EXPECT_EQ(uint8_t(d[11]), k);
        EXPECT_EQ(uint8_t(d[12]), sent.size() - 1);
        image += d.mid(13);
    }
    ASSERT_EQ(image.size() % 188, 0);
    EXPECT_EQ(sent.size(), (image.size() + 1023) / 1024);
    EXPECT_EQ(logTexts().last(), "Operate Success!");

    // The device's sections: rate 38, version 0 + 1, the PMT words, and the
    // service map with the sums of the PMTs as read.
    // Each of them fits one packet here.
    const QList<QByteArray> own = ownSections(image);
    ASSERT_EQ(own.size(), 3);
    for (const QByteArray& s : own)
        EXPECT_EQ(crcOf(s), 0u);
    EXPECT_EQ(uint8_t(own[0][4]), 0x26);
    EXPECT_EQ(uint8_t(own[0][5]), 0xC3);
    const TPIDS& entries = e->PidMaps[0];
    ASSERT_EQ(own[0].size(), qsizetype(12 + 4 * entries.size()));
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const QByteArray w = own[0].mid(qsizetype(8 + 4 * k), 4);
        const uint32_t word = uint32_t(uint8_t(w[0])) << 24 | uint8_t(w[1]) << 16 | uint8_t(w[2]) << 8 | uint8_t(w[3]);
        const uint32_t code = entries[k].Kind == PidKindPmt ? 2 : entries[k].Kind == PidKindEcm ? 3 : 0;
        EXPECT_EQ(word, code << 30 | uint32_t(entries[k].InputChannel) << 26 | uint32_t(PsiGet16(entries[k].InputPid)) << 13 |
                            PsiGet16(entries[k].OutputPid))
            << k;
    }
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const TPID& t) { return t.Kind == PidKindEcm; }));
    const QByteArray& services = own[2];
    // Both from input 1 (channel 0), under the numbers the output gave them.
    const auto [channel1, input1, n1] = programMap()[0];
    const auto [channel2, input2, n2] = programMap()[1];
    EXPECT_EQ(channel1, 0);
    EXPECT_EQ(channel2, 0);
    EXPECT_EQ(input1, 1);
    EXPECT_EQ(input2, 2);
    QByteArray records;
    for (const auto& [output, input, sum] : {std::tuple{n1, input1, 0x46603}, std::tuple{n2, input2, 0x40602}}) {
        records += hexBytes("09 09 00") + char(output >> 8) + char(output) + char(input >> 8) + char(input);
        for (int k = 3; k >= 0; --k)
            records += char(sum >> (8 * k));
    }
    EXPECT_EQ(services.mid(8, 22), records);

    // The PSI as a demultiplexer and a decoder we did not write take it.
    const std::vector<uint8_t> ts(image.begin(), image.end());
    const auto pat = fixtures::DecodePat(fixtures::SectionsFromPackets(ts, 0));
    ASSERT_TRUE(pat);
    EXPECT_EQ(pat->version, 1);
    ASSERT_EQ(pat->programs.size(), 3u);
    EXPECT_EQ(pat->programs[1].first, n1);
    EXPECT_EQ(pat->programs[2].first, n2);
    for (const auto& [number, pid] : pat->programs) {
        if (number == 0)
            continue;
        const auto pmt = fixtures::DecodePmt(fixtures::SectionsFromPackets(ts, pid), number);
        ASSERT_TRUE(pmt) << number;
        EXPECT_EQ(pmt->version, 1);
        ASSERT_EQ(pmt->streams.size(), 1u);
        EXPECT_EQ(pmt->streams[0].type, 3);
    }
    const auto sdt = fixtures::DecodeSdt(fixtures::SectionsFromPackets(ts, 0x11));
    ASSERT_TRUE(sdt);
    ASSERT_EQ(sdt->services.size(), 2u);
    EXPECT_EQ(sdt->services[0].serviceId, n1);
}

TEST_F(MuxOneCaptureTest, RecordsReadIntoTheOutputAndTheEditorsOwnCopiesAreFreedOnce) {
    // Built with address checks too: a record freed twice, or used after
    // it was freed, or never freed, fails there.
    segments[0] = inSegments(committed("mux_one_input.ts"));
    segments[1] = segments[0];
    segments[0x30] = inSegments(committed("mux_one_output.ts"));
    load();
    show();
    ASSERT_TRUE(settle());
    TTSForm* e = editor();
    ASSERT_EQ(programMap().size(), 2u);
    // A program of input 2 joins the output read from the device: the
    // editor's copies go behind the records read.
    popupItem(table(1, "PMT")->Item(0), "Add to 1 Out");
    ASSERT_EQ(programMap().size(), 3u);
    EXPECT_EQ(table(8, "PMT")->Count(), 3);
    // The CA record read goes into the editor's keeping; program 1 read
    // from the device leaves the output.
    popupItem(table(8, "CAT")->Item(0)->Item(0), "MenuDelete");
    EXPECT_EQ(e->CatLists[8][0], nullptr);
    popupItem(table(8, "PMT")->Item(0), "MenuDelete");
    EXPECT_EQ(programMap().size(), 2u);

    // Read again: the output is the device's once more.
    readAgain(e->OutputRoot());
    EXPECT_EQ(programMap(), (std::vector<std::tuple<int, int, int>>{{0, 1, 1}, {0, 2, 2}}));
    EXPECT_EQ(table(8, "PMT")->Count(), 2);
    EXPECT_NE(e->CatLists[8][0], nullptr);
    // And takes the program of input 2 again.
    popupItem(table(1, "PMT")->Item(0), "Add to 1 Out");
    EXPECT_EQ(programMap().size(), 3u);
    // Input 2 read again frees its records, and its program leaves the
    // output.
    readAgain(e->ChannelNode(1));
    EXPECT_EQ(table(8, "PMT")->Count(), 2);
    EXPECT_EQ(e->PmtLists[1].size(), 2u);
}

// The PID dialog of the output's "PID list" is the editor's own: the device
// removed while it is open (each path) is removed once it has closed and
// is sent nothing more; another device clicked meanwhile leaves its OK to
// the output it was opened on.
class MuxOnePidDialog : public MuxOneCaptureTest, public ::testing::WithParamInterface<devmgrtest::RemovalOrOther> {};

TEST_P(MuxOnePidDialog, TheDialogEndsOnItsOwnEditorAndARemovalFollowsIt) {
    testsupport::FakeTcpDevice second;
    second.start();
    const QString otherEntry = "Other|" + second.address() + "|8192|6|1";
    otherDevices = {otherEntry};
    load();
    show();
    ASSERT_TRUE(settle());
    serve(0x30, inSegments(packets(settingsSection(0, 1, hexBytes("04 20 02 01")), 0x1FFF) + kStuffing));
    readAgain(editor()->OutputRoot());
    // The output's own channel node (the one under the output root).
    plat::TTreeNode* pids = table(editor()->InputCount, "PIDList");
    ASSERT_NE(pids, nullptr);
    QPointer<TBaseForm> w(window);
    const int id = record->DeviceId;
    ASSERT_EQ(Glob->Devices.size(), 2);
    TREquClass* other = Glob->Devices.at(1);
    const size_t before = editor()->PidMaps[0].size();
    qsizetype sent = -1;
    int runs = 0;
    const plat::ModalRunner previous = plat::setModalRunner([&](QDialog&) {
        ++runs;
        TPID_Form* d = editor()->PidDialog;
        sent = device.received().size();
        devmgrtest::RemoveOrShowOther(*form, record, other, GetParam());
        fixtures::TypeInto(d->Edit1, "0700");
        fixtures::TypeInto(d->Edit2, "0701");
        QTest::mouseClick(d->Button1, Qt::LeftButton);
        return d->result();
    });
    click(pids);
    popupItem(pids, "MenuAddPid");
    plat::setModalRunner(previous);
    EXPECT_EQ(runs, 1);
    if (!GetParam().removal) {
        EXPECT_EQ(editor()->PidMaps[0].size(), before + 1);
        EXPECT_EQ(Glob->IndexOfDevice(id), 0);
        return;
    }
    ASSERT_TRUE(plat::pumpUntil([&] { return Glob->IndexOfDevice(id) < 0; }, 5000));
    EXPECT_FALSE(w);
    EXPECT_EQ(dat.devices(), QStringList{otherEntry});
    plat::pumpFor(50);
    EXPECT_EQ(device.received().size(), sent);
}

INSTANTIATE_TEST_SUITE_P(EachAct, MuxOnePidDialog, ::testing::ValuesIn(devmgrtest::kRemovalsOrOther),
                         devmgrtest::RemovalOrOtherName);

// The save goes by its plan: a program whose PMT cannot be built (past the
// 1024 bytes of a section) is in none of the image's PAT, SDT, service map
// and PID map words; the other keeps its place; one box names it.
TEST_F(MuxOneCaptureTest, AProgramWhosePmtCannotBeBuiltIsLeftOutOfTheWholeImage) {
    struct Row {
        const char* name;
        int tooLong; // 0-based position in the output; -1 none
    };
    for (const Row& row : {Row{"control", -1}, Row{"the first PMT past 1024 bytes", 0},
                           Row{"the last PMT past 1024 bytes", 1}}) {
        SCOPED_TRACE(row.name);
        {
            std::lock_guard<std::mutex> hold(served->lock);
            segments.clear();
            segments[0] = inSegments(committed("mux_one_input.ts"));
        }
        takeIntoOutput(2);
        TTSForm* e = editor();
        std::vector<int> numbers, kept;
        for (const auto& [channel, input, output] : programMap())
            numbers.push_back(output);
        // The PIDs each program takes on the output, as its PAT and PMT say.
        std::map<int, std::set<int>> pidsOf;
        for (const TPmtInfo* pmt : e->PmtLists[8]) {
            const int number = PsiGet16(pmt->program_number);
            for (const TPatInfo* p = e->PatLists[8][0]; p; p = p->next)
                if (PsiGet16(p->program_number) == number)
                    pidsOf[number].insert(PsiGet16(p->pid) & 0x1FFF);
            for (const TStreamInfo* st = pmt->streams; st; st = st->next)
                pidsOf[number].insert(PsiGet16(st->elementary_pid) & 0x1FFF);
        }
        if (row.tooLong >= 0)
            for (TPmtInfo* pmt : e->PmtLists[8])
                if (PsiGet16(pmt->program_number) == numbers[size_t(row.tooLong)]) {
                    FreeDescriptorList(pmt->descriptors);
                    pmt->descriptors = fixtures::descriptorsOfBytes(1100);
                }
        for (int k = 0; k < 2; ++k)
            if (k != row.tooLong)
                kept.push_back(numbers[size_t(k)]);

        device.clearReceived();
        ScriptedDialogs boxes;
        form->ToolButton10->click();
        ASSERT_TRUE(settle());
        if (row.tooLong < 0) {
            EXPECT_EQ(boxes.texts(), QStringList{});
        } else {
            ASSERT_EQ(boxes.texts().size(), 1);
            const QStringList lines = boxes.texts()[0].split('\n');
            EXPECT_TRUE(lines.first().startsWith("The PMT section is ")) << lines.first().toStdString();
            EXPECT_EQ(lines.last(), hd::ProgramsLeftOutMessage({QString::number(numbers[size_t(row.tooLong)])}).english);
        }
        QByteArray image;
        for (const QString& d : received())
            image += QByteArray::fromHex(d.toLatin1()).mid(13);
        const fixtures::DecodedPrograms wire = fixtures::DecodePrograms(std::vector<uint8_t>(image.begin(), image.end()));
        EXPECT_EQ(wire.pat, kept);
        EXPECT_EQ(wire.withPmt, kept);
        EXPECT_EQ(wire.sdt, kept);
        // The device's own sections: the map words route no PID of the
        // program left out, the service map names the programs sent.
        const QList<QByteArray> own = ownSections(image);
        ASSERT_EQ(own.size(), 3);
        std::set<int> routed;
        for (qsizetype at = 8; at + 4 <= own[0].size() - 4; at += 4)
            routed.insert(((uint8_t(own[0][at + 2]) << 8) | uint8_t(own[0][at + 3])) & 0x1FFF);
        for (int number : numbers)
            for (int pid : pidsOf[number])
                EXPECT_EQ(routed.count(pid), std::count(kept.begin(), kept.end(), number) ? 1u : 0u)
                    << number << " " << pid;
        std::vector<int> mapped;
        for (qsizetype at = 8; at + 11 <= own[2].size() - 4; at += 11)
            mapped.push_back((uint8_t(own[2][at + 3]) << 8) | uint8_t(own[2][at + 4]));
        EXPECT_EQ(mapped, kept);
        form.reset();
        device.clearReceived();
    }
}

} // namespace muxonecapturetest

namespace muxonecapturetest {

// The output's capture holds an empty PAT (its id kept, no node) before the
// one of its program 9, and an empty CAT before one with an EMM entry. A
// program of input 1 and its CA system taken into the output join the
// first, empty lists: each PAT and CAT node then stands for its own list,
// and the page of each node shows its own record.
TEST_F(MuxOneCaptureTest, RecordsTakenIntoAnOutputBehindEmptyListsShowOnTheirOwnNodes) {
    segments[0] = inSegments(committed("mux_one_input.ts"));
    load();
    serve(0x30, inSegments(packets(section(0x00, 0x0700, 0, 0, {}), 0) +
                           packets(section(0x00, 0x0777, 0, 0, hexBytes("00 09 E5 00")), 0) +
                           packets(section(0x01, 0xFFFF, 0, 0, {}), 1) +
                           packets(section(0x01, 0xFFFF, 0, 0, hexBytes("09 04 0B 01 E0 66")), 1) + kStuffing));
    show();
    ASSERT_TRUE(settle());
    TTSForm* e = editor();
    const int out = e->InputCount;
    ASSERT_EQ(e->PatLists[out].size(), 2u);
    ASSERT_EQ(e->PatLists[out][0], nullptr);
    ASSERT_EQ(table(out, "PAT")->Count(), 1);
    ASSERT_EQ(e->CatLists[out].size(), 2u);
    ASSERT_EQ(e->CatLists[out][0], nullptr);
    click(table(0, "PMT")->Item(0));
    popupItem(table(0, "PMT")->Item(0), "Add to 1 Out");
    ASSERT_EQ(programMap().size(), 1u);
    const int added = std::get<2>(programMap()[0]);
    plat::TTreeNode* inputCa = table(0, "CAT")->Item(0)->Item(0);
    click(inputCa);
    popupItem(inputCa, "Add to 1 Out");

    // Every program node of the PAT shows its own list's entry.
    plat::TTreeNode* pat = table(out, "PAT");
    ASSERT_EQ(pat->Count(), 2);
    std::vector<int> shown;
    for (int i = 0; i < pat->Count(); ++i) {
        ASSERT_EQ(pat->Item(i)->Count(), 1);
        const TPatInfo* entry = tsindex::nthProgram(tsindex::presentElement(e->PatLists[out], i), 0);
        ASSERT_NE(entry, nullptr);
        click(pat->Item(i)->Item(0));
        EXPECT_EQ(e->Edit4->Text(), QString::number(PsiGet16(entry->program_number)));
        shown.push_back(e->Edit4->Text().toInt());
    }
    EXPECT_EQ(shown, (std::vector<int>{added, 9}));
    EXPECT_EQ(pat->Item(0)->Text(), "PAT:Transport_Stream_ID:0700");
    EXPECT_EQ(pat->Item(1)->Text(), "PAT:Transport_Stream_ID:0777");
    // And every CA node its own list's record.
    plat::TTreeNode* cat = table(out, "CAT");
    ASSERT_EQ(cat->Count(), 2);
    QStringList records;
    for (int i = 0; i < cat->Count(); ++i) {
        ASSERT_EQ(cat->Item(i)->Count(), 1);
        const TCatInfo* record = tsindex::presentElement(e->CatLists[out], i);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(cat->Item(i)->Item(0)->Text().contains(tsindex::hex4(record->ca_system_id)))
            << cat->Item(i)->Item(0)->Text().toStdString();
        records << tsindex::hex4(record->ca_system_id);
    }
    EXPECT_EQ(records, (QStringList{"0B00", "0B01"}));
}

// A save writes one image over the device's whole configuration: after a
// read that did not bring the output whole, it goes only once the user has
// changed the output.
TEST_F(MuxOneCaptureTest, ASaveAfterAnOutputReadThatCameShortSendsNothingUntilTheUserEditsTheOutput) {
    enum class Output { Whole, OverItsSize, Unanswered };
    struct Row {
        const char* name;
        Output output;
        bool edited;
    };
    const Row rows[] = {
        {"whole", Output::Whole, false},
        {"whole, edited", Output::Whole, true},
        {"over its size", Output::OverItsSize, false},
        {"over its size, edited", Output::OverItsSize, true},
        {"unanswered", Output::Unanswered, false},
        {"unanswered, edited", Output::Unanswered, true},
    };
    QList<QByteArray> oversize;
    for (int k = 0; k < 21; ++k)
        oversize << QByteArray(1000, char('A' + k));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            std::lock_guard<std::mutex> hold(served->lock);
            segments.clear();
            segments[0] = inSegments(committed("mux_one_input.ts"));
            if (row.output == Output::OverItsSize)
                segments[0x30] = oversize;
        }
        *silentChannel = row.output == Output::Unanswered ? 0x30 : -1;
        load();
        show();
        ASSERT_TRUE(settle());
        if (row.edited) {
            click(table(0, "PMT")->Item(0));
            popupItem(table(0, "PMT")->Item(0), "Add to 1 Out");
            ASSERT_EQ(programMap().size(), 1u);
        }
        device.clearReceived();
        const qsizetype logAt = logTexts().size();
        ScriptedDialogs boxes;
        form->ToolButton10->click();
        ASSERT_TRUE(settle());
        const QStringList sent = received();
        const QStringList log = logTexts().mid(logAt);
        if (row.output != Output::Whole && !row.edited) {
            EXPECT_EQ(boxes.texts(), QStringList{"Not read whole from the device, left out: Out"});
            EXPECT_TRUE(sent.isEmpty()) << sent.join(' ').toStdString();
            EXPECT_FALSE(log.contains("Operate Success!"));
            EXPECT_FALSE(log.contains("Sending Config..."));
        } else {
            EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
            ASSERT_FALSE(sent.isEmpty());
            QByteArray image;
            for (const QString& d : sent) {
                ASSERT_TRUE(d.startsWith("2012300101")) << d.toStdString();
                image += QByteArray::fromHex(d.toLatin1()).mid(13);
            }
            ASSERT_FALSE(log.isEmpty());
            EXPECT_EQ(log.last(), "Operate Success!");
            if (row.edited) {
                // The program the user took in is in the image's PAT.
                const std::vector<uint8_t> ts(image.begin(), image.end());
                const auto pat = fixtures::DecodePat(fixtures::SectionsFromPackets(ts, 0));
                ASSERT_TRUE(pat);
                const int number = std::get<2>(programMap()[0]);
                EXPECT_TRUE(std::any_of(pat->programs.begin(), pat->programs.end(),
                                        [&](const auto& p) { return p.first == number; }));
            }
        }
        form.reset();
        device.clearReceived();
    }
}

} // namespace muxonecapturetest
