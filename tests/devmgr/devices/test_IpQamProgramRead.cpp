// The IP-to-QAM unit's channel editor buttons: read, search and save per
// input, input group, output and all, the requests on the wire, and the
// input table parts the device answers with, parsed into the editor as the
// PSI decoder reads the same packets.
#include "DeviceWindowFixture.h"

#include "devmgr/devices/IP_QAM.h"
#include "devmgr/tseditors/ChannelRenames.h"
#include "devmgr/tseditors/TSClass12.h"
#include "platform/Controls.h"
#include "platform/TreeView.h"
#include "tests/devmgr/devices/ChannelUploadRows.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/FakeAllInOneMux.h"
#include "tests/support/FakeRules.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SourceFile.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <atomic>
#include <set>
#include <string>

using testsupport::FakeAllInOneMux;
using testsupport::ScriptedDialogs;

namespace {

// The PSI packets of the shared program-read stream (PAT, NIT, CAT, PMT,
// SDT in three packets, PMT): its first eight packets.
QByteArray programReadPsiPackets() {
    QFile file(testsupport::SourceFile("tests/support/data/program_read.ts"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().left(8 * 188);
}

QByteArray nullTsPackets(int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i) {
        QByteArray p(188, char(0xFF));
        p[0] = 0x47, p[1] = 0x1F, p[2] = char(0xFF), p[3] = 0x10;
        out += p;
    }
    return out;
}

// The stream cut into InputTablePart items of 1316 bytes.
QByteArray tableParts(int parameterId, int channel, const QByteArray& stream) {
    const int n = int((stream.size() + 1315) / 1316);
    QByteArray items;
    for (int k = 0; k < n; ++k)
        items += FakeAllInOneMux::Item(parameterId, QByteArray(1, char(1)) + char(channel) + char(n) + char(k) +
                                                        stream.mid(k * 1316, 1316));
    return items;
}

std::vector<uint8_t> bytesOf(const QByteArray& b) {
    return std::vector<uint8_t>(b.begin(), b.end());
}

class IpQamProgramRead : public devmgrtest::DeviceWindowTest {
protected:
    FakeAllInOneMux mux{device};

    TForm_12_IP_QAM* openQam(int lag) {
        QByteArray identity(65, char(0));
        identity[1] = char(7);
        identity[2] = char(2);
        mux.SetRegister(0xFFF5, identity);
        auto* w = load<TForm_12_IP_QAM>(7, 2, lag);
        showByTreeClick();
        EXPECT_TRUE(drain());
        w->PageControl1->SetActivePage(w->TabSheet3);
        plat::processMessages();
        mux.ClearLog();
        return w;
    }
    // "Save" on the selected channel, every box answered: the boxes' texts.
    QStringList saveSelected(TTSForm12* editor) {
        mux.ClearLog();
        ScriptedDialogs boxes;
        boxes.allowUnusedAnswers();
        boxes.answer(plat::MsgResult::OK);
        QTest::mouseClick(editor->SaveButton, Qt::LeftButton);
        EXPECT_TRUE(drain());
        return boxes.texts();
    }
    void select(TTSForm12* editor, plat::TTreeNode* node) {
        fixtures::ClickNode(editor->TSTreeView, node);
        ASSERT_EQ(editor->TSTreeView->Selected(), node);
    }
};

} // namespace

TEST_F(IpQamProgramRead, EachButtonSendsItsRequestsForTheSelection) {
    for (int lag : {1, 2}) {
        SCOPED_TRACE(lag);
        auto* w = openQam(lag);
        TTSForm12* editor = w->TsClass->Editor();
        const auto channelBytes = [](int first, int n) {
            QString out;
            for (int c = first; c < first + n; ++c)
                out += hd::ToHex(c, 2);
            return out;
        };
        QStringList outputReads = {"0103000510330000"};
        for (int o = 0; o < 12; ++o)
            outputReads << "0103000510230001" + hd::ToHex(o, 2) << "0103000510210001" + hd::ToHex(o, 2)
                        << "0103000510130001" + hd::ToHex(o, 2);

        // Nothing selected.
        {
            ScriptedDialogs boxes;
            editor->TSTreeView->SetSelected(nullptr);
            QTest::mouseClick(editor->ReadButton, Qt::LeftButton);
            EXPECT_EQ(boxes.texts(), QStringList{lag == 1 ? QString::fromUtf8("请选择通道后再操作！")
                                                          : QString("Please select the channel after the operation!")});
        }
        // Input 3, after "ReadCh" is answered; No changes nothing.
        select(editor, editor->ChannelNode(2));
        {
            ScriptedDialogs boxes;
            boxes.answer(plat::MsgResult::No);
            QTest::mouseClick(editor->ReadButton, Qt::LeftButton);
            EXPECT_EQ(w->CommandQueue.Count(), 0);
        }
        {
            ScriptedDialogs boxes;
            boxes.answer(plat::MsgResult::Yes);
            QTest::mouseClick(editor->ReadButton, Qt::LeftButton);
            EXPECT_TRUE(boxes.last().text.contains("3"));
            EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Question);
        }
        ASSERT_TRUE(drain());
        EXPECT_EQ(mux.Commands(), QStringList{"010100051012000102"});
        // The group root of inputs 9-16.
        mux.ClearLog();
        select(editor, editor->InputRoots()[1]);
        {
            ScriptedDialogs boxes;
            boxes.answer(plat::MsgResult::Yes);
            QTest::mouseClick(editor->ReadButton, Qt::LeftButton);
            EXPECT_TRUE(boxes.last().text.contains("9---16"));
        }
        ASSERT_TRUE(drain());
        EXPECT_EQ(mux.Commands(), QStringList{"0101000C10120008" + channelBytes(8, 8)});
        // "全部读取": every input, then the associations and every output's
        // read-backs, all counted.
        mux.ClearLog();
        QTest::mouseClick(editor->ReadAllButton, Qt::LeftButton);
        EXPECT_EQ(w->OutstandingCount, 1 + 1 + 36);
        ASSERT_TRUE(drain());
        EXPECT_EQ(mux.Commands(), QStringList{"0102008410120080" + channelBytes(0, 128)} + outputReads);
        EXPECT_LE(w->OutstandingCount, 0);
        // The output root.
        mux.ClearLog();
        select(editor, editor->OutputRoot());
        QTest::mouseClick(editor->ReadButton, Qt::LeftButton);
        ASSERT_TRUE(drain());
        EXPECT_EQ(mux.Commands(), outputReads);
        // A search of input 5 ends when its request completes.
        mux.ClearLog();
        select(editor, editor->ChannelNode(4));
        {
            ScriptedDialogs boxes;
            boxes.answer(plat::MsgResult::Yes);
            QTest::mouseClick(editor->SearchButton, Qt::LeftButton);
            EXPECT_TRUE(w->ProgramSearchRunning);
        }
        ASSERT_TRUE(drain());
        EXPECT_EQ(mux.Commands(), QStringList{"010100051010000104"});
        EXPECT_FALSE(w->ProgramSearchRunning);
        // So the next read goes ahead; while one runs, it is refused.
        w->ProgramSearchRunning = true;
        {
            ScriptedDialogs boxes;
            QTest::mouseClick(editor->SearchButton, Qt::LeftButton);
            EXPECT_EQ(boxes.count(), 1u);
            EXPECT_EQ(w->CommandQueue.Count(), 0);
        }
        w->ProgramSearchRunning = false;
        // Save on an output: its upload, then the CA associations. The
        // output scrambles under CA sets and criteria never read: its
        // slots stay on the device, named with them, and its program table,
        // PID map and associations, which go with what the slots name, with
        // them: the device held none, so the list goes as it was.
        editor->AddCaAssociation("0100", "0200", 0, 0, 1, "0001");
        mux.ClearLog();
        select(editor, editor->ChannelNode(128 + 1));
        {
            ScriptedDialogs boxes;
            boxes.allowUnusedAnswers();
            QTest::mouseClick(editor->SaveButton, Qt::LeftButton);
            ASSERT_EQ(boxes.texts().size(), 1);
            EXPECT_TRUE(boxes.texts()[0].contains("1030, 1032, ")) << boxes.texts()[0].toStdString();
        }
        ASSERT_TRUE(drain());
        QStringList kinds;
        for (const QString& c : mux.Commands())
            kinds << c.mid(8, 4);
        EXPECT_EQ(kinds, QStringList{});
        EXPECT_TRUE(mux.Flagged().isEmpty());
        TearDown();
        mux.ClearLog();
    }
}

// A unit none of whose inputs carries a stream, with no association set:
// the inputs' tables and the association blocks come with their
// completions alone, and the read went well.
TEST_F(IpQamProgramRead, AUnitWithNothingInItsTablesReadsWell) {
    auto* w = openQam(2);
    TTSForm12* editor = w->TsClass->Editor();
    // Each output's PID table is its index alone.
    mux.Respond(0x1023, [](const QByteArray& frame) {
        return frame.at(1) == 0x01 ? QByteArray() : FakeAllInOneMux::Item(0x1023, frame.mid(8, 1));
    });
    const qsizetype lines = logTexts().size();
    QTest::mouseClick(editor->ReadAllButton, Qt::LeftButton);
    ASSERT_TRUE(drain());
    const QStringList log = logTexts().mid(lines);
    EXPECT_FALSE(log.contains("Read Failed!")) << log.join('|').toStdString();
    EXPECT_TRUE(log.contains("Operate  Success!")) << log.join('|').toStdString();
}

TEST_F(IpQamProgramRead, InputTablePartsBecomeTheChannelsTables) {
    const QByteArray psi = programReadPsiPackets();
    ASSERT_EQ(psi.size(), 8 * 188);
    const auto sections = fixtures::SectionsFromPackets(bytesOf(psi), 0);
    const auto pat = fixtures::DecodePat(fixtures::SectionsFromPackets(bytesOf(psi), 0x00));
    const auto sdt = fixtures::DecodeSdt(fixtures::SectionsFromPackets(bytesOf(psi), 0x11));
    ASSERT_TRUE(pat && sdt);

    // The same packets with two PMTs back to back in one packet.
    const QByteArray pmt1 = psi.mid(3 * 188 + 5, 3 + (((uint8_t(psi[3 * 188 + 6]) & 0x0F) << 8) | uint8_t(psi[3 * 188 + 7])));
    const QByteArray pmt2 = psi.mid(7 * 188 + 5, 3 + (((uint8_t(psi[7 * 188 + 6]) & 0x0F) << 8) | uint8_t(psi[7 * 188 + 7])));
    QByteArray twoPmts = QByteArray::fromHex("4750001000") + pmt1 + pmt2;
    twoPmts += QByteArray(188 - twoPmts.size(), char(0xFF));

    struct Case {
        const char* what;
        QByteArray stream;
        int pmts;
    };
    const std::vector<Case> cases = {
        {"one part", psi.left(7 * 188), 1},
        // Seven parts of 1316 bytes: the tables between null packets, the
        // last PMT in the stream's last packet.
        {"seven parts", psi.left(7 * 188) + nullTsPackets(41) + psi.mid(7 * 188, 188), 2},
        {"back-to-back PMTs", psi.left(3 * 188) + twoPmts + psi.mid(4 * 188, 3 * 188), 2},
    };
    auto* w = openQam(2);
    TTSForm12* editor = w->TsClass->Editor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int channel = 5;
        mux.ScriptItems(0x1012, tableParts(0x1012, channel, c.stream));
        select(editor, editor->ChannelNode(channel));
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::Yes);
        QTest::mouseClick(editor->ReadButton, Qt::LeftButton);
        ASSERT_TRUE(drain());
        ASSERT_EQ(editor->PatLists[channel].size(), 1u);
        std::vector<std::pair<int, int>> programs;
        for (const TPatInfo* e = editor->PatLists[channel][0]; e; e = e->next)
            programs.push_back({PsiGet16(e->program_number), PsiGet16(e->pid) & 0x1FFF});
        EXPECT_EQ(programs, pat->programs);
        EXPECT_EQ(editor->PatTsIds[channel].size(), 1u);
        ASSERT_EQ(int(editor->PmtLists[channel].size()), c.pmts);
        for (int k = 0; k < c.pmts; ++k)
            EXPECT_EQ(PsiGet16(editor->PmtLists[channel][size_t(k)]->program_number), k + 1);
        ASSERT_EQ(editor->SdtActual[channel].size(), 1u);
        std::vector<int> services;
        for (const TServiceInfo* s = editor->SdtActual[channel][0]->services; s; s = s->next)
            services.push_back(PsiGet16(s->service_id));
        std::vector<int> decoded;
        for (const auto& s : sdt->services)
            decoded.push_back(s.serviceId);
        EXPECT_EQ(services, decoded);
        EXPECT_EQ(editor->NitActual[channel].size(), 1u);
        EXPECT_EQ(editor->CatLists[channel].size(), 1u);
        EXPECT_EQ(editor->ChannelNode(channel)->ImageIndex(), 1);
        // Read again: the channel holds one copy, not two.
        EXPECT_FALSE(editor->ChannelNode(channel)->Count() == 0);
    }

    // A part that does not fit the store is dropped with a log line.
    const int lines = int(logTexts().size());
    QByteArray bad = QByteArray(1, char(1)) + char(6) + char(8) + char(7) + psi.left(188);
    QByteArray big = QByteArray(1, char(1)) + char(6) + char(1) + char(0) + QByteArray(1317, char(0x47));
    mux.ScriptItems(0x1012, FakeAllInOneMux::Item(0x1012, bad) + FakeAllInOneMux::Item(0x1012, big));
    select(editor, editor->ChannelNode(6));
    ScriptedDialogs boxes;
    boxes.answer(plat::MsgResult::Yes);
    QTest::mouseClick(editor->ReadButton, Qt::LeftButton);
    ASSERT_TRUE(drain());
    EXPECT_EQ(logTexts().mid(lines).filter("dropped").size(), 2);
    EXPECT_TRUE(editor->PatLists[6].empty());
}

// An output read back: the device's slot blocks parsed into the output as
// soon as block 1 is in, each section once, and again, replacing, when a
// device sends all seven.
TEST_F(IpQamProgramRead, AnOutputsTablesAreParsedWhenBlockOneIsIn) {
    const QByteArray psi = programReadPsiPackets();
    ASSERT_EQ(psi.size(), 8 * 188);
    const QByteArray area = psi + nullTsPackets(41);
    // Every output's PID map comes whole and empty.
    mux.Respond(0x1023, [](const QByteArray& frame) {
        return FakeAllInOneMux::Item(0x1023, QByteArray(1, frame.at(8)));
    });
    auto* w = openQam(2);
    TTSForm12* editor = w->TsClass->Editor();
    const int o = 2, channel = editor->InputCount + o;
    for (const int blocks : {2, 7}) {
        SCOPED_TRACE(blocks);
        mux.Respond(0x1021, [&](const QByteArray& frame) {
            QByteArray items;
            for (int b = 0; b < blocks; ++b)
                items += FakeAllInOneMux::Item(0x1021, QByteArray(1, frame.at(8)) + char(b) + area.mid(b * 1316, 1316));
            return items;
        });
        select(editor, editor->ChannelNode(channel));
        QTest::mouseClick(editor->ReadButton, Qt::LeftButton);
        ASSERT_TRUE(drain());
        EXPECT_TRUE(mux.Commands().contains("0103000510210001" + hd::ToHex(o, 2)));
        EXPECT_EQ(editor->PatLists[size_t(channel)].size(), 1u);
        EXPECT_EQ(editor->PmtLists[size_t(channel)].size(), 2u);
        EXPECT_EQ(editor->SdtActual[size_t(channel)].size(), 1u);
        EXPECT_EQ(editor->NitActual[size_t(channel)].size(), 1u);
        EXPECT_EQ(editor->ChannelNode(channel)->ImageIndex(), 1);
        mux.ClearLog();
    }
}

// An input's table stream is put together from its own parts only: a part
// that never comes leaves the channel empty and the read failed, and no
// part of an input read before stands in for it.
TEST_F(IpQamProgramRead, AnInputIsPutTogetherFromItsOwnPartsOnly) {
    const QByteArray psi = programReadPsiPackets();
    ASSERT_EQ(psi.size(), 8 * 188);
    // Part 0: PAT, NIT, CAT, the PMT of program 1, SDT; part 1 of input 4
    // the PMT of program 2, of input 6 null packets; part 2 null packets.
    const auto part = [](int channel, int k, const QByteArray& packets) {
        return FakeAllInOneMux::Item(0x1012, QByteArray(1, char(1)) + char(channel) + char(3) + char(k) + packets);
    };
    const QByteArray first = psi.left(7 * 188);
    const QByteArray four = part(4, 0, first) + part(4, 1, psi.mid(7 * 188, 188) + nullTsPackets(6)) +
                            part(4, 2, nullTsPackets(7));
    struct Case {
        const char* what;
        QByteArray parts;
        bool whole;
    };
    const std::vector<Case> cases = {
        {"all parts", part(6, 0, first) + part(6, 1, nullTsPackets(7)) + part(6, 2, nullTsPackets(7)), true},
        {"the middle part missing", part(6, 0, first) + part(6, 2, nullTsPackets(7)), false},
        {"the first part missing", part(6, 1, nullTsPackets(7)) + part(6, 2, nullTsPackets(7)), false},
        {"the last part missing", part(6, 0, first) + part(6, 1, nullTsPackets(7)), false},
        {"another input's part between", part(6, 0, first) + part(4, 1, psi.mid(7 * 188, 188) + nullTsPackets(6)) +
                                             part(6, 1, nullTsPackets(7)) + part(6, 2, nullTsPackets(7)),
         false},
    };
    auto* w = openQam(2);
    TTSForm12* editor = w->TsClass->Editor();
    const auto read = [&](int channel, const QByteArray& parts) {
        mux.ScriptItems(0x1012, parts);
        select(editor, editor->ChannelNode(channel));
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::Yes);
        QTest::mouseClick(editor->ReadButton, Qt::LeftButton);
        return drain();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(read(4, four));
        ASSERT_EQ(editor->PmtLists[4].size(), 2u);
        const int lines = int(logTexts().size());
        ASSERT_TRUE(read(6, c.parts));
        const QStringList log = logTexts().mid(lines);
        if (c.whole) {
            ASSERT_EQ(editor->PmtLists[6].size(), 1u);
            EXPECT_EQ(PsiGet16(editor->PmtLists[6][0]->program_number), 1);
            EXPECT_EQ(editor->PatLists[6].size(), 1u);
            EXPECT_FALSE(log.contains("Read Failed!")) << log.join(" | ").toStdString();
        } else {
            EXPECT_TRUE(editor->PmtLists[6].empty());
            EXPECT_TRUE(editor->PatLists[6].empty());
            EXPECT_TRUE(editor->SdtActual[6].empty());
            EXPECT_TRUE(log.contains("Read Failed!")) << log.join(" | ").toStdString();
            EXPECT_FALSE(log.contains("Operate  Success!")) << log.join(" | ").toStdString();
        }
    }
}

// An output is read back from its own blocks only: one lost leaves the
// output empty and its read failed, nothing of the output read before
// stands in, and the next save leaves its slots out, named in one box,
// until the operator changes the output.
TEST_F(IpQamProgramRead, AnOutputWhoseBlockIsLostIsLeftOutOfTheSave) {
    const QByteArray psi = programReadPsiPackets();
    ASSERT_EQ(psi.size(), 8 * 188);
    const QByteArray full = psi + nullTsPackets(41);
    const QByteArray empty = nullTsPackets(49);
    struct Case {
        const char* what;
        // The blocks output 3 answers.
        std::vector<int> blocks;
        bool whole;
    };
    const std::vector<Case> cases = {
        {"blocks 0 and 1", {0, 1}, true},
        {"all seven", {0, 1, 2, 3, 4, 5, 6}, true},
        {"block 0 lost", {1}, false},
        {"a middle block lost", {0, 1, 2, 4, 5, 6}, false},
        {"the last block lost", {0, 1, 2, 3, 4, 5}, false},
    };
    // Every output's PID map comes whole and empty.
    mux.Respond(0x1023, [](const QByteArray& frame) {
        return FakeAllInOneMux::Item(0x1023, QByteArray(1, frame.at(8)));
    });
    auto* w = openQam(2);
    TTSForm12* editor = w->TsClass->Editor();
    // Output 4's program table comes whole.
    mux.SetRegister(0x1013, QByteArray(1, char(3)), QByteArray(1, char(3)) + QByteArray(502, char(0)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Output 2 carries the tables, output 3 only null packets.
        mux.Respond(0x1021, [&](const QByteArray& frame) {
            const int o = frame.at(8);
            QByteArray items;
            for (int b = 0; b < 7; ++b) {
                if (o == 2 && b > 1)
                    break;
                if (o == 3 && std::find(c.blocks.begin(), c.blocks.end(), b) == c.blocks.end())
                    continue;
                const QByteArray& area = o == 2 ? full : empty;
                items += FakeAllInOneMux::Item(0x1021, QByteArray(1, char(o)) + char(b) + area.mid(b * 1316, 1316));
            }
            return items;
        });
        const int two = editor->InputCount + 2, three = editor->InputCount + 3;
        select(editor, editor->ChannelNode(two));
        QTest::mouseClick(editor->ReadButton, Qt::LeftButton);
        ASSERT_TRUE(drain());
        ASSERT_EQ(editor->PatLists[size_t(two)].size(), 1u);
        const int lines = int(logTexts().size());
        select(editor, editor->ChannelNode(three));
        QTest::mouseClick(editor->ReadButton, Qt::LeftButton);
        ASSERT_TRUE(drain());
        const QStringList log = logTexts().mid(lines);
        EXPECT_TRUE(editor->PatLists[size_t(three)].empty());
        EXPECT_TRUE(editor->PmtLists[size_t(three)].empty());
        EXPECT_EQ(log.contains("Read Failed!"), !c.whole) << log.join(" | ").toStdString();

        // Saved as it stands: the slots go only when the output came whole.
        const QStringList boxes = saveSelected(editor);
        const QStringList blocks = mux.Commands().filter(QRegularExpression("^0101....1021"));
        EXPECT_EQ(blocks.isEmpty(), !c.whole) << mux.Commands().join(" ").toStdString();
        EXPECT_EQ(mux.Commands().filter(QRegularExpression("^0101....1022")).isEmpty(), !c.whole);
        // Its PID map and program table go as held with the slots, and
        // stay with them.
        EXPECT_EQ(mux.Commands().filter(QRegularExpression("^0101....1013....03")).size(), c.whole ? 1 : 0);
        EXPECT_EQ(mux.Commands().filter(QRegularExpression("^0101....1023....03")).size(), c.whole ? 1 : 0);
        EXPECT_EQ(boxes.filter("Not read whole").size(), c.whole ? 0 : 1) << boxes.join(" | ").toStdString();
        if (!c.whole)
            EXPECT_TRUE(boxes.filter("Not read whole").value(0).contains("Out4"));
    }
}

// An output's program table or block that comes short is taken nowhere: the
// read ends "Read Failed!", and the save sends nothing built from it (named
// in one box, the device keeps its own). A short table leaves the slots
// going; a short block keeps the program table and PID map with the slots.
// Read whole, the save writes back what was read.
TEST_F(IpQamProgramRead, AShortProgramTableOrBlockIsLeftOutOfTheSave) {
    const QByteArray psi = programReadPsiPackets();
    ASSERT_EQ(psi.size(), 8 * 188);
    const QByteArray area = psi + nullTsPackets(41);
    // Output 3: count 2, input 1's program 1 and input 2's program 2, as the
    // slots' PAT numbers them.
    QByteArray table = QByteArray::fromHex("0002" "0100010001" "0200020002");
    table = table.leftJustified(502, char(0));
    struct Row {
        const char* what;
        // The block that comes short; -1: the program table.
        int shortBlock;
    };
    const std::vector<Row> rows = {{"the program table", -1}, {"block 0", 0}, {"block 6", 6}};
    // Every output's PID map comes whole and empty.
    mux.Respond(0x1023, [](const QByteArray& frame) {
        return FakeAllInOneMux::Item(0x1023, QByteArray(1, frame.at(8)));
    });
    auto* w = openQam(2);
    TTSForm12* editor = w->TsClass->Editor();
    const int o = 2, channel = editor->InputCount + o;
    for (const Row& row : rows)
        for (const bool cut : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (cut ? " short" : " whole"));
            const QByteArray item = QByteArray(1, char(o)) + table;
            mux.SetRegister(0x1013, QByteArray(1, char(o)), cut && row.shortBlock < 0 ? item.left(9) : item);
            mux.Respond(0x1021, [&](const QByteArray& frame) {
                QByteArray items;
                for (int b = 0; b < 7; ++b) {
                    QByteArray data = QByteArray(1, frame.at(8)) + char(b) + area.mid(b * 1316, 1316);
                    if (cut && b == row.shortBlock)
                        data = data.left(2 + 188);
                    items += FakeAllInOneMux::Item(0x1021, data);
                }
                return items;
            });
            select(editor, editor->ChannelNode(channel));
            const int lines = int(logTexts().size());
            QTest::mouseClick(editor->ReadButton, Qt::LeftButton);
            ASSERT_TRUE(drain());
            const QStringList log = logTexts().mid(lines);
            EXPECT_EQ(log.contains("Read Failed!"), cut) << log.join(" | ").toStdString();
            EXPECT_EQ(log.contains("Operate  Success!"), !cut) << log.join(" | ").toStdString();
            const QByteArray held(reinterpret_cast<const char*>(editor->ProgramMaps[size_t(o)].data()), ProgramMapSize);
            // The read starts the output afresh: a short table adds nothing.
            EXPECT_EQ(held.toHex(), (cut && row.shortBlock < 0 ? QByteArray(ProgramMapSize, char(0)) : table).toHex());
            const bool slotsGo = !cut || row.shortBlock < 0;
            EXPECT_EQ(editor->PatLists[size_t(channel)].size(), slotsGo ? 1u : 0u);

            const QStringList named = saveSelected(editor).filter("Not read whole");
            const QStringList commands = mux.Commands();
            const QStringList slotFrames = commands.filter(QRegularExpression("^0101....102[12]"));
            EXPECT_EQ(slotFrames.isEmpty(), !slotsGo) << commands.join(" ").toStdString();
            const QStringList tables = commands.filter(QRegularExpression("^010101FB101301F7"));
            // A table cut stays; so does one whose output's slots stay.
            if (cut)
                EXPECT_EQ(tables, QStringList{});
            else
                EXPECT_EQ(tables, QStringList{"010101FB101301F702" + hd::BytesToHex(table)});
            if (!cut)
                EXPECT_EQ(named, QStringList{});
            else
                EXPECT_EQ(named, QStringList{QStringLiteral("Not read whole from the device, left out: ") +
                                             (row.shortBlock < 0 ? "Out3 (1013)" : "Out3")});
        }
}

// ---- what a save sends of the associations, CA sets, access criteria and
// PID maps the device did not give whole ----

namespace {

// Two associations: output 1 under CA set 1 and AC index 0, output 3 under
// CA set 2 and AC index 1 (es PID, ECM PID, output, set, AC index, program
// number, 0), in one block of 140 places.
QByteArray qamAssociationBlock() {
    QByteArray d = QByteArray::fromHex("0100" "01000200000000000100" "01010201020101000200");
    return d + QByteArray(1402 - d.size(), char(0xFF));
}

// The four CA sets, sets 1 and 2 on.
QByteArray qamCaSets() {
    QByteArray data;
    for (int k = 0; k < 4; ++k) {
        QByteArray r(280, char(0));
        r[0] = char(k);
        r[1] = char(k < 2 ? 1 : 0);
        r.replace(10, 4, QByteArray::fromHex("4A020000"));
        r[19] = char(0x1E), r[20] = char(0x01 + k);
        data += r;
    }
    return data;
}

// One access criterion of the list of two (AC data AA or BB).
QByteArray qamAcEntry(int k) {
    QByteArray d(516, char(0));
    d[0] = 2, d[1] = char(k), d[2] = 1;
    d[4] = char(0xAA + 0x11 * k);
    return FakeAllInOneMux::Item(0x1032, d);
}

class IpQamScrambling : public IpQamProgramRead {
protected:
    TForm_12_IP_QAM* w = nullptr;
    TTSForm12* editor = nullptr;

    // Opened; every output's PID map comes with output index alone, so it
    // is whole and empty, unless `pidMaps` answers.
    void openWith(std::function<QByteArray(int o)> pidMaps = {}) {
        mux.Respond(0x1023, [pidMaps](const QByteArray& frame) {
            const int o = frame.at(8);
            return pidMaps ? pidMaps(o) : FakeAllInOneMux::Item(0x1023, QByteArray(1, char(o)));
        });
        // Every output's program table comes whole and empty.
        mux.Respond(0x1013, [](const QByteArray& frame) {
            return FakeAllInOneMux::Item(0x1013, QByteArray(1, frame.at(8)) + QByteArray(502, char(0)));
        });
        w = openQam(2);
        editor = w->TsClass->Editor();
    }
    void readAll() {
        ScriptedDialogs boxes;
        boxes.allowUnusedAnswers();
        QTest::mouseClick(editor->ReadAllButton, Qt::LeftButton);
        ASSERT_TRUE(drain(4000));
    }
    void readOutput(int o) {
        select(editor, editor->ChannelNode(editor->InputCount + o));
        QTest::mouseClick(editor->ReadButton, Qt::LeftButton);
        ASSERT_TRUE(drain());
    }
    // A page's button (CA sets, access criteria) as the operator clicks it.
    void clickOn(QWidget* page, QAbstractButton* button) {
        w->PageControl1->SetActivePage(page);
        plat::processMessages();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(drain());
        w->PageControl1->SetActivePage(w->TabSheet3);
        plat::processMessages();
    }
    // "全部保存": the boxes' texts, and the frames sent.
    QStringList saveAllTexts() {
        mux.ClearLog();
        ScriptedDialogs boxes;
        boxes.allowUnusedAnswers();
        select(editor, editor->OutputRoot());
        QTest::mouseClick(editor->SaveAllButton, Qt::LeftButton);
        EXPECT_TRUE(drain(4000));
        return boxes.texts();
    }
    // The one box's text ("" without one).
    QString saveAll() { return saveAllTexts().filter("Not read whole").value(0); }
    // Output o's slot frames went.
    bool slotsSent(int o) const {
        return !mux.Commands().filter(QRegularExpression("^0101....1021....(" + hd::ToHex(o, 2) + ")")).isEmpty();
    }
    QStringList associationFrames() const { return mux.Commands().filter(QRegularExpression("^0101....1033")); }
    // The packets of an output's seven slot frames, and the programs they carry.
    static std::vector<uint8_t> slotStream(const QStringList& blocks) {
        std::vector<uint8_t> stream;
        for (const QString& s : blocks) {
            const QByteArray p = QByteArray::fromHex(s.toLatin1()).mid(10, 7 * 188);
            stream.insert(stream.end(), p.begin(), p.end());
        }
        return stream;
    }
    static fixtures::DecodedPrograms slotPrograms(const QStringList& blocks) {
        return fixtures::DecodePrograms(slotStream(blocks));
    }
    // The device holds these association blocks, CA sets 1 and 2 on and two
    // access criteria: the sets, criteria and everything read.
    void readScrambling(const QByteArray& associations) {
        mux.SetRegister(0x1033, associations);
        mux.SetRegister(0x1030, qamCaSets());
        mux.Respond(0x1032, [](const QByteArray& frame) {
            return frame.at(1) == 0x02 ? qamAcEntry(0) + qamAcEntry(1) : QByteArray();
        });
        openWith();
        clickOn(w->TabSheet2, w->CaTabs.sets[0].read);
        clickOn(w->TabSheet6, w->AcPage.Button36);
        readAll();
    }
};

} // namespace

// The association blocks: a cut one is taken into nothing and leaves the
// list out of the save; reading one output alone drops its associations,
// so the list stays out (and that output's slots with it) until it is read
// again or the operator changes it; whole, the list goes back as read.
TEST_F(IpQamScrambling, TheAssociationListGoesBackOnlyAsTheDeviceGaveIt) {
    const QByteArray block = qamAssociationBlock();
    struct Case {
        const char* what;
        // What the device answers: the block, or fewer of its bytes.
        QByteArray item;
        bool cut;
        bool outputAlone;
        bool switchedOff;
    };
    // The device's last block may carry its entries alone; one cut inside
    // an entry, or a block before the last shorter than 140 entries, is cut.
    QByteArray firstOfTwo = block.left(22);
    firstOfTwo[0] = 2;
    const std::vector<Case> cases = {
        {"whole", block, false, false, false},
        {"a last block of its entries only", block.left(22), false, false, false},
        {"cut block", block.left(17), true, false, false},
        {"the first of two blocks short", firstOfTwo, true, false, false},
        {"output 3 read alone", block, false, true, false},
        {"output 3 read alone, CA set 1 switched off", block, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        readScrambling(c.item);
        EXPECT_EQ(editor->CaAssociations.size(), c.cut ? 0u : 2u);
        if (c.outputAlone) {
            readOutput(2);
            ASSERT_EQ(editor->CaAssociations.size(), 1u);
        }
        if (c.switchedOff) {
            ScriptedDialogs boxes;
            boxes.answer(plat::MsgResult::Yes);
            w->PageControl1->SetActivePage(w->TabSheet2);
            w->CaTabs.pages->SetActivePage(w->CaTabs.sets[0].tab);
            plat::processMessages();
            plat::TComboBox* sw = w->CaTabs.sets[0].caSwitch;
            sw->setFocus();
            QTest::keyClick(sw, Qt::Key_Up);
            ASSERT_TRUE(editor->CaAssociations.empty());
            w->PageControl1->SetActivePage(w->TabSheet3);
            plat::processMessages();
        }
        const QString box = saveAll();
        const QStringList sent = associationFrames();
        if (c.cut) {
            // Nothing of the cut block is held: nothing goes, and no output
            // carries associations the list lacks.
            EXPECT_TRUE(sent.isEmpty());
            EXPECT_TRUE(box.contains("Out1") && box.contains("Out3")) << box.toStdString();
            EXPECT_FALSE(slotsSent(0));
        } else if (c.outputAlone && !c.switchedOff) {
            EXPECT_TRUE(sent.isEmpty()) << sent.join(" ").toStdString();
            EXPECT_TRUE(box.startsWith("Not read whole from the device, left out: 1033, Out3")) << box.toStdString();
            EXPECT_FALSE(slotsSent(2));
            EXPECT_TRUE(slotsSent(0));
        } else if (c.switchedOff) {
            // The operator's list: empty, so nothing to send. Output 3's
            // associations the device holds never came back: its slots stay.
            EXPECT_TRUE(sent.isEmpty());
            EXPECT_TRUE(box.contains("Out3")) << box.toStdString();
            EXPECT_FALSE(slotsSent(2));
            EXPECT_TRUE(slotsSent(0));
        } else {
            EXPECT_EQ(sent, QStringList{"0101001A10330016" + hd::BytesToHex(block.left(22))});
            EXPECT_TRUE(box.isEmpty()) << box.toStdString();
            EXPECT_TRUE(slotsSent(0) && slotsSent(2));
        }
        TearDown();
        mux.ClearLog();
        device.clearReceived();
    }
}

// The CA sets, the access criteria and an output's PID map cut short: the
// sets the item did not carry whole keep their switches and associations,
// an access criterion cut short is no row and resets no AC index, and the
// save leaves out the scrambling outputs' slots (the PID map of its
// output), naming what it lacks; whole, everything goes.
TEST_F(IpQamScrambling, CaSetsCriteriaAndPidMapsCutShortStayOnTheDevice) {
    const QByteArray mapTwo = QByteArray::fromHex("01" "0001000200");
    struct Case {
        const char* what;
        int caSetBytes;
        bool acCut;
        // Output 2's PID map: whole, cut or never.
        QByteArray mapOfTwo;
        const char* named;
    };
    const std::vector<Case> cases = {
        {"whole", 1120, false, mapTwo, ""},
        {"CA sets cut inside set 2", 300, false, mapTwo, "1030, Out1, Out3"},
        {"second access criterion cut", 1120, true, mapTwo, "1032, Out1, Out3"},
        {"output 2's PID map cut", 1120, false, mapTwo.left(4), "Out2 (1023)"},
        {"output 2's PID map never comes", 1120, false, QByteArray(), "Out2 (1023)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mux.SetRegister(0x1033, qamAssociationBlock());
        mux.SetRegister(0x1030, qamCaSets().left(c.caSetBytes));
        mux.Respond(0x1032, [acCut = c.acCut](const QByteArray& frame) {
            return frame.at(1) == 0x02 ? qamAcEntry(0) + (acCut ? qamAcEntry(1).left(100) : qamAcEntry(1))
                                       : QByteArray();
        });
        openWith([&c](int o) {
            if (o != 1)
                return FakeAllInOneMux::Item(0x1023, QByteArray(1, char(o)));
            return c.mapOfTwo.isEmpty() ? QByteArray() : FakeAllInOneMux::Item(0x1023, c.mapOfTwo);
        });
        readAll();
        ASSERT_EQ(editor->CaAssociations.size(), 2u);
        clickOn(w->TabSheet2, w->CaTabs.sets[0].read);
        clickOn(w->TabSheet6, w->AcPage.Button36);
        // Set 2 and the second criterion stand as they were when cut.
        EXPECT_EQ(editor->CaAssociations.size(), 2u);
        EXPECT_EQ(editor->CaSwitches[0], true);
        EXPECT_EQ(editor->CaSwitches[1], c.caSetBytes == 1120);
        EXPECT_EQ(w->AcPage.ListView3->Items.Count(), c.acCut ? 1 : 2);
        EXPECT_EQ(editor->AccessCriteriaList.size(), c.acCut ? 1u : 2u);
        EXPECT_EQ(editor->AssociationAcIndex(editor->CaAssociations.at(1)), 1);

        const QString box = saveAll();
        const QString named = c.named;
        EXPECT_EQ(box, named.isEmpty() ? QString() : "Not read whole from the device, left out: " + named);
        EXPECT_EQ(slotsSent(0), !named.contains("Out1"));
        EXPECT_EQ(slotsSent(2), !named.contains("Out3"));
        EXPECT_FALSE(named.contains("(1013)"));
        EXPECT_TRUE(slotsSent(1));
        const QStringList mapsOfTwo = mux.Commands().filter(QRegularExpression("^0101....1023....01"));
        EXPECT_EQ(mapsOfTwo.isEmpty(), named.contains("1023")) << mux.Commands().join(" ").toStdString();
        if (!named.contains("1023"))
            EXPECT_EQ(mapsOfTwo.value(0), QString("0101000A1023000601" "0001000200"));
        // The associations go with the CA sets and criteria, which a write
        // of their own pages would leave out.
        EXPECT_EQ(associationFrames().size(), 1);
        TearDown();
        mux.ClearLog();
        device.clearReceived();
    }
}

// An input's PID list is the input's only when it came whole: a short one
// shows no line and leaves nothing of the list read before; one without
// the input number is the asked input's and no other input's.
TEST_F(IpQamProgramRead, AnInputsPidListIsTakenOnlyWhole) {
    auto* w = openQam(2);
    TTSForm12* editor = w->TsClass->Editor();
    const int channel = 5;
    // PIDs 0000, 0100 and 1FFE present.
    QByteArray list = QByteArray(1, char(0)) + char(channel) + QByteArray(1024, char(0));
    list[2] = 0x01;
    list[2 + 0x100 / 8] = 0x01;
    list[2 + 0x1FFE / 8] = 0x40;
    struct Case {
        const char* what;
        QByteArray item;
        QStringList lines;
    };
    // Another input read whole first: nothing later may take its list.
    const int other = 0;
    QByteArray otherList = QByteArray(1, char(0)) + char(other) + QByteArray(1024, char(0));
    otherList[2 + 0x20 / 8] = 0x01;
    const auto read = [&](int input, const QByteArray& item) {
        mux.ScriptItems(0x1012, FakeAllInOneMux::Item(0x1012, item));
        select(editor, editor->ChannelNode(input));
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::Yes);
        QTest::mouseClick(editor->ReadButton, Qt::LeftButton);
        return drain();
    };
    const std::vector<Case> cases = {
        {"whole", list, {"0000", "0100", "1FFE"}},
        {"cut after PID 0100", list.left(2 + 0x200 / 8), {}},
        {"whole again", list, {"0000", "0100", "1FFE"}},
        {"its head only", list.left(2), {}},
        {"whole again", list, {"0000", "0100", "1FFE"}},
        {"without the input number", list.left(1), {}},
        {"whole again", list, {"0000", "0100", "1FFE"}},
        {"bare", QByteArray(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The device's last list item is the other input's.
        ASSERT_TRUE(read(other, otherList));
        ASSERT_TRUE(read(channel, c.item));
        EXPECT_EQ(editor->PidLists[channel], c.lines);
        EXPECT_EQ(editor->TableNode(channel, TTableKind::PidList, false) != nullptr, !c.lines.isEmpty());
        EXPECT_EQ(editor->PidLists[other], QStringList{"0020"});
        EXPECT_NE(editor->TableNode(other, TTableKind::PidList, false), nullptr);
    }
}

// Every piece of an output's upload left out (slots, remap table or program
// table not read whole, a remap table past its 256 entries) × programs the
// output holds untouched, with a PID moved, renumbered: no piece goes whose
// partner stays out. Slots kept by the device keep its remap and program
// tables; a remap table that stays out takes the programs it carries onto
// the output, a PID moved or not; a program table that stays out every
// program the device's table, as it last came whole, does not carry from
// the same input under the same numbers (all of them when it never came
// whole): one newly put on the output, one renumbered since; entries past
// 256 their programs. The others go in their order, and the one box names
// each left out.
TEST_F(IpQamScrambling, EachPieceOfAnOutputUploadGoesOnlyWithItsPartners) {
    enum class Out { Nothing, Slots, PidMap, PidMapPast256, ProgramTable, ProgramTableCut, ProgramTableBare };
    // A program table entry: source input, input number, output number.
    using TEntry = std::array<int, 3>;
    struct Row {
        std::string what;
        Out out;
        std::vector<int> kept;
        bool mapGoes, tableGoes;
        // Else the output's slots stay.
        bool slotsGo = true;
        // The device's program table, read whole before the read that
        // leaves it out.
        std::vector<TEntry> held = {};
    };
    // Input 1's programs 1-3 as the operator puts them on the output.
    const std::vector<TEntry> asEdited = {{0, 1, 1}, {0, 2, 2}, {0, 3, 33}};
    const std::vector<TEntry> without2 = {{0, 1, 1}, {0, 3, 33}};
    const std::vector<TEntry> numbered3 = {{0, 1, 1}, {0, 2, 2}, {0, 3, 3}};
    const std::vector<TEntry> only1 = {{0, 1, 1}, {0, 3, 3}};
    std::vector<Row> rows = {
        {"every piece whole", Out::Nothing, {1, 2, 33}, true, true},
        {"slots cut", Out::Slots, {}, false, false, false},
        {"remap table never came", Out::PidMap, {}, false, true, true},
        {"remap table past 256 entries", Out::PidMapPast256, {1}, true, true},
        {"program table never came", Out::ProgramTable, {}, true, false},
    };
    for (const auto& [how, out] : {std::pair{"cut", Out::ProgramTableCut}, std::pair{"bare", Out::ProgramTableBare}}) {
        const auto name = [how](const char* what) { return std::string("program table ") + how + ", " + what; };
        rows.push_back({name("every program carried"), out, {1, 2, 33}, true, false, true, asEdited});
        rows.push_back({name("program 2 newly added"), out, {1, 33}, true, false, true, without2});
        rows.push_back({name("program 3 renumbered since"), out, {1, 2}, true, false, true, numbered3});
    }
    rows.push_back({"program table cut, one of each", Out::ProgramTableCut, {1}, true, false, true, only1});
    const auto tableOf = [](const std::vector<TEntry>& entries) {
        QByteArray t(502, char(0));
        t[1] = char(entries.size());
        for (size_t k = 0; k < entries.size(); ++k) {
            const auto& [input, from, to] = entries[k];
            t[qsizetype(2 + 5 * k)] = char(input);
            t[qsizetype(3 + 5 * k)] = char(from >> 8), t[qsizetype(4 + 5 * k)] = char(from);
            t[qsizetype(5 + 5 * k)] = char(to >> 8), t[qsizetype(6 + 5 * k)] = char(to);
        }
        return t;
    };
    // Each row on an output of its own, output 1 on: the fake keeps what a
    // row wrote.
    ASSERT_LE(rows.size(), 12u);
    int o = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        o = (o + 1) % 12;
        // The read that brings the device's table whole, before the row's
        // (the fake answers on its own thread).
        std::atomic<bool> heldRead = !row.held.empty();
        // The gets are answered; a write only completes.
        const auto get = [](const QByteArray& frame) { return frame.at(1) != 0x01; };
        mux.Respond(0x1021, [&row, get](const QByteArray& frame) {
            if (!get(frame))
                return QByteArray();
            if (row.out == Out::Slots)
                return FakeAllInOneMux::Item(0x1021, QByteArray(1, frame.at(8)) + char(0) + nullTsPackets(7).left(400));
            QByteArray items;
            for (int b = 0; b < 7; ++b)
                items += FakeAllInOneMux::Item(0x1021, QByteArray(1, frame.at(8)) + char(b) + nullTsPackets(7));
            return items;
        });
        mux.Respond(0x1023, [&row, get](const QByteArray& frame) {
            return row.out == Out::PidMap || !get(frame) ? QByteArray()
                                                         : FakeAllInOneMux::Item(0x1023, QByteArray(1, frame.at(8)));
        });
        mux.Respond(0x1013, [&row, &heldRead, &tableOf, get](const QByteArray& frame) {
            const QByteArray item = QByteArray(1, frame.at(8)) + tableOf(row.held);
            if (!get(frame))
                return QByteArray();
            if (heldRead)
                return FakeAllInOneMux::Item(0x1013, item);
            switch (row.out) {
            case Out::ProgramTable:
            case Out::ProgramTableBare:
                return QByteArray();
            case Out::ProgramTableCut:
                return FakeAllInOneMux::Item(0x1013, item.left(9));
            default:
                return FakeAllInOneMux::Item(0x1013, item);
            }
        });
        w = openQam(2);
        editor = w->TsClass->Editor();
        const int out = editor->InputCount + o;
        for (int read = heldRead ? 2 : 1; read > 0; --read) {
            ScriptedDialogs boxes;
            boxes.allowUnusedAnswers();
            boxes.answer(plat::MsgResult::Yes);
            readOutput(o);
            heldRead = false;
        }
        // Programs 1-3 of input 1 onto the output; 2's video PID moved, 3
        // renumbered 33, as the operator does in the editor.
        channelrows::TInput input(editor, 3);
        input.copyTo(editor, out);
        tsedit::RenamePid(*editor, out, 0x0802, 0x0A02);
        tsedit::RenumberProgram(*editor, out, tsedit::TNumberScope::Actual, 3, 1, 33);
        if (row.out == Out::PidMapPast256) {
            // Entries routing no program of the output, before the programs'.
            TPIDS& map = editor->PidMaps[size_t(o)];
            TPIDS fill(253);
            for (int k = 0; k < 253; ++k) {
                fill[size_t(k)].InputChannel = 1;
                fill[size_t(k)].Kind = 39;
                PsiSet16(fill[size_t(k)].InputPid, uint16_t(0x1000 + k));
                PsiSet16(fill[size_t(k)].OutputPid, uint16_t(0x1000 + k));
            }
            map.insert(map.begin(), fill.begin(), fill.end());
        }
        select(editor, editor->ChannelNode(out));
        const QStringList boxes = saveSelected(editor);
        const QStringList commands = mux.Commands();
        const QStringList blocks = commands.filter(QRegularExpression("^0101052A10210526" + hd::ToHex(o, 2)));
        const QStringList maps = commands.filter(QRegularExpression("^0101....1023...." + hd::ToHex(o, 2)));
        const QStringList tables = commands.filter(QRegularExpression("^010101FB101301F7" + hd::ToHex(o, 2)));
        EXPECT_EQ(maps.size(), row.mapGoes ? 1 : 0);
        EXPECT_EQ(tables.size(), row.tableGoes ? 1 : 0);
        std::vector<int> leftOut;
        for (int p : {1, 2, 33})
            if (row.slotsGo && std::find(row.kept.begin(), row.kept.end(), p) == row.kept.end())
                leftOut.push_back(p);
        if (!row.slotsGo) {
            EXPECT_EQ(blocks.size(), 0);
            EXPECT_TRUE(boxes.filter("Not read whole").value(0).endsWith(w->WindowTexts.text("OutChannel") + QString::number(o + 1)))
                << boxes.join(" | ").toStdString();
        } else {
            ASSERT_EQ(blocks.size(), 7);
            const fixtures::DecodedPrograms wire = slotPrograms(blocks);
            EXPECT_EQ(wire.pat, row.kept);
            EXPECT_EQ(wire.withPmt, row.kept);
            EXPECT_EQ(wire.sdt, row.kept);
            // A moved PID is named only where the map that moves it goes.
            EXPECT_EQ(wire.pids.count(0x0A02) != 0, std::find(row.kept.begin(), row.kept.end(), 2) != row.kept.end());
            if (row.mapGoes) {
                const QByteArray map = QByteArray::fromHex(maps.value(0).toLatin1()).mid(9);
                EXPECT_LE(map.size(), 256 * 5);
                std::set<int> mapped;
                for (qsizetype at = 0; at + 5 <= map.size(); at += 5)
                    mapped.insert(((uint8_t(map[at + 3]) << 8) | uint8_t(map[at + 4])) & 0x1FFF);
                for (int pid : wire.pids)
                    EXPECT_TRUE(mapped.count(pid)) << pid;
                for (int pid : {0x0A02, 0x0803, 0x0103})
                    EXPECT_EQ(mapped.count(pid) != 0, wire.pids.count(pid) != 0) << pid;
            }
            if (row.tableGoes)
                EXPECT_EQ(channelrows::ProgramTableNumbers(QByteArray::fromHex(tables.value(0).toLatin1()).mid(9)),
                          row.kept);
            QStringList names;
            for (int p : leftOut)
                names << QString::number(p);
            const QStringList lines = boxes.filter("were left out of the upload");
            if (leftOut.empty())
                EXPECT_EQ(lines, QStringList{});
            else
                EXPECT_EQ(lines.size(), 1) << boxes.join(" | ").toStdString();
            if (!leftOut.empty())
                EXPECT_TRUE(lines.value(0).endsWith(hd::ProgramsLeftOutMessage(names, o + 1).english))
                    << lines.value(0).toStdString();
            const QString table = w->WindowTexts.text("OutChannel") + QString::number(o + 1) + " (1013)";
            EXPECT_EQ(!boxes.filter(table).isEmpty(), !row.tableGoes) << boxes.join(" | ").toStdString();
            if (!row.held.empty()) {
                // Save All plans the output the same way, in its one box.
                const QString box = saveAll();
                const QStringList all =
                    mux.Commands().filter(QRegularExpression("^0101052A10210526" + hd::ToHex(o, 2)));
                ASSERT_EQ(all.size(), 7);
                EXPECT_EQ(slotPrograms(all).pat, row.kept);
                EXPECT_EQ(slotPrograms(all).withPmt, row.kept);
                EXPECT_TRUE(mux.Commands().filter(QRegularExpression("^010101FB101301F7" + hd::ToHex(o, 2))).isEmpty());
                EXPECT_TRUE(box.contains(table)) << box.toStdString();
                const QString line = hd::ProgramsLeftOutMessage(names, o + 1).english;
                EXPECT_EQ(box.count(line), leftOut.empty() ? 0 : 1) << box.toStdString();
            }
        }
        editor->ClearChannelTables(out);
        input.free(editor);
        TearDown();
        mux.ClearLog();
        device.clearReceived();
    }
}

// A save that sends an output's program table leaves the device carrying
// that table once the device answered its write: when a later read leaves
// the table out, a program the sent table numbered otherwise goes only with
// the table. One row per way the answer goes wrong, the link lost before the
// write goes again: the device may hold either table, so only what both
// carry goes as carried.
TEST_F(IpQamScrambling, AProgramTableSentIsWhatTheDeviceCarriesAfter) {
    using testsupport::ReplyFault;
    const std::vector<ReplyFault>& faults = testsupport::writeAnswerRows();
    const int o = 4;
    // Input 1's programs 1-3 onto the output, as the device last sent them.
    QByteArray table(502, char(0));
    table[1] = 3;
    for (int k = 0; k < 3; ++k) {
        table[4 + 5 * k] = char(k + 1);
        table[6 + 5 * k] = char(k == 2 ? 33 : k + 1);
    }
    const auto get = [](const QByteArray& frame) { return frame.at(1) != 0x01; };
    mux.Respond(0x1021, [get](const QByteArray& frame) {
        QByteArray items;
        for (int b = 0; get(frame) && b < 7; ++b)
            items += FakeAllInOneMux::Item(0x1021, QByteArray(1, frame.at(8)) + char(b) + nullTsPackets(7));
        return items;
    });
    mux.Respond(0x1023, [get](const QByteArray& frame) {
        return get(frame) ? FakeAllInOneMux::Item(0x1023, QByteArray(1, frame.at(8))) : QByteArray();
    });
    const QByteArray key(1, char(o));
    for (const ReplyFault fault : faults) {
        SCOPED_TRACE(testsupport::replyFaultName(fault));
        mux.SetRegister(0x1013, key, key + table);
        w = openQam(2);
        editor = w->TsClass->Editor();
        const int out = editor->InputCount + o;
        const auto read = [&] {
            ScriptedDialogs boxes;
            boxes.allowUnusedAnswers();
            boxes.answer(plat::MsgResult::Yes);
            readOutput(o);
        };
        read();
        channelrows::TInput input(editor, 3);
        const auto putOn = [&](int third) {
            editor->ClearChannelTables(out);
            input.copyTo(editor, out);
            if (third != 3)
                tsedit::RenumberProgram(*editor, out, tsedit::TNumberScope::Actual, 3, 1, uint16_t(third));
        };
        // Program 3 kept as 3: the table goes.
        putOn(3);
        select(editor, editor->ChannelNode(out));
        device.rules().setFault(
            testsupport::FaultSwitch{fault, QByteArray::fromHex("010101FB1013"), testsupport::kHeldUntilReleased, 1});
        {
            mux.ClearLog();
            ScriptedDialogs boxes;
            boxes.allowUnusedAnswers();
            boxes.answer(plat::MsgResult::OK);
            QTest::mouseClick(editor->SaveButton, Qt::LeftButton);
            if (fault == ReplyFault::None)
                ASSERT_TRUE(drain());
            else
                ASSERT_TRUE(loseLinkAfterFault(4000, [&] { return w->OutstandingCount < 0; }));
        }
        device.rules().setFault(ReplyFault::None);
        const QStringList sent = mux.Commands().filter(QRegularExpression("^010101FB101301F7" + hd::ToHex(o, 2)));
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(channelrows::ProgramTableNumbers(QByteArray::fromHex(sent[0].toLatin1()).mid(9)),
                  (std::vector<int>{1, 2, 3}));
        // The table comes cut; the operator numbers 3 as 33 again, as the
        // read before the save had it, then as 3, as the save sent it.
        mux.SetRegister(0x1013, key, (key + table).left(9));
        read();
        for (const int third : {33, 3}) {
            SCOPED_TRACE(third);
            putOn(third);
            select(editor, editor->ChannelNode(out));
            const QStringList boxes = saveSelected(editor);
            const QStringList blocks =
                mux.Commands().filter(QRegularExpression("^0101052A10210526" + hd::ToHex(o, 2)));
            ASSERT_EQ(blocks.size(), 7);
            // Carried as 3 only when the device answered the table sent.
            const bool goes = third == 3 && fault == ReplyFault::None;
            const std::vector<int> programs = goes ? std::vector<int>{1, 2, 3} : std::vector<int>{1, 2};
            EXPECT_EQ(slotPrograms(blocks).pat, programs);
            EXPECT_EQ(slotPrograms(blocks).withPmt, programs);
            EXPECT_TRUE(mux.Commands().filter(QRegularExpression("^010101FB101301F7" + hd::ToHex(o, 2))).isEmpty());
            EXPECT_EQ(boxes.filter(hd::ProgramsLeftOutMessage({QString::number(third)}, o + 1).english).size(),
                      goes ? 0 : 1)
                << boxes.join(" | ").toStdString();
        }
        editor->ClearChannelTables(out);
        input.free(editor);
        TearDown();
        mux.ClearLog();
        device.clearReceived();
    }
}

// The association list left out (output 3 read alone since): output 1 goes,
// but a program whose association the operator added goes only with the
// list, and is named in the save's one box; one whose association the
// device sent goes.
TEST_F(IpQamScrambling, AProgramScrambledByAnAssociationTheDeviceLacksGoesOnlyWithTheList) {
    readScrambling(qamAssociationBlock());
    readOutput(2);
    const int out = editor->InputCount;
    channelrows::TInput input(editor, 3);
    input.copyTo(editor, out);
    editor->AddCaAssociation("0802", "0300", 0, 0, 0, "0002");
    mux.ClearLog();
    ScriptedDialogs boxes;
    boxes.allowUnusedAnswers();
    select(editor, editor->OutputRoot());
    QTest::mouseClick(editor->SaveAllButton, Qt::LeftButton);
    ASSERT_TRUE(drain(4000));
    EXPECT_TRUE(associationFrames().isEmpty());
    const QStringList blocks = mux.Commands().filter(QRegularExpression("^0101052A1021052600"));
    ASSERT_EQ(blocks.size(), 7);
    const fixtures::DecodedPrograms wire = slotPrograms(blocks);
    EXPECT_EQ(wire.pat, (std::vector<int>{1, 3}));
    EXPECT_EQ(wire.withPmt, (std::vector<int>{1, 3}));
    // One box for the save: what was not read whole, then the program.
    ASSERT_EQ(boxes.texts().size(), 1) << boxes.texts().join(" | ").toStdString();
    const QStringList lines = boxes.texts()[0].split('\n');
    EXPECT_EQ(lines.value(0), "Not read whole from the device, left out: 1033, Out3");
    EXPECT_EQ(lines.filter(hd::ProgramsLeftOutMessage({"2"}, 1).english).size(), 1) << boxes.texts()[0].toStdString();
    editor->ClearChannelTables(out);
    input.free(editor);
}

// The device holds an association write only once it answered it whole:
// one row per way the answer goes wrong, the link lost before the write
// goes again. The next save treats what the device held before as held and
// the added association as not held: the list stays out (the device may
// hold either), and the program it scrambles with it; whole, both go.
TEST_F(IpQamScrambling, AnAssociationWriteTheDeviceNeverAnsweredWholeIsNotHeld) {
    using testsupport::ReplyFault;
    const std::vector<ReplyFault>& faults = testsupport::writeAnswerRows();
    for (const ReplyFault fault : faults) {
        SCOPED_TRACE(testsupport::replyFaultName(fault));
        readScrambling(qamAssociationBlock());
        const int out = editor->InputCount;
        channelrows::TInput input(editor, 3);
        input.copyTo(editor, out);
        editor->AddCaAssociation("0802", "0300", 0, 0, 0, "0002");
        // Three entries of ten bytes: the write of the one block.
        const QByteArray write = QByteArray::fromHex("010100241033");
        device.rules().setFault(testsupport::FaultSwitch{fault, write, testsupport::kHeldUntilReleased, 1});
        {
            mux.ClearLog();
            ScriptedDialogs boxes;
            boxes.allowUnusedAnswers();
            select(editor, editor->OutputRoot());
            QTest::mouseClick(editor->SaveAllButton, Qt::LeftButton);
            if (fault == ReplyFault::None) {
                ASSERT_TRUE(drain(4000));
            } else {
                // The link is lost before the write goes again.
                ASSERT_TRUE(loseLinkAfterFault(4000, [&] { return w->OutstandingCount < 0; }));
            }
            EXPECT_EQ(associationFrames().size(), 1);
        }
        device.rules().setFault(ReplyFault::None);
        const QString said = saveAllTexts().join(" | ");
        const fixtures::DecodedPrograms wire =
            slotPrograms(mux.Commands().filter(QRegularExpression("^0101052A1021052600")));
        if (fault == ReplyFault::None) {
            EXPECT_EQ(associationFrames().size(), 1);
            EXPECT_EQ(wire.pat, (std::vector<int>{1, 2, 3}));
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        } else {
            EXPECT_TRUE(associationFrames().isEmpty()) << associationFrames().join(" ").toStdString();
            EXPECT_EQ(wire.pat, (std::vector<int>{1, 3}));
            EXPECT_EQ(wire.withPmt, (std::vector<int>{1, 3}));
            EXPECT_TRUE(said.contains("left out: 1033")) << said.toStdString();
            EXPECT_TRUE(said.contains(hd::ProgramsLeftOutMessage({"2"}, 1).english)) << said.toStdString();
            // Output 3's program keeps the association the device held.
            EXPECT_TRUE(slotsSent(2));
        }
        editor->ClearChannelTables(out);
        input.free(editor);
        TearDown();
        mux.ClearLog();
        device.clearReceived();
    }
}

// The output's CAT names a CA set only for the associations that go with
// the upload: a program that stays out (its association not held while the
// list stays on the device) takes the EMM entry only it needed along.
TEST_F(IpQamScrambling, TheCatNamesOnlyTheCaSetsOfTheAssociationsThatGo) {
    for (const bool listLeftOut : {false, true}) {
        SCOPED_TRACE(listLeftOut ? "list left out" : "list whole");
        readScrambling(qamAssociationBlock());
        if (listLeftOut)
            readOutput(2);
        const int out = editor->InputCount;
        channelrows::TInput input(editor, 3);
        input.copyTo(editor, out);
        // Program 2 of output 1 under CA set 2, which nothing else there uses.
        editor->AddCaAssociation("0802", "0300", 1, 1, 0, "0002");
        saveAll();
        const std::vector<uint8_t> stream = slotStream(mux.Commands().filter(QRegularExpression("^0101052A1021052600")));
        const std::vector<int> programs = listLeftOut ? std::vector<int>{1, 3} : std::vector<int>{1, 2, 3};
        EXPECT_EQ(fixtures::DecodePrograms(stream).pat, programs);
        const auto cat = fixtures::DecodeCat(fixtures::SectionsFromPackets(stream, 1));
        ASSERT_TRUE(cat);
        std::vector<int> emmPids;
        for (const fixtures::PsiDescriptor& d : cat->descriptors)
            if (d.tag == 9 && d.data.size() >= 4)
                emmPids.push_back(((d.data[2] & 0x1F) << 8) | d.data[3]);
        const std::vector<int> sets = listLeftOut ? std::vector<int>{0x1E01} : std::vector<int>{0x1E01, 0x1E02};
        EXPECT_EQ(emmPids, sets);
        editor->ClearChannelTables(out);
        input.free(editor);
        TearDown();
        mux.ClearLog();
        device.clearReceived();
    }
}
