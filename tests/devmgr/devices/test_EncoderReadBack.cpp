// The encoder windows read back the image the device stores (seven blocks)
// and the sections of its last search. When a reply of that read goes
// wrong, the read is not complete and takes nothing of it, and the next
// "Send Program Info" leaves the device's image and PID map as they were
// unless the operator chose the programs since. Program 3 of three was
// ticked and sent first (stored as program 5, beside the four channels).
#include "EncoderProgramInput.h"
#include "EncoderWindowFixture.h"
#include "ReplyFaultRows.h"

#include "common/UploadPlan.h"

#include "tests/support/FakeRules.h"

#include <atomic>
#include <memory>

using namespace devmgrtest;
using testsupport::ReplyFault;

namespace {

// What the device stores: its 49 packets, slot table and PID map.
struct THeld {
    QByteArray packets, table, pidMap;
};

QByteArray blockGet(int b) {
    return QByteArray::fromHex("0102000509B00001") + char(b);
}

QByteArray dataFrame(int id, const QByteArray& data) {
    const auto be16 = [](int v) { return QByteArray(1, char(v >> 8)) + char(v & 0xFF); };
    return QByteArray::fromHex("0103") + be16(int(data.size()) + 4) + be16(id) + be16(int(data.size())) + data;
}

std::vector<uint8_t> bytes(const QByteArray& b) {
    return std::vector<uint8_t>(b.begin(), b.end());
}

std::vector<std::pair<int, int>> patPrograms(const QByteArray& packets) {
    const auto pat = fixtures::DecodePat(fixtures::SectionsFromPackets(bytes(packets), 0));
    return pat ? pat->programs : std::vector<std::pair<int, int>>{};
}

// The sets that replace the stored image or the PID map.
int imageSets(const QStringList& sets) {
    int n = 0;
    for (const QString& s : sets)
        for (const char* id : {"09B0", "09B1", "09B2", "09D5"})
            n += s.mid(8, 4) == QLatin1String(id) ? 1 : 0;
    return n;
}

template <class Row>
class ReadBackTestOf : public EncoderWindowOf<Row> {
protected:
    using Base = EncoderWindowOf<Row>;
    using Base::channel;
    using Base::fake;
    using Base::logTexts;
    using Base::turnUntil;
    using Base::w;

    void SetUp() override {
        Base::SetUp();
        this->device.setNoDelay(true);
    }
    plat::TTreeNode* program(int i) { return w->PsiGroup(QStringLiteral("PMT"))->Item(i); }
    int programCount() { return w->PsiGroup(QStringLiteral("PMT"))->Count(); }
    void clickBox(plat::TTreeNode* node) {
        node->MakeVisible();
        plat::processMessages();
        QTest::mouseClick(w->TSTreeView->viewport(), Qt::LeftButton, {}, w->TSTreeView->StateImageRect(node).center());
    }
    bool idle() {
        return w->TSTreeView->isEnabled() && w->CommandQueue.Count() == 0 && channel->ReadyToSend &&
               w->PendingAcks <= 0 && w->WriteStep == -1;
    }
    bool untilIdle() { return turnUntil([&] { return idle(); }, 1500); }
    void click(plat::TButton* button) {
        fake->clearFrames();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The window open on the multiplexing page; its search found three
    // programs, the third ticked and sent, and read back whole.
    void holdProgramThree() {
        ASSERT_TRUE(this->open(0x01));
        fake->setInput(ThreeProgramInput());
        w->PageControl1->SetActivePage(w->TabSheet3);
        click(w->Button16);
        ASSERT_TRUE(untilIdle());
        clickBox(program(2));
        click(w->Button11);
        ASSERT_TRUE(untilIdle());
        ASSERT_EQ(program(2)->StateIndex(), plat::csChecked);
        held = {fake->storedPackets(), fake->slotTable(), fake->param(0x09D5)};
        ASSERT_EQ(patPrograms(held.packets),
                  (std::vector<std::pair<int, int>>{{0, 0x10}, {5, 0x105}, {1, 0x100}, {2, 0x200}, {3, 0x300}, {4, 0x400}}));
        ASSERT_EQ(held.packets.mid(43 * 188, 14).toHex().toUpper(), "471FFF10FFFB0300000101010101");
    }
    // The device's image carries the same programs and selection as held.
    void expectHeldSelection() {
        const QByteArray now = fake->storedPackets();
        EXPECT_EQ(patPrograms(now), patPrograms(held.packets));
        EXPECT_EQ(now.mid(43 * 188, 14).toHex(), held.packets.mid(43 * 188, 14).toHex());
        EXPECT_EQ(fake->slotTable().toHex(), held.table.toHex());
        EXPECT_EQ(fake->param(0x09D5).toHex(), held.pidMap.toHex());
    }
    // "Send Program Info" untouched: no box, the whole upload, the
    // device's programs and selection as held.
    void sendAsHeld() {
        ScriptedDialogs none;
        click(w->Button11);
        ASSERT_TRUE(untilIdle());
        EXPECT_EQ(none.count(), 0u) << none.texts().join('\n').toStdString();
        EXPECT_EQ(imageSets(fake->sets()), 10);
        expectHeldSelection();
    }
    QString readDone() const { return this->tr("读取完成！", "Read Complete!"); }
    QString readFailed() const { return this->tr("读取失败！", "Read Failed!"); }
    QString leftOut(const char* ids) const {
        return this->tr("以下参数未从设备完整读取，未发送：", "Not read whole from the device, left out: ") +
               QString::fromLatin1(ids);
    }

    // The first get of block `b` after this is answered by `reply`; later
    // gets of it as the device holds it.
    void spoilBlockOnce(int b, const QByteArray& reply) {
        auto left = std::make_shared<std::atomic<int>>(1);
        FakeEncoder* encoder = fake.get();
        this->device.addRule(testsupport::FakeRule::computed(
            blockGet(b), [=](const QByteArray&) -> std::optional<testsupport::ComputedReply> {
                const QByteArray ack = QByteArray::fromHex("01080000");
                if (left->fetch_sub(1) > 0)
                    return testsupport::ComputedReply{9, {{reply, 0}}};
                const QByteArray block = encoder->storedPackets().mid(b * 1316, 1316) + char(b);
                return testsupport::ComputedReply{9, {{dataFrame(0x09B0, block) + ack, 0}}};
            }));
    }

    THeld held;
};

// ---- a reply that carries less than its item, or only the completion ----

enum class Spoil { BlockCut, BlockEmpty, BlockBare, SectionCut };

struct ShortRow {
    const char* name;
    bool h264;
    int lag;
    Spoil spoil;
    int at;             // the block (0..6) or the section number
    bool readAll = false; // the toolbar's read of everything, not "Read Program"
};

class EncoderReadBackShort : public ReadBackTestOf<ShortRow> {};

INSTANTIATE_TEST_SUITE_P(
    Replies, EncoderReadBackShort,
    ::testing::Values(ShortRow{"LastBlockCut", false, 2, Spoil::BlockCut, 6},
                      ShortRow{"FirstBlockCut", true, 1, Spoil::BlockCut, 0},
                      ShortRow{"MiddleBlockEmpty", true, 2, Spoil::BlockEmpty, 3},
                      ShortRow{"LastBlockBare", false, 1, Spoil::BlockBare, 6},
                      ShortRow{"ReadAllBlockCut", true, 2, Spoil::BlockCut, 5, true},
                      ShortRow{"PatSectionCut", false, 2, Spoil::SectionCut, 0},
                      ShortRow{"LastPmtSectionCut", true, 1, Spoil::SectionCut, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(EncoderReadBackShort, TheReadFailsAndTheNextSendKeepsTheStoredImage) {
    const ShortRow& row = GetParam();
    holdProgramThree();
    if (HasFatalFailure())
        return;
    const QByteArray ack = QByteArray::fromHex("01080000");
    const QByteArray block = held.packets.mid(row.at * 1316, 1316) + char(row.at);
    QByteArray section;
    switch (row.spoil) {
    case Spoil::BlockCut:
        // The cut: the item says what it carries, 188 of 1317 bytes.
        spoilBlockOnce(row.at, dataFrame(0x09B0, block.left(188)) + ack);
        break;
    case Spoil::BlockEmpty:
        spoilBlockOnce(row.at, dataFrame(0x09B0, QByteArray()) + ack);
        break;
    case Spoil::BlockBare:
        spoilBlockOnce(row.at, ack);
        break;
    case Spoil::SectionCut: {
        // The search numbered PAT 0, SDT 1, CAT 2, NIT 3, then the PMTs.
        const auto input = ThreeProgramInput();
        section = row.at == 0 ? input.at(0x0000).front() : input.at(0x0100).front();
        fake->setSectionAnswer(row.at, section.left(section.size() - 6));
        break;
    }
    }
    const qsizetype from = logTexts().size();
    if (row.readAll)
        QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
    else
        click(w->Button15);
    ASSERT_TRUE(untilIdle());
    // The read of everything ends its parameters first, whole.
    QStringList said = logTexts().mid(from);
    said = said.mid(said.indexOf(this->tr("读取通道参数...", "Read Channel Programs.")) + 1);
    EXPECT_FALSE(said.contains(readDone())) << said.join(" | ").toStdString();
    EXPECT_TRUE(said.contains(readFailed())) << said.join(" | ").toStdString();
    if (row.spoil != Spoil::SectionCut) {
        // Nothing of the image is taken: the selection stays the one it had.
        ASSERT_EQ(programCount(), 3);
        EXPECT_EQ(program(2)->StateIndex(), plat::csChecked);
        EXPECT_EQ(program(0)->StateIndex(), plat::csUnchecked);
    }

    // Sent untouched: the image and the PID map stay the device's; one box
    // names them.
    {
        ScriptedDialogs boxes;
        click(w->Button11);
        ASSERT_TRUE(untilIdle());
        EXPECT_EQ(boxes.texts(), QStringList{leftOut("09B0, 09D5")});
        // Items not read whole alone: a warning.
        EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Warning);
    }
    EXPECT_EQ(imageSets(fake->sets()), 0) << fake->sets().join('\n').left(200).toStdString();
    EXPECT_EQ(fake->storedPackets().toHex(), held.packets.toHex());
    expectHeldSelection();

    // Read again whole: complete, and the send carries what the device held.
    if (row.spoil == Spoil::SectionCut)
        fake->setSectionAnswer(row.at, QByteArray());
    click(w->Button15);
    ASSERT_TRUE(untilIdle());
    EXPECT_EQ(logTexts().last(), readDone());
    ASSERT_EQ(programCount(), 3);
    EXPECT_EQ(program(2)->StateIndex(), plat::csChecked);
    sendAsHeld();
}

// ---- a block's reply that goes wrong on the link ----

class EncoderReadBackReplyFaults : public ReplyFaultTestOf<ReadBackTestOf<Case>> {};

TEST_P(EncoderReadBackReplyFaults, ABlockIsAskedAgainAndTheNextSendKeepsTheSelection) {
    const QByteArray request = blockGet(6);
    FaultExchange x;
    x.what = "the last block of Read Program";
    x.request = request;
    x.run = [&] { click(w->Button15); };
    x.keeps = [&] {
        // Nothing is taken from the broken reply: no program yet, no success.
        EXPECT_FALSE(w->TSTreeView->isEnabled());
    };
    x.shows = [&] {
        // The whole block completes the read, and the send that follows
        // keeps the device's programs and selection.
        ASSERT_TRUE(untilIdle());
        ASSERT_EQ(programCount(), 3);
        EXPECT_EQ(program(2)->StateIndex(), plat::csChecked);
        sendAsHeld();
    };
    x.doneTexts = {readDone()};
    x.failTexts = {readFailed()};
    x.failed = [&] {
        // The block never came: the read ended, nothing of it taken.
        ASSERT_TRUE(untilIdle());
        ASSERT_EQ(programCount(), 3);
        EXPECT_EQ(program(2)->StateIndex(), plat::csChecked);
        EXPECT_EQ(program(0)->StateIndex(), plat::csUnchecked);
    };
    runFaultRows(
        [&] {
            // A new device: the old one's rules go with it.
            form.reset();
            device.rules().clear();
            holdProgramThree();
        },
        {x}, [&] { return idle(); });
}

// The link lost inside the block's reply: the read never ends; once the
// link is back, the send does not replace the image with what the window
// did not read (or, the read gone on, with anything but the device's).
TEST_P(EncoderReadBackReplyFaults, ALinkLostInsideABlockLeavesTheImageToTheDevice) {
    holdProgramThree();
    if (HasFatalFailure())
        return;
    device.rules().setFault(ReplyFault::ClosedMidReply, blockGet(6));
    click(w->Button15);
    ASSERT_TRUE(turnUntil([&] { return !channel->Connected(); }, 100));
    device.rules().setFault(ReplyFault::None);
    // The user connects again.
    form->ToolButton6Click();
    ASSERT_TRUE(turnUntil([&] { return channel->LoggedIn.load(); }));
    ASSERT_TRUE(this->drain());
    ASSERT_TRUE(w->Button11->isEnabled());
    ScriptedDialogs boxes;
    click(w->Button11);
    ASSERT_TRUE(untilIdle());
    EXPECT_EQ(boxes.texts(), QStringList{leftOut("09B0, 09D5")});
    EXPECT_EQ(imageSets(fake->sets()), 0);
    expectHeldSelection();
}

// After a read that failed, the operator's own choice of programs goes.
TEST_P(EncoderReadBackReplyFaults, AProgramTickedAfterTheFailedReadIsSent) {
    holdProgramThree();
    if (HasFatalFailure())
        return;
    spoilBlockOnce(6, QByteArray::fromHex("01080000"));
    click(w->Button15);
    ASSERT_TRUE(untilIdle());
    // Program 1 ticked besides program 3: both go, program 3 as stored.
    clickBox(program(0));
    ASSERT_EQ(program(0)->StateIndex(), plat::csChecked);
    {
        ScriptedDialogs none;
        click(w->Button11);
        ASSERT_TRUE(untilIdle());
        EXPECT_EQ(none.count(), 0u) << none.texts().join('\n').toStdString();
    }
    EXPECT_EQ(imageSets(fake->sets()), 10);
    const QByteArray now = fake->storedPackets();
    EXPECT_EQ(now.mid(43 * 188, 8).toHex().toUpper(), "471FFF10FFFB0301");
    EXPECT_GT(patPrograms(now).size(), 5u);
    // Program 3 stays chosen beside it, as stored.
    EXPECT_EQ(now.mid(43 * 188, 14).toHex().toUpper(), "471FFF10FFFB0301000101010101");
    const auto programs = patPrograms(now);
    EXPECT_NE(std::find(programs.begin(), programs.end(), std::pair<int, int>{5, 0x105}), programs.end());
}

// A PID map item that came short: its list is not the device's, so the
// map stays the device's while the image goes without the program whose
// PIDs the map moves (named in the one box with the map), and the PID map
// page's own send leaves it out too, until the operator adds or deletes a
// row; then the list is the operator's and goes.
TEST_P(EncoderReadBackReplyFaults, APidMapThatCameShortIsLeftOutWithTheProgramsItMoves) {
    holdProgramThree();
    if (HasFatalFailure())
        return;
    this->deviceSends(0x09D5, held.pidMap.left(512));
    ScriptedDialogs boxes;
    click(w->Button11);
    ASSERT_TRUE(untilIdle());
    const QString programFive = hd::ProgramsLeftOutMessage({"5"}).text(this->chinese());
    EXPECT_EQ(boxes.texts(), QStringList{programFive + "\n" + leftOut("09D5")});
    // Beside what the upload left out, the items' line is one of its information lines.
    EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Information);
    QStringList ids;
    for (const QString& set : fake->sets())
        ids << set.mid(8, 4);
    EXPECT_FALSE(ids.contains("09D5"));
    EXPECT_EQ(imageSets(fake->sets()), 9);
    EXPECT_EQ(patPrograms(fake->storedPackets()),
              (std::vector<std::pair<int, int>>{{0, 0x10}, {1, 0x100}, {2, 0x200}, {3, 0x300}, {4, 0x400}}));
    EXPECT_EQ(fake->param(0x09D5).toHex(), held.pidMap.toHex());

    click(w->Button6);
    ASSERT_TRUE(untilIdle());
    EXPECT_EQ(boxes.texts(), (QStringList{programFive + "\n" + leftOut("09D5"), leftOut("09D5")}));
    EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Warning);
    EXPECT_EQ(imageSets(fake->sets()), 0);
    w->PageControl1->SetActivePage(w->TabSheet6);
    fixtures::TypeInto(w->Edit14, "123", w->Edit27);
    fixtures::TypeInto(w->Edit27, "456", w->Edit14);
    QTest::mouseClick(w->PIDADD, Qt::LeftButton);
    ASSERT_EQ(w->ListView1->Items.Count(), 1);
    w->PageControl1->SetActivePage(w->TabSheet3);
    click(w->Button11);
    ASSERT_TRUE(untilIdle());
    EXPECT_EQ(boxes.count(), 2u) << boxes.texts().join('\n').toStdString();
    EXPECT_EQ(imageSets(fake->sets()), 10);
    EXPECT_TRUE(fake->param(0x09D5).toHex().toUpper().contains("A123A456"));
}

// The output's TS id and network id that came short: the stored image that
// carries them stays the device's (the channels' commands go alone), named
// in the one box, until the operator types them on the parameter page.
TEST_P(EncoderReadBackReplyFaults, AnImageIsNotSentWithATsIdTheDeviceDidNotSend) {
    holdProgramThree();
    if (HasFatalFailure())
        return;
    this->deviceSends(0x09A2, QByteArray::fromHex("02"));
    this->deviceSends(0x09A3, QByteArray::fromHex("03"));
    {
        ScriptedDialogs boxes;
        click(w->Button11);
        ASSERT_TRUE(untilIdle());
        EXPECT_EQ(boxes.texts(), QStringList{leftOut("09A2, 09A3")});
        EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Warning);
        EXPECT_EQ(imageSets(fake->sets()), 0);
        expectHeldSelection();
    }
    w->PageControl1->SetActivePage(w->TabSheet2);
    fixtures::TypeInto(w->Edit9, "123", w->Edit10);
    fixtures::TypeInto(w->Edit10, "456", w->Edit9);
    w->PageControl1->SetActivePage(w->TabSheet3);
    ScriptedDialogs none;
    click(w->Button11);
    ASSERT_TRUE(untilIdle());
    EXPECT_EQ(none.count(), 0u) << none.texts().join('\n').toStdString();
    EXPECT_EQ(imageSets(fake->sets()), 10);
    const auto pat = fixtures::DecodePat(fixtures::SectionsFromPackets(bytes(fake->storedPackets()), 0));
    ASSERT_TRUE(pat);
    EXPECT_EQ(pat->tsId, 0x0123);
}

INSTANTIATE_TEST_SUITE_P(Both, EncoderReadBackReplyFaults, ::testing::Values(Case{false, 2}, Case{true, 1}), caseName);

} // namespace
