// Every buffer of the device-management program whose sections go through
// the one reader (psi::kSectionBuffers), driven as the device fills it: a
// PMT with the next program's PMT behind it, whole, cut inside, only its
// first byte, or with a section length past the item. A section that did
// not come whole is never parsed or stored; in a search the program's own
// request and fetch stay queued and bring it whole.
#include "DeviceWindowFixture.h"
#include "FakeCapture.h"
#include "FakeChecksummedModulator.h"
#include "FakeMultiFunMux.h"
#include "FakeQamOne.h"

#include "devmgr/core/EncoderSectionSet.h"
#include "devmgr/devices/DVB_T.h"
#include "devmgr/devices/FromScm8.h"
#include "devmgr/devices/IP_QAM.h"
#include "devmgr/devices/ModulatorInputs.h"
#include "devmgr/devices/Mpeg2All.h"
#include "devmgr/devices/Multi_Fun_Mul.h"
#include "devmgr/psi/PacketRuns.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/psi/SectionBuffers.h"
#include "devmgr/tseditors/TSClass12.h"
#include "devmgr/tseditors/TSClassScm8.h"
#include "platform/Controls.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/support/FakeEncoder.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SectionBehind.h"

#include <QFile>
#include <QRegularExpression>

namespace psi {
// The test's name says which buffer; gtest's own print would dump its bytes.
void PrintTo(const SectionBufferRule& rule, std::ostream* out) {
    *out << "buffer " << int(rule.buffer);
}
} // namespace psi

using testsupport::kSectionBehindRows;
using testsupport::SectionBehindRow;

namespace {

// Program numbers of PMT records in order, -1 for a record that is none.
template <class List>
std::vector<int> programsOf(const List& pmts) {
    // A null entry becomes -1 rather than being dereferenced, so a list with a hole in it fails
    // the comparison with a readable value instead of crashing the test. The order of the list is
    // kept, which lets the comparisons catch swapped or repeated programs as well.
    std::vector<int> out;
    for (const TPmtInfo* p : pmts)
        out.push_back(p ? PsiGet16(p->program_number) : -1);
    return out;
}

const std::vector<int> kBoth = {1, 2};

// Program n stands on PID 0x1000 + n - 1, so program 1 is taken from 0x1000 and program 2 from
// 0x1001. The second PID is the one to look for in the request frames the drivers below expect.
QByteArray pmtOf(int program) {
    return devmgrtest::ProgramReadSections().at(0x1000 + program - 1).front();
}

// One packet of PID 0x1000 whose pointer_field places `sections` at its
// end, so that the packet's end is theirs.
QByteArray packetEndingWith(const QByteArray& sections) {
    // A packet is 188 bytes: four of header, the pointer_field byte, the stuffing it skips, then
    // the sections. With 100 bytes of sections the pointer is 83, and 4 + 1 + 83 + 100 = 188. The
    // sections must not exceed 183 bytes together, or the pointer would turn negative.
    const int pointer = 188 - 5 - int(sections.size());
    // The header is the sync byte 0x47, then 0x5000, which is the payload start bit over PID
    // 0x1000, then 0x10 for payload only with continuity counter 0. The start bit is what makes
    // the first payload byte a pointer_field.
    return QByteArray::fromHex("47500010") + char(pointer) + QByteArray(pointer, char(0xFF)) + sections;
}

// The result becomes part of the gtest name, so it has to be unique and made of letters, digits or
// underscores. A buffer without a case still gets a usable name from its number.
std::string bufferName(const ::testing::TestParamInfo<psi::SectionBufferRule>& info) {
    switch (info.param.buffer) {
    case psi::SectionBuffer::MultiFunCapture: return "MultiFunCapture";
    case psi::SectionBuffer::QamOneCapture: return "QamOneCapture";
    case psi::SectionBuffer::InputMuxCapture: return "InputMuxCapture";
    case psi::SectionBuffer::EncoderCapture: return "EncoderCapture";
    case psi::SectionBuffer::QamInputRun: return "QamInputRun";
    case psi::SectionBuffer::PacketRunPmts: return "PacketRunPmts";
    case psi::SectionBuffer::PacketRun: return "PacketRun";
    case psi::SectionBuffer::ModulatorCapture: return "ModulatorCapture";
    }
    return "Buffer" + std::to_string(int(info.param.buffer));
}

// Runs one driver for each buffer. The drivers that need a window open it once and then go through
// all the rows on it, so what one row stored is still in the window when the next begins; each row
// therefore sets the fake's answer anew and looks only at the traffic after its own click. The
// packet-run driver needs no window and calls the walker directly. SCOPED_TRACE names the row in a
// failure.
class SectionBuffers : public devmgrtest::DeviceWindowTest,
                       public ::testing::WithParamInterface<psi::SectionBufferRule> {
protected:
    void clickNode(plat::TTreeView* tree, plat::TTreeNode* node) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, fixtures::NodePoint(tree, node));
    }

    // The multi-function multiplexer: a search, then a read of the buffers
    // it left.
    void multiFunCapture() {
        devmgrtest::FakeMultiFunMux mux(device);
        mux.holdTwoInputsTwoOutputs();
        mux.regs.set(0x1380, QByteArray::fromHex("0200000000000000"));
        auto* w = load<TForm_Multi_Fun_MuL>(2, 3);
        ASSERT_NE(w, nullptr);
        showByTreeClick();
        // An empty queue alone does not mean the work is over, since a search or a chained read
        // can queue more commands after a reply. The flags for reading all inputs, searching and
        // reading outputs must be down as well, or the checks would run between two stages.
        const auto settle = [&] {
            return turnUntil(
                [&] {
                    return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0 && channel->ReadyToSend &&
                           !w->ReadingAllInputs && !w->Searching && w->OutputReadIndex == -1;
                },
                800);
        };
        ASSERT_TRUE(settle());
        // The request sets item 0x1210 with ten data bytes, 04 first and PID 0x1001, program 2's,
        // after the next byte. The fetch gets item 0x1230 with the same leading 04. Seeing both
        // therefore means that program 2's PMT was asked for on its own.
        const QString ownRequest = "0101000E1210000A04091001020000000200", ownFetch = "010200051230000104";
        for (const SectionBehindRow& row : kSectionBehindRows) {
            SCOPED_TRACE(row.what);
            mux.pmtsTogether(row);
            clickNode(w->ChanelList, w->InputNodes[0]);
            // Remembering the number of frames so far lets mid(before) return only those this
            // click caused; a request sent for an earlier row would otherwise satisfy the check.
            qsizetype before = mux.regs.frames().size();
            QTest::mouseClick(w->Button2, Qt::LeftButton);
            ASSERT_TRUE(settle());
            const QStringList frames = mux.regs.frames().mid(before);
            // When the second PMT came whole behind the first, its own request is no longer needed
            // and must not be sent. In the other rows it must still go out, because that is the
            // only way left to obtain the section.
            EXPECT_EQ(frames.contains(ownRequest), !row.Whole());
            EXPECT_EQ(frames.contains(ownFetch), !row.Whole());
            // The result is the same in every row, whichever way the second PMT arrived. Comparing
            // the entire list also catches a PMT stored twice, which would give 1, 2, 2.
            EXPECT_EQ(programsOf(w->InputRecords[0]->Pmts), kBoth);
            EXPECT_EQ(logTexts().last(), "Searching Complete!");

            before = mux.regs.frames().size();
            QTest::mouseClick(w->Button1, Qt::LeftButton);
            ASSERT_TRUE(settle());
            // The read makes no new search, so only the fetch is looked for: it is skipped when
            // the first buffer already yields both PMTs and sent when the second one there is not
            // whole.
            EXPECT_EQ(mux.regs.frames().mid(before).contains(ownFetch), !row.Whole());
            EXPECT_EQ(programsOf(w->InputRecords[0]->Pmts), kBoth);
            EXPECT_EQ(logTexts().last(), "Read Complete!");
        }
    }

    // The single QAM modulator's program read.
    void qamOneCapture() {
        devmgrtest::FakeQamOne fake(device);
        auto* w = load<TFormQAM_One>(5, 1);
        ASSERT_NE(w, nullptr);
        showByTreeClick();
        ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0; }));
        for (const SectionBehindRow& row : kSectionBehindRows) {
            SCOPED_TRACE(row.what);
            fake.with([&](devmgrtest::FakeQamOne::State& s) {
                s.twoPmtsInOne = true;
                s.secondPmt = row;
            });
            // The received bytes are searched as one hex string, so those of the earlier rows have
            // to be dropped first or an old request would be found again.
            device.clearReceived();
            QTest::mouseClick(w->Button8, Qt::LeftButton);
            ASSERT_TRUE(turnUntil([&] { return !w->ProgramReadRunning && w->CommandQueue.Count() == 0; }, 400));
            ASSERT_TRUE(drain());
            EXPECT_EQ(receivedHex().contains("0101000C8020000A05081001010000000200"), !row.Whole());
            EXPECT_EQ(receivedHex().contains("010200058022000105"), !row.Whole());
            EXPECT_EQ(programsOf(w->PmtRecords), kBoth);
            EXPECT_EQ(logTexts().last(), "Read Complete!");
        }
    }

    // The scrambling multiplexer's search (no SDT, CAT or NIT: the PMTs
    // take slots 2 and 3), then a read of the slots it left.
    void inputMuxCapture() {
        testsupport::FakeAllInOneMux mux(device);
        devmgrtest::CaptureFake capture(mux);
        QByteArray identity(65, char(0));
        // Bytes 1 and 2 of the identity hold the same pair, 7 and 3, that the window is loaded
        // with below. Change them together.
        identity[1] = 7, identity[2] = 3;
        mux.SetRegister(0xFFF5, identity);
        mux.SetRegister(0x1350, QByteArray::fromHex("0100010000000000"));
        mux.SetRegister(0x1360, QByteArray::fromHex("01000000"));
        mux.SetRegister(0x1380, QByteArray(8, char(0)));
        auto* w = load<TFrom_Scm8>(7, 3);
        ASSERT_NE(w, nullptr);
        showByTreeClick();
        const auto idle = [&] {
            return turnUntil(
                [&] { return !w->SearchRunning && w->Button1->isEnabled() && w->CommandQueue.Count() == 0; }, 600);
        };
        ASSERT_TRUE(drain());
        ASSERT_TRUE(idle());
        // Both frames carry slot 3, the second PMT's place when no SDT, CAT or NIT takes one, and
        // the filter names PID 0x1001. Another table in the search would move the slot and so
        // change both strings.
        const QString ownFilter = "0101000E1210000A03091001020000000200", ownRead = "010200051230000103";
        for (const SectionBehindRow& row : kSectionBehindRows) {
            SCOPED_TRACE(row.what);
            capture.ClearSlots();
            capture.JoinPmts(row);
            clickNode(w->ChanelList, psi::FindChannelNode(w->ChanelList, 0));
            mux.ClearLog();
            QTest::mouseClick(w->Button2, Qt::LeftButton);
            ASSERT_TRUE(idle());
            // A logged command may have more text behind a '|'. Only the part before it is kept,
            // because contains() on a string list matches whole entries.
            QStringList sent;
            for (const QString& c : mux.Commands())
                sent << c.section('|', 0, 0);
            EXPECT_EQ(sent.contains(ownFilter), !row.Whole());
            EXPECT_EQ(sent.contains(ownRead), !row.Whole());
            EXPECT_EQ(programsOf(w->InPmts[0]), kBoth);
            // The editor keeps its own list of the input's PMTs, which has to agree with the
            // window's after the search.
            EXPECT_EQ(programsOf(w->TsClass->Editor()->PmtLists[0]), kBoth);

            mux.ClearLog();
            QTest::mouseClick(w->Button1, Qt::LeftButton);
            ASSERT_TRUE(idle());
            EXPECT_EQ(mux.Commands().contains(ownRead), !row.Whole());
            EXPECT_EQ(programsOf(w->InPmts[0]), kBoth);
            EXPECT_EQ(logTexts().last(), "Read Complete!");
        }
    }

    // The MPEG-2 encoder's search, then its read of the sections the
    // search left.
    void encoderCapture() {
        device.setNoDelay(true);
        testsupport::FakeEncoder fake(device, false, 0x01);
        auto* w = load<TForm_Mpeg2>(1, 6);
        ASSERT_NE(w, nullptr);
        showByTreeClick();
        ASSERT_TRUE(drain());
        fake.setInput(devmgrtest::ProgramReadSections());
        w->PageControl1->SetActivePage(w->TabSheet3);
        const auto idle = [&] {
            return turnUntil([&] { return !w->SearchActive && w->CommandQueue.Count() == 0 && channel->ReadyToSend; },
                             800);
        };
        const QString ownFilter = "0101000C09D0000A05081001010000000200", ownGet = "0102000509D3000105";
        testsupport::ScriptedDialogs none;
        for (const SectionBehindRow& row : kSectionBehindRows) {
            SCOPED_TRACE(row.what);
            fake.setPmtsTogether(true, row);
            fake.clearFrames();
            QTest::mouseClick(w->Button16, Qt::LeftButton);
            ASSERT_TRUE(idle());
            EXPECT_EQ(fake.frames().contains(ownFilter), !row.Whole());
            // The pattern is tied only to the start of the frame, so a get that carries more bytes
            // after the slot counts too. The sense is turned round: no such frame is expected
            // exactly when the row is whole.
            EXPECT_EQ(fake.frames().filter(QRegularExpression("^" + ownGet)).isEmpty(), row.Whole());
            EXPECT_EQ(programsOf(w->SectionSet->FoundPmts), kBoth);

            fake.clearFrames();
            QTest::mouseClick(w->Button15, Qt::LeftButton);
            ASSERT_TRUE(drain(800));
            EXPECT_EQ(fake.frames().contains(ownGet), !row.Whole());
            EXPECT_EQ(programsOf(w->SectionSet->FoundPmts), kBoth);
            EXPECT_EQ(logTexts().last(), "Read Complete!");
        }
    }

    // The IP-to-QAM unit's input table stream: the two PMTs at the end of
    // one packet, the SDT's first packet behind it.
    void qamInputRun() {
        testsupport::FakeAllInOneMux mux(device);
        QByteArray identity(65, char(0));
        identity[1] = 7, identity[2] = 2;
        mux.SetRegister(0xFFF5, identity);
        auto* w = load<TForm_12_IP_QAM>(7, 2);
        ASSERT_NE(w, nullptr);
        showByTreeClick();
        ASSERT_TRUE(drain());
        w->PageControl1->SetActivePage(w->TabSheet3);
        TTSForm12* editor = w->TsClass->Editor();
        QFile file(testsupport::SourceFile("tests/support/data/program_read.ts"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Seven packets are 1316 bytes, the most one part of the scripted answer carries.
        const QByteArray psi = file.readAll().left(7 * 188);
        // This local hides the fixture's own `channel`, which the other drivers use to ask whether
        // the connection is ready to send.
        const int channel = 5;
        for (const SectionBehindRow& row : kSectionBehindRows) {
            SCOPED_TRACE(row.what);
            // Only the packet at index 3 is replaced; three packets before it and three after it
            // stay as in the file. The stream keeps its seven packets, so the rows differ in
            // nothing but the second PMT.
            const QByteArray stream =
                psi.left(3 * 188) + packetEndingWith(pmtOf(1) + row(pmtOf(2))) + psi.mid(4 * 188, 3 * 188);
            // Rounds up to whole parts: (1316 + 1315) / 1316 is 1, while one byte more would give
            // 2. Each part is then headed by a byte 1, the channel, the number of parts and its
            // own index.
            const int parts = int((stream.size() + 1315) / 1316);
            QByteArray items;
            for (int k = 0; k < parts; ++k)
                items += testsupport::FakeAllInOneMux::Item(
                    0x1012, QByteArray(1, char(1)) + char(channel) + char(parts) + char(k) + stream.mid(k * 1316, 1316));
            mux.ScriptItems(0x1012, items);
            fixtures::ClickNode(editor->TSTreeView, editor->ChannelNode(channel));
            testsupport::ScriptedDialogs boxes;
            boxes.answer(plat::MsgResult::Yes);
            QTest::mouseClick(editor->ReadButton, Qt::LeftButton);
            ASSERT_TRUE(drain());
            // Here a second PMT that is not whole is simply missing from the result, since the
            // test expects no separate fetch for it. The PAT and SDT checks below show that the
            // loss stops there and the packets behind are still read.
            EXPECT_EQ(programsOf(editor->PmtLists[channel]), row.Whole() ? kBoth : std::vector<int>{1});
            EXPECT_EQ(editor->PatLists[channel].size(), 1u);
            EXPECT_EQ(editor->SdtActual[channel].size(), 1u);
        }
    }

    // The DVB-T's channel read, which does not test the CRC: its PAT as the
    // row makes it stand in the captured item.
    void modulatorCapture() {
        devmgrtest::FakeChecksummedModulator fake(device, devmgrtest::FakeChecksummedModulator::Dvbt);
        fake.set(0x0102, QByteArray(1, char(1)));
        fake.set(0x0107, QByteArray(1, char(0xFF)));
        const QByteArray nulls = devmgrtest::FakeQamOne::nullPackets(43);
        // The 43 null packets make 43 * 188 = 8084 bytes, spread over eight registers from 0x0113
        // on: seven of 1024 bytes and a last one of 916.
        for (int k = 0; k < 8; ++k)
            fake.set(0x0113 + k, nulls.mid(1024 * k, k == 7 ? 916 : 1024));
        auto* w = load<TFromDVB_T>(5, 6);
        ASSERT_NE(w, nullptr);
        showByTreeClick();
        const auto settle = [&] {
            return turnUntil(
                [&] { return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0 && !w->Inputs->ProgramReadRunning; },
                600);
        };
        ASSERT_TRUE(settle());
        const QByteArray pat = devmgrtest::ProgramReadSections().at(0x0000).front();
        for (const SectionBehindRow& row : kSectionBehindRows) {
            SCOPED_TRACE(row.what);
            fake.with([&](devmgrtest::FakeChecksummedModulator::State& s) { s.replaced[0x00] = row(pat); });
            const size_t before = fake.frameCount();
            QTest::mouseClick(w->Button8, Qt::LeftButton);
            ASSERT_TRUE(settle());
            // The SDT is asked for only behind a PAT that came whole.
            EXPECT_EQ(fake.framesSince(before).filter(QRegularExpression("^010100120D0106000901001142")).size(),
                      row.Whole() ? 1 : 0);
            // The last line tells how far the chain of table reads got: to the NIT when the PAT
            // was taken, or no further than the PAT when it was not.
            EXPECT_EQ(logTexts().last(), row.Whole() ? "NIT Read Complete!" : "PAT Read Failed!");
        }
    }

    // The one walker of packet runs (output read-backs, the single-channel
    // multiplexer's capture, the PSI memories): the sections of a packet
    // whose end is the run's.
    void packetRuns(bool followPmts) {
        for (const SectionBehindRow& row : kSectionBehindRows) {
            SCOPED_TRACE(row.what);
            const QByteArray packet = packetEndingWith(pmtOf(1) + row(pmtOf(2)));
            psi::TRunWalk walk;
            walk.packetCount = walk.walkedPackets = 1;
            walk.usePointerField = true;
            walk.followPmts = followPmts;
            std::vector<int> handed;
            psi::WalkSections(reinterpret_cast<const uint8_t*>(packet.constData()), walk,
                              [&](uint8_t, QByteArrayView section) {
                                  // Bytes 3 and 4 of a PMT section are its program_number, high
                                  // byte first. The casts matter because char may be signed, and a
                                  // byte of 0x80 or more would then spoil the sum of the two.
                                  handed.push_back((uint8_t(section[3]) << 8) | uint8_t(section[4]));
                              });
            // The second PMT is handed over only if the walk follows PMTs and the section is
            // whole. Without followPmts even a whole one is passed over, so each row gives just
            // program 1.
            EXPECT_EQ(handed, followPmts && row.Whole() ? kBoth : std::vector<int>{1});
            // A run's own section as the row makes it stand.
            const QByteArray alone = packetEndingWith(row(pmtOf(2)));
            // The same list is used again for the lone section, so the programs of the first walk
            // must go. This time the callback ignores the bytes and adds a marker, as only the
            // number of calls counts.
            handed.clear();
            psi::WalkSections(reinterpret_cast<const uint8_t*>(alone.constData()), walk,
                              [&](uint8_t, QByteArrayView) { handed.push_back(2); });
            EXPECT_EQ(handed.size(), row.Whole() ? 1u : 0u);
        }
    }
};

} // namespace

TEST_P(SectionBuffers, ASectionIsTakenOnlyWhole) {
    // Each case returns its driver's void call, so a failed ASSERT inside a driver ends the test
    // at once, and the failure below the switch is reached only by a buffer that has no case.
    switch (GetParam().buffer) {
    case psi::SectionBuffer::MultiFunCapture: return multiFunCapture();
    case psi::SectionBuffer::QamOneCapture: return qamOneCapture();
    case psi::SectionBuffer::InputMuxCapture: return inputMuxCapture();
    case psi::SectionBuffer::EncoderCapture: return encoderCapture();
    case psi::SectionBuffer::QamInputRun: return qamInputRun();
    case psi::SectionBuffer::PacketRunPmts: return packetRuns(true);
    case psi::SectionBuffer::PacketRun: return packetRuns(false);
    case psi::SectionBuffer::ModulatorCapture: return modulatorCapture();
    }
    ADD_FAILURE() << "no driver for this buffer";
}

// The parameters come straight from the reader's own table, so a buffer added there gets a test by
// itself, and that test fails until the switch above has a driver for it.
INSTANTIATE_TEST_SUITE_P(EveryBuffer, SectionBuffers, ::testing::ValuesIn(psi::kSectionBuffers), bufferName);
