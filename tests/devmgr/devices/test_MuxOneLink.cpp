// The single-channel multiplexer's window against a fake multiplexer on a
// loopback address of its own (the program's UDP server on another one):
// the hello, the channel reads segment by segment, the search with its
// output reset, the queue that waits for the device, and the datagrams the
// window builds and reads.
#include "DeviceRemoval.h"
#include "MuxOneDevice.h"

#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/TEquClass.h"
#include "common/MuxControlTables.h"
#include "devmgr/devices/MuxOneDatagrams.h"
#include "devmgr/devices/MuxOneImage.h"
#include "devmgr/devices/Mux_One.h"
#include "devmgr/tseditors/TSClass.h"
#include "devmgr/tseditors/TSForm_Unit.h"
#include "common/Crc32Mpeg2.h"
#include "platform/EventLoop.h"
#include "platform/TreeView.h"
#include "tests/support/FakeSingleMux.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/FakeUdpPeer.h"
#include "tests/sectora/PsiFixtures.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <map>
#include <memory>

namespace muxonelinktest {

TEST_F(MuxOneLinkTest, HelloAtLoadThenNineReadsEachAfterTheLastSegmentOfTheOneBefore) {
    const QByteArray a(188, 'a'), b(188, 'b'), c(100, 'c');
    segments[3] = {a, b, c};
    load();
    // The hello went out at once, and its answer made the device connected.
    EXPECT_EQ(received(), QStringList{"201200010200020010"});
    show();
    ASSERT_TRUE(settle());
    QStringList expected{"201200010200020010"};
    for (const QString& read : nineReads()) {
        expected << read;
        if (read.startsWith("201203"))
            expected << "20120301020006009000020102"
                     << "20120301020006009000020202";
    }
    EXPECT_EQ(received(), expected);
    EXPECT_EQ(window->ChannelCaptures[3], a + b + c);
    EXPECT_EQ(window->ChannelCaptures[8].size(), 188);
    const QStringList log = logTexts();
    EXPECT_TRUE(log.contains("Connection is Success!"));
    EXPECT_TRUE(log.contains("Read Parameter..."));
    EXPECT_EQ(log.last(), "Operate Success!");
    EXPECT_EQ(window->SearchCountdown, -1);
}

TEST_F(MuxOneLinkTest, ASearchResetsTheOutputAndReadsTheInputsAgain) {
    load();
    show();
    ASSERT_TRUE(settle());
    device.clearReceived();
    ScriptedDialogs dialogs;
    window->TsClass->Editor()->SearchButton->Click();
    EXPECT_EQ(dialogs.texts(),
              QStringList{"The search program will clear multiplexing information, will it continue?"});
    ASSERT_TRUE(waitReceived(1));
    EXPECT_EQ(received(), QStringList{"20120001030005001B000100"});
    ASSERT_TRUE(plat::pumpUntil([&] { return window->SearchCountdown == 8; }, 5000));

    fromDevice(textMessage("All PIDs"));
    ASSERT_TRUE(plat::pumpUntil([&] { return window->SearchCountdown == 7; }, 5000));
    EXPECT_EQ(logTexts().last(), "Searching All PIDs ...");
    // While it runs every operation asks first; "No" leaves it alone.
    dialogs.answer(plat::MsgResult::No);
    form->ToolButton9Click();
    EXPECT_EQ(dialogs.last().text,
              "The system is searching programs now, and it forbids to do any operation now, Will it be forced to "
              "continue operation?");
    EXPECT_EQ(device.received().size(), 1);

    fromDevice(textMessage(QByteArray::fromHex("CBD1CBF7CDEAB3C9")));
    ASSERT_TRUE(waitReceived(10));
    ASSERT_TRUE(settle());
    const QStringList got = received();
    ASSERT_EQ(got.size(), 10);
    // The output reset: an empty settings section and a null packet.
    const QByteArray reset = QByteArray::fromHex(got[1].toLatin1());
    ASSERT_EQ(reset.size(), 389);
    EXPECT_EQ(reset.left(13), hexBytes("20 12 30 01 01 01 7E 00 90 01 7A 00 00"));
    const QByteArray section = reset.mid(18, 12);
    EXPECT_EQ(section.left(3), hexBytes("00 B0 09"));
    EXPECT_EQ(section.mid(5, 3), hexBytes("C1 00 00"));
    EXPECT_EQ(hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(section.constData()), 12), 0u);
    EXPECT_EQ(reset.mid(13, 5), hexBytes("47 5F FF 10 00"));
    EXPECT_EQ(reset.mid(201), hexBytes("47 1F FF 10") + QByteArray(184, char(0xFF)));
    EXPECT_EQ(got.mid(2), nineReads().mid(0, 8));
    EXPECT_TRUE(logTexts().contains("Searching Complete!"));
    // The reads' last answer found the queue empty; "Completed" texts count
    // the search down to its end.
    EXPECT_EQ(window->SearchCountdown, 6);
    for (int k = 0; k < 7; ++k)
        fromDevice(textMessage("Completed"));
    ASSERT_TRUE(plat::pumpUntil([&] { return window->SearchCountdown == -1; }, 5000));
    EXPECT_EQ(logTexts().last(), "Operate Success!");
}

// The device's progress texts are in code page 936.
TEST_F(MuxOneLinkTest, ProgressTextsOfTheDeviceAreReadInItsCodePage) {
    load();
    show();
    ASSERT_TRUE(settle());
    ScriptedDialogs dialogs;
    window->TsClass->Editor()->SearchButton->Click();
    ASSERT_TRUE(plat::pumpUntil([&] { return window->SearchCountdown == 8; }, 5000));
    const struct {
        QByteArray bytes;
        const char* logged;
    } texts[] = {
        {QByteArray::fromHex("D5FDD4DACBD1CBF7504154"), "正在搜索PAT"},
        {QByteArray::fromHex("BDDAC4BF2031"), "节目 1"},
        {QByteArray("All PIDs"), "All PIDs"},
    };
    int countdown = 8;
    for (const auto& t : texts) {
        fromDevice(textMessage(t.bytes));
        ASSERT_TRUE(plat::pumpUntil([&] { return window->SearchCountdown == countdown - 1; }, 5000));
        --countdown;
        EXPECT_EQ(logTexts().last(), QStringLiteral("Searching %1 ...").arg(QString::fromUtf8(t.logged)));
    }
}

TEST_F(MuxOneLinkTest, ALostDatagramLeavesTheQueueWaitingUntilTheUserDiscardsIt) {
    silentChannel->store(5);
    load();
    show();
    ASSERT_TRUE(plat::pumpUntil([&] { return received().contains(muxone::ChannelReadDatagram(5)); }, 5000));
    plat::pumpFor(200);
    // Nothing is resent by time: the rest waits.
    EXPECT_EQ(window->CommandQueue.Count(), 3);
    const int sent = int(device.received().size());
    ScriptedDialogs dialogs;
    dialogs.answer(plat::MsgResult::No);
    form->ToolButton9Click();
    EXPECT_EQ(dialogs.texts(), QStringList{"Other Operation is in Progress, Please hold on..."});
    EXPECT_EQ(window->CommandQueue.Count(), 3);
    EXPECT_EQ(device.received().size(), sent);

    silentChannel->store(-1);
    dialogs.answer(plat::MsgResult::Yes);
    form->ToolButton9Click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(received().mid(sent), nineReads());

    // A disconnection empties the queue: the next read asks nothing.
    silentChannel->store(2);
    form->ToolButton9Click();
    ASSERT_TRUE(plat::pumpUntil([&] { return received().last() == muxone::ChannelReadDatagram(2); }, 5000));
    form->ListTreeView->SetSelected(record->Node);
    form->ToolButton7Click();
    EXPECT_TRUE(window->CommandQueue.IsEmpty());
    EXPECT_EQ(window->SearchCountdown, -1);
    EXPECT_EQ(logTexts().last(), "Connection  failed!");
    // The hello of the connect action asks nothing either.
    dialogs.clear();
    silentChannel->store(-1);
    form->ToolButton6Click();
    EXPECT_EQ(dialogs.count(), 0u);
    ASSERT_TRUE(settle());
    EXPECT_EQ(received().last(), muxone::HelloDatagram());
}

TEST_F(MuxOneLinkTest, DatagramsThatCannotBeReadTakeNothingPastTheirEnd) {
    load();
    show();
    ASSERT_TRUE(settle());
    mute->store(true);
    device.clearReceived();
    form->ToolButton9Click();
    ASSERT_TRUE(waitReceived(1));
    EXPECT_EQ(received(), QStringList{muxone::ChannelReadDatagram(0)});
    // Shorter than the head of any datagram of the device: cut, no answer.
    fromDevice(hexBytes("20 12"));
    ASSERT_TRUE(plat::pumpUntil([&] { return handledByProgram == *sentToProgram; }, 5000));
    plat::pumpFor(50);
    EXPECT_EQ(device.received().size(), 1);
    // An answer of no content of its own is the answer to the datagram in flight.
    fromDevice(hexBytes("20 12 00 01 01 00 02 00 90"));
    ASSERT_TRUE(waitReceived(2));
    EXPECT_EQ(received().last(), muxone::ChannelReadDatagram(1));
    // Not the device's datagram: the datagram in flight goes out again, and
    // the queue stays.
    fromDevice(hexBytes("AB CD"));
    ASSERT_TRUE(waitReceived(3));
    EXPECT_EQ(received().last(), muxone::ChannelReadDatagram(1));
    EXPECT_EQ(window->CommandQueue.Get(0), muxone::ChannelReadDatagram(2));
    fromDevice(hexBytes("20 12 01 01 01 00 02 00 90"));
    ASSERT_TRUE(waitReceived(4));
    EXPECT_EQ(received().last(), muxone::ChannelReadDatagram(2));
    // A segment of channel 2 that claims 1000 bytes and carries 10, and a
    // text message that claims 300 bytes and carries 5: cut replies are no
    // answers, nothing is taken from them and the queue waits.
    QByteArray lying = testsupport::FakeSingleMux::segmentReply(2, 0, 0, QByteArray(10, 'x'));
    lying[9] = char(0x03);
    lying[10] = char(0xEA);
    fromDevice(lying);
    fromDevice(textMessage("Hello", 300));
    ASSERT_TRUE(plat::pumpUntil([&] { return handledByProgram == *sentToProgram; }, 5000));
    plat::pumpFor(100);
    EXPECT_EQ(device.received().size(), 4);
    EXPECT_TRUE(window->ChannelCaptures[2].isEmpty());
    EXPECT_NE(window->DeviceMessage, "Hello");
    EXPECT_FALSE(logTexts().contains("Searching Hello ..."));
    // The same text whole is taken and the read goes on.
    fromDevice(textMessage("Hello"));
    ASSERT_TRUE(waitReceived(5));
    EXPECT_EQ(window->DeviceMessage, "Hello");
    EXPECT_EQ(logTexts().last(), "Searching Hello ...");
}

// The first show's read of channel 3 whose reply goes wrong once: nothing
// of the broken reply is kept. A reply cut short (the link's closing is
// nothing to a datagram) or none leaves the rest of the queue waiting
// without "Operate Success!" until the user discards it; a later rest or a
// garbled reply is no datagram of the device, so channel 3's read goes out
// again and the read goes on with channel 3 whole, each channel read once
// more at most. The user's next read brings channel 3 whole.
TEST_F(MuxOneLinkTest, AChannelReadWhoseReplyGoesWrongKeepsNothingOfIt) {
    using testsupport::ReplyFault;
    const QByteArray a(188, 'a');
    segments[3] = {a};
    const QString read3 = muxone::ChannelReadDatagram(3);
    for (const ReplyFault fault : testsupport::replyFaults()) {
        SCOPED_TRACE(testsupport::replyFaultName(fault));
        load();
        device.rules().setFault(testsupport::FaultSwitch{fault, QByteArray::fromHex(read3.toLatin1()), 300, 1});
        // The datagrams the program gets for the spoiled reply.
        *sentToProgram += fault == ReplyFault::NoReply ? -1 : fault == ReplyFault::CutRestLate ? 1 : 0;
        show();
        ASSERT_TRUE(plat::pumpUntil([&] { return device.rules().spoiledCount() == 1; }, 5000));
        ScriptedDialogs dialogs;
        if (fault == ReplyFault::CutRestLate || fault == ReplyFault::Garbled) {
            ASSERT_TRUE(settle());
            EXPECT_EQ(received().count(read3), 2);
            for (const QString& read : nineReads()) {
                if (read != read3) {
                    EXPECT_EQ(received().count(read), 1) << read.toStdString();
                }
            }
            EXPECT_EQ(window->ChannelCaptures[3], a);
            EXPECT_EQ(logTexts().last(), "Operate Success!");
            window->ChannelCaptures[3].clear();
        } else {
            plat::pumpFor(400);
            EXPECT_EQ(received().last(), read3);
            EXPECT_EQ(window->CommandQueue.Count(), 5);
            EXPECT_FALSE(logTexts().contains("Operate Success!"));
            EXPECT_TRUE(window->ChannelCaptures[3].isEmpty());
            dialogs.answer(plat::MsgResult::Yes);
        }
        form->ToolButton9Click();
        ASSERT_TRUE(settle());
        EXPECT_EQ(window->ChannelCaptures[3], a);
        EXPECT_EQ(logTexts().last(), "Operate Success!");
        device.rules().setFault(ReplyFault::None);
        form.reset();
        device.clearReceived();
    }
}

// The output's read whose reply goes wrong: the save that follows writes the
// image only when the read was answered again whole.
TEST_F(MuxOneLinkTest, ASaveAfterTheOutputsReadWentWrongSendsOnlyWhenItCameWhole) {
    using testsupport::ReplyFault;
    const QString readOut = muxone::ChannelReadDatagram(0x30);
    for (const ReplyFault fault : testsupport::replyFaults()) {
        SCOPED_TRACE(testsupport::replyFaultName(fault));
        load();
        device.rules().setFault(testsupport::FaultSwitch{fault, QByteArray::fromHex(readOut.toLatin1()), 300, 1});
        *sentToProgram += fault == ReplyFault::NoReply ? -1 : fault == ReplyFault::CutRestLate ? 1 : 0;
        show();
        ASSERT_TRUE(plat::pumpUntil([&] { return device.rules().spoiledCount() == 1; }, 5000));
        const bool answeredAgain = fault == ReplyFault::CutRestLate || fault == ReplyFault::Garbled;
        if (answeredAgain)
            ASSERT_TRUE(settle());
        else
            plat::pumpFor(400);
        EXPECT_EQ(received().count(readOut), answeredAgain ? 2 : 1);
        device.rules().setFault(ReplyFault::None);
        device.clearReceived();
        const qsizetype logAt = logTexts().size();
        ScriptedDialogs boxes;
        form->ToolButton10Click();
        ASSERT_TRUE(settle());
        const QStringList sent = received();
        const QStringList log = logTexts().mid(logAt);
        if (answeredAgain) {
            EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
            ASSERT_FALSE(sent.isEmpty());
            for (const QString& d : sent)
                EXPECT_TRUE(d.startsWith("2012300101")) << d.toStdString();
            ASSERT_FALSE(log.isEmpty());
            EXPECT_EQ(log.last(), "Operate Success!");
        } else {
            EXPECT_EQ(boxes.texts(), QStringList{"Not read whole from the device, left out: Out"});
            EXPECT_TRUE(sent.isEmpty()) << sent.join(' ').toStdString();
            EXPECT_FALSE(log.contains("Operate Success!"));
        }
        form.reset();
        device.clearReceived();
    }
}

// The settings image and the program search whose first answer goes wrong:
// a cut or missing answer leaves the rest waiting without "Operate
// Success!"; a garbled answer or a late rest sends the same datagram again
// and the operation goes on from there, each datagram answered once.
TEST_F(MuxOneLinkTest, ASaveOrSearchWhoseAnswerGoesWrongSendsThatDatagramAgainOrWaits) {
    using testsupport::ReplyFault;
    struct Exchange {
        const char* what;
        QByteArray request;
        std::function<void()> run;
        // The datagrams of the whole exchange (0: as the image needs).
        int datagrams;
    };
    const Exchange exchanges[] = {
        {"save", hexBytes("20 12 30 01 01"), [&] { form->ToolButton10Click(); }, 0},
        {"search", QByteArray::fromHex(muxone::SearchAllDatagram().toLatin1()),
         [&] {
             ScriptedDialogs yes;
             window->TsClass->Editor()->SearchButton->Click();
         },
         1},
    };
    for (const Exchange& x : exchanges) {
        for (const ReplyFault fault : testsupport::replyFaults()) {
            SCOPED_TRACE(std::string(x.what) + ", " + testsupport::replyFaultName(fault));
            load();
            show();
            ASSERT_TRUE(settle());
            device.clearReceived();
            const qsizetype logAt = logTexts().size();
            device.rules().setFault(testsupport::FaultSwitch{fault, x.request, 300, 1});
            *sentToProgram += fault == ReplyFault::NoReply ? -1 : fault == ReplyFault::CutRestLate ? 1 : 0;
            x.run();
            ASSERT_TRUE(plat::pumpUntil([&] { return device.rules().spoiledCount() == 1; }, 5000));
            const QString first = received().value(0);
            ASSERT_TRUE(first.startsWith(hexOf(x.request)));
            if (fault == ReplyFault::CutRestLate || fault == ReplyFault::Garbled) {
                ASSERT_TRUE(plat::pumpUntil([&] { return received().count(first) == 2; }, 5000));
                ASSERT_TRUE(settle());
                const QStringList sent = received();
                // Each datagram once, the first twice.
                EXPECT_EQ(QSet<QString>(sent.begin(), sent.end()).size(), sent.size() - 1);
                if (x.datagrams == 0) {
                    EXPECT_EQ(logTexts().mid(logAt).count("Operate Success!"), 1);
                } else {
                    EXPECT_EQ(sent.size(), x.datagrams + 1);
                }
            } else {
                plat::pumpFor(400);
                EXPECT_EQ(received(), QStringList{first});
                EXPECT_FALSE(logTexts().mid(logAt).contains("Operate Success!"));
            }
            device.rules().setFault(ReplyFault::None);
            form.reset();
            device.clearReceived();
        }
    }
}

// A read whose channel's segments do not come as asked: each capture is put
// together from the segments of its own read only. A segment other than the
// one asked (a repeat, a skipped index, a late one of a read given up) is
// taken from nowhere and the queue waits for the one asked; a channel whose
// segment request gets another answer is not read: nothing of it is parsed,
// the read ends without "Operate Success!", and for the output the save
// sends no image built from it.
TEST_F(MuxOneLinkTest, ACaptureIsPutTogetherFromTheSegmentsOfItsOwnReadOnly) {
    const QList<QByteArray> input = inSegments(committed("mux_one_input.ts"));
    const QList<QByteArray> output = inSegments(committed("mux_one_output.ts"));
    ASSERT_EQ(input.size(), 2);
    ASSERT_EQ(output.size(), 3);
    using Reply = std::function<QList<QByteArray>(int ch, int segment)>;
    struct Row {
        const char* name;
        int ch;
        // What the device sends for each segment of channel `ch` asked
        // (others as served); nothing for a request left unanswered.
        Reply reply;
        bool whole;
        // The read still waits for the segment asked at its end.
        bool waits;
    };
    const auto serve = [&](int ch, int s) -> QByteArray {
        const QList<QByteArray>& parts = ch == 0x30 ? output : input;
        return testsupport::FakeSingleMux::segmentReply(uint8_t(ch), s, int(parts.size()) - 1, parts.value(s));
    };
    const QByteArray plainAnswer = hexBytes("20 12 00 01 01 00 02 00 90");
    const Row rows[] = {
        {"input, as asked", 3, [&](int ch, int s) { return QList{serve(ch, s)}; }, true, false},
        {"input, segment 1 answered by another datagram", 3,
         [&](int ch, int s) { return s == 1 ? QList{plainAnswer} : QList{serve(ch, s)}; }, false, false},
        {"input, segment 0 again before segment 1", 3,
         [&](int ch, int s) { return s == 1 ? QList{serve(ch, 0), serve(ch, 1)} : QList{serve(ch, s)}; }, true,
         false},
        {"input, another channel's segment before segment 1", 3,
         [&](int ch, int s) { return s == 1 ? QList{serve(2, 1), serve(ch, 1)} : QList{serve(ch, s)}; }, true, false},
        {"input, segment 1 never, its place skipped by a repeat of it claimed as 0", 3,
         [&](int ch, int s) {
             return s == 1 ? QList{testsupport::FakeSingleMux::segmentReply(uint8_t(ch), 2, 2, input[1])}
                           : QList{serve(ch, s)};
         },
         false, true},
        {"output, as asked", 0x30, [&](int ch, int s) { return QList{serve(ch, s)}; }, true, false},
        {"output, segment 2 answered by a text message", 0x30,
         [&](int ch, int s) { return s == 2 ? QList{textMessage("Completed")} : QList{serve(ch, s)}; }, false, false},
        {"output, segment 1 skipped: segment 2 sent for it", 0x30,
         [&](int ch, int s) { return s == 1 ? QList{serve(ch, 2)} : QList{serve(ch, s)}; }, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        load();
        show();
        ASSERT_TRUE(settle());
        // The user's Read, answered by hand.
        mute->store(true);
        device.clearReceived();
        const qsizetype logAt = logTexts().size();
        form->ToolButton9Click();
        int answered = 0;
        for (int turn = 0; turn < 40; ++turn) {
            plat::pumpUntil([&] { return device.received().size() > answered; }, 300);
            if (device.received().size() == answered)
                break;
            const QByteArray d = device.received().at(answered++).data;
            const int ch = uint8_t(d[2]);
            const int s = uint8_t(d[11]);
            // The other inputs a stuffing packet, the output as served.
            const QList<QByteArray> replies =
                ch == row.ch ? row.reply(ch, s)
                : ch == 0x30 ? QList{serve(ch, s)}
                             : QList{testsupport::FakeSingleMux::segmentReply(
                                   uint8_t(ch), 0, 0, hexBytes("47 1F FF 10").leftJustified(188, char(0xFF)))};
            for (const QByteArray& r : replies)
                fromDevice(r);
            ASSERT_TRUE(plat::pumpUntil([&] { return handledByProgram == *sentToProgram; }, 5000));
        }
        const QStringList log = logTexts().mid(logAt);
        const int index = row.ch == 0x30 ? 8 : row.ch;
        const QByteArray whole = (row.ch == 0x30 ? output : input).join();
        TTSForm* e = window->TsClass->Editor();
        if (row.waits) {
            EXPECT_EQ(received().last(), muxone::SegmentRequestDatagram(row.ch, 1, row.ch == 0x30 ? 2 : 1));
        }
        if (row.whole) {
            EXPECT_EQ(window->ChannelCaptures[std::size_t(index)], whole);
            EXPECT_EQ(e->PatLists[std::size_t(index)].size(), 1u);
            EXPECT_EQ(log.last(), "Operate Success!");
        } else {
            EXPECT_TRUE(window->ChannelCaptures[std::size_t(index)].isEmpty());
            EXPECT_TRUE(e->PatLists[std::size_t(index)].empty());
            EXPECT_TRUE(e->PmtLists[std::size_t(index)].empty());
            EXPECT_FALSE(log.contains("Operate Success!")) << log.join('|').toStdString();
        }
        if (row.ch != 0x30) {
            EXPECT_EQ(window->PmtPidSums[std::size_t(row.ch)].size(), row.whole ? 2u : 0u);
        } else {
            // The save: the image only from an output that came whole.
            ScriptedDialogs boxes;
            mute->store(false);
            device.clearReceived();
            form->ToolButton10Click();
            ASSERT_TRUE(settle());
            const QStringList sent = received();
            if (row.whole) {
                ASSERT_FALSE(sent.isEmpty());
                EXPECT_TRUE(sent.first().startsWith("2012300101")) << sent.first().toStdString();
            } else {
                EXPECT_TRUE(boxes.texts().contains("Not read whole from the device, left out: Out"))
                    << boxes.texts().join('|').toStdString();
                EXPECT_TRUE(sent.isEmpty()) << sent.join(' ').toStdString();
            }
        }
        mute->store(false);
        form.reset();
        device.clearReceived();
    }
}

TEST_F(MuxOneLinkTest, ACaptureOverItsSizeStopsThatChannelAndTheNextReadGoesOn) {
    QList<QByteArray> parts;
    for (int k = 0; k < 21; ++k)
        parts << QByteArray(1000, char('A' + k));
    segments[0] = parts;
    load();
    show();
    ASSERT_TRUE(settle());
    // What came of it is not whole: nothing of it is kept or parsed.
    EXPECT_TRUE(window->ChannelCaptures[0].isEmpty());
    EXPECT_TRUE(logTexts().contains("Channel 0 sent more than 20000 bytes: its read stopped."));
    // A read that left a channel out is no success.
    EXPECT_FALSE(logTexts().contains("Operate Success!"));
    EXPECT_EQ(logTexts().last(), "Channel 0 sent more than 20000 bytes: its read stopped.");
    // After the segment that did not fit, input 1 is read.
    const QStringList got = received();
    const qsizetype at = got.indexOf(muxone::SegmentRequestDatagram(0, 20, 20));
    ASSERT_GE(at, 0);
    EXPECT_EQ(got.value(at + 1), muxone::ChannelReadDatagram(1));
    EXPECT_EQ(got.last(), muxone::ChannelReadDatagram(0x30));
}

// The private sections of an image (each in one packet here), in order.
QList<QByteArray> privateSectionsOf(const QByteArray& image) {
    QList<QByteArray> out;
    for (qsizetype at = 0; at + 188 <= image.size(); at += 188)
        if (image.mid(at + 1, 2) == hexBytes("5F FF")) {
            const QByteArray p = image.mid(at + 5, 183);
            out << p.left(((uint8_t(p[1]) & 0x0F) << 8 | uint8_t(p[2])) + 3);
        }
    return out;
}

TPID remap(int channel, int in, int out, uint8_t kind, const QString& name = QString()) {
    TPID e;
    e.InputChannel = uint8_t(channel);
    e.InputPid[0] = uint8_t(in >> 8);
    e.InputPid[1] = uint8_t(in);
    e.OutputPid[0] = uint8_t(out >> 8);
    e.OutputPid[1] = uint8_t(out);
    e.Name = name;
    e.Kind = kind;
    return e;
}

TEST_F(MuxOneLinkTest, SaveSendsTheOutputAsTheSettingsImage) {
    load();
    show();
    ASSERT_TRUE(settle());
    TTSForm* e = window->TsClass->Editor();
    e->Versions[8] = 31;
    TRateS rates = e->GetRates();
    rates.resize(9);
    rates[8] = 38.0L;
    e->SetRates(rates);
    e->PidMaps[0] = {remap(0, 0x0100, 0x0200, PidKindPmt), remap(1, 0x0300, 0x0301, PidKindEmm, "0B00"),
                     remap(2, 0x0400, 0x0400, PidKindUser), remap(0, 0x0101, 0x0201, PidKindStream)};
    // Programs 101 (input 1) and 102 (input 2, whose PMTs are not sent).
    TProgramMap& map = e->ProgramMaps[0];
    map.fill(0);
    const uint8_t entries[] = {0, 2, 0, 0, 1, 0, 101, 1, 0, 2, 0, 102};
    std::copy(std::begin(entries), std::end(entries), map.begin());
    e->SendPmt.assign(8, true);
    e->SendPmt[1] = false;
    e->PatLists[8] = {fixtures::patList({{101, 0x1000}, {102, 0x1010}})};
    e->PmtLists[8] = {fixtures::pmt(101, 0x1001, nullptr, fixtures::stream(2, 0x1001)),
                      fixtures::pmt(102, 0x1011, nullptr, fixtures::stream(2, 0x1011))};
    e->CheckBox4->SetChecked(true);
    device.clearReceived();
    form->ToolButton10Click();
    ASSERT_TRUE(settle());
    QByteArray image;
    for (const QString& d : received()) {
        ASSERT_TRUE(d.startsWith("2012300101"));
        image += QByteArray::fromHex(d.toLatin1()).mid(13);
    }
    ASSERT_EQ(image.size() % 188, 0);
    EXPECT_EQ(logTexts().last(), "Operate Success!");

    const QList<QByteArray> s = privateSectionsOf(image);
    ASSERT_EQ(s.size(), 3);
    for (const QByteArray& section : s)
        EXPECT_EQ(hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(section.constData()), std::size_t(section.size())), 0u);
    // Rate 38, version 31 + 1 = 0; the words by kind: PMT 10 ("Send PMT"
    // checked), EMM 00, passed through 01, stream 00.
    EXPECT_EQ(uint8_t(s[0][4]), 0x26);
    EXPECT_EQ(uint8_t(s[0][5]), 0xC1);
    EXPECT_EQ(s[0].mid(8, 16), hexBytes("80 20 02 00  04 60 03 01  48 80 04 00  00 20 22 01"));
    EXPECT_EQ(s[1].mid(3, 5), hexBytes("FF FF C1 00 01"));
    EXPECT_EQ(s[1].mid(8, 8), hexBytes("09 06 23 00 0B 00 03 01"));
    EXPECT_EQ(s[2].mid(6, 2), hexBytes("01 01"));
    EXPECT_EQ(s[2].mid(8, 22), hexBytes("09 09 00 00 65 00 01 00 00 00 00  09 09 01 00 66 00 02 00 00 00 00"));
    // The PAT holds both programs; only program 101's PMT is sent.
    const std::vector<uint8_t> ts(image.begin(), image.end());
    const auto pat = fixtures::DecodePat(fixtures::SectionsFromPackets(ts, 0));
    ASSERT_TRUE(pat);
    EXPECT_EQ(pat->version, 0);
    EXPECT_EQ(pat->programs, (std::vector<std::pair<int, int>>{{101, 0x1000}, {102, 0x1010}}));
    EXPECT_TRUE(fixtures::DecodePmt(fixtures::SectionsFromPackets(ts, 0x1000), 101));
    EXPECT_TRUE(fixtures::SectionsFromPackets(ts, 0x1010).empty());

    // A map of PIDs no program holds past the seven packets of the device's
    // buffer: leaving programs out cannot make room, and nothing goes.
    for (uint8_t kind : {PidKindStream, PidKindEmm}) {
        SCOPED_TRACE(int(kind));
        e->PidMaps[0].assign(400, remap(0, 0x0100, 0x0200, kind, "0B00"));
        device.clearReceived();
        ScriptedDialogs dialogs;
        form->ToolButton10Click();
        EXPECT_EQ(dialogs.texts(),
                  QStringList{kind == PidKindEmm ? "please input correct value ! (EMM map)"
                                                 : "please input correct value ! (PID map)"});
        ASSERT_TRUE(settle());
        EXPECT_TRUE(received().isEmpty()) << received().join(' ').toStdString();
    }
}

// The PID map and the programs it moves go together: while the map has no
// room in the device's buffer, the last program goes from every piece (PID
// map, PAT, SDT, PMTs, service map), and one box names it.
TEST_F(MuxOneLinkTest, APidMapPastTheBufferLeavesOutItsLastProgramsFromTheWholeImage) {
    load();
    show();
    ASSERT_TRUE(settle());
    TTSForm* e = window->TsClass->Editor();
    // 70 programs of input 1, each a PMT and four streams remapped: 350
    // words, where the buffer's seven packets hold 318.
    const int programs = 70;
    const auto pmtPid = [](int n) { return 0x1000 + 16 * n; };
    TProgramMap& map = e->ProgramMaps[0];
    map.fill(0);
    map[1] = uint8_t(programs);
    TPatInfo* pat = nullptr;
    TPatInfo** tail = &pat;
    e->PidMaps[0].clear();
    e->PmtLists[8].clear();
    for (int n = 1; n <= programs; ++n) {
        const int at = 2 + 5 * (n - 1);
        map[std::size_t(at + 2)] = map[std::size_t(at + 4)] = uint8_t(n);
        *tail = new TPatInfo{};
        PsiSet16((*tail)->program_number, uint16_t(n));
        PsiSet16((*tail)->pid, uint16_t(pmtPid(n)));
        tail = &(*tail)->next;
        e->PidMaps[0].push_back(remap(0, 0x0100 + n, pmtPid(n), PidKindPmt));
        TStreamInfo* streams = nullptr;
        for (int k = 4; k >= 1; --k) {
            e->PidMaps[0].push_back(remap(0, 0x0200 + 16 * n + k, pmtPid(n) + k, PidKindStream));
            streams = fixtures::stream(k == 1 ? 2 : 4, uint16_t(pmtPid(n) + k), nullptr, streams);
        }
        e->PmtLists[8].push_back(fixtures::pmt(uint16_t(n), uint16_t(pmtPid(n) + 1), nullptr, streams));
    }
    e->PatLists[8] = {pat};
    e->SendPmt.assign(8, true);
    device.clearReceived();
    {
        ScriptedDialogs dialogs;
        form->ToolButton10Click();
        EXPECT_EQ(dialogs.texts(), QStringList{"please input correct value ! (PID map)\nThese programs were left out "
                                               "of the upload (PAT, SDT, PMT and PID map): 64, 65, 66, 67, 68, 69, 70"});
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(logTexts().last(), "Operate Success!");
    QByteArray image;
    for (const QString& d : received())
        image += QByteArray::fromHex(d.toLatin1()).mid(13);
    const std::vector<uint8_t> ts(image.begin(), image.end());
    std::vector<int> kept;
    for (int n = 1; n < 64; ++n)
        kept.push_back(n);
    const fixtures::DecodedPrograms wire = fixtures::DecodePrograms(ts);
    EXPECT_EQ(wire.pat, kept);
    EXPECT_EQ(wire.withPmt, kept);
    // Every PID the PAT and the PMTs name has its word, and no other.
    std::set<int> named, moved;
    const auto decodedPat = fixtures::DecodePat(fixtures::SectionsFromPackets(ts, 0));
    ASSERT_TRUE(decodedPat);
    for (const auto& [number, pid] : decodedPat->programs) {
        named.insert(pid);
        const auto pmt = fixtures::DecodePmt(fixtures::SectionsFromPackets(ts, pid), number);
        ASSERT_TRUE(pmt) << number;
        named.insert(pmt->pcrPid);
        for (const auto& s : pmt->streams)
            named.insert(s.pid);
    }
    // The private sections on PID 0x1FFF, each over as many packets as it takes.
    fixtures::SectionList privates;
    for (std::size_t at = 0; at + 188 <= ts.size(); at += 188) {
        if ((((ts[at + 1] & 0x1F) << 8) | ts[at + 2]) != 0x1FFF)
            continue;
        if (ts[at + 1] & 0x40)
            privates.emplace_back(ts.begin() + std::ptrdiff_t(at + 5), ts.begin() + std::ptrdiff_t(at + 188));
        else if (!privates.empty())
            privates.back().insert(privates.back().end(), ts.begin() + std::ptrdiff_t(at + 4),
                                   ts.begin() + std::ptrdiff_t(at + 188));
    }
    for (std::vector<uint8_t>& section : privates)
        section.resize(std::min(section.size(), std::size_t((((section[1] & 0x0F) << 8) | section[2]) + 3)));
    ASSERT_EQ(privates.size(), 3u);
    const std::vector<uint8_t>& words = privates[0];
    ASSERT_EQ(words.at(0), 0x00);
    for (std::size_t at = 8; at + 4 + 4 <= words.size(); at += 4)
        moved.insert(((words[at + 2] & 0x1F) << 8) | words[at + 3]);
    EXPECT_EQ(moved, named);
    // The service map names the programs of the PAT, in its order.
    const std::vector<uint8_t>& services = privates[2];
    std::vector<int> mapped;
    for (std::size_t at = 8; at + 11 + 4 <= services.size(); at += 11)
        mapped.push_back((services[at + 3] << 8) | services[at + 4]);
    EXPECT_EQ(mapped, kept);
}

// A PMT whose program has no entry in the output PAT would go out on PID 0,
// over the PAT: it is left out and named once, and the rest of the image goes.
TEST_F(MuxOneLinkTest, APmtWithoutPatEntryIsLeftOutAndNamedAndTheImageGoes) {
    load();
    show();
    ASSERT_TRUE(settle());
    TTSForm* e = window->TsClass->Editor();
    // Programs 101 and 5 from input 1; program 5's PAT entry was deleted.
    TProgramMap& map = e->ProgramMaps[0];
    map.fill(0);
    const uint8_t entries[] = {0, 2, 0, 0, 101, 0, 101, 0, 0, 5, 0, 5};
    std::copy(std::begin(entries), std::end(entries), map.begin());
    e->SendPmt.assign(8, true);
    e->PatLists[8] = {fixtures::patList({{101, 0x1000}})};
    e->PmtLists[8] = {fixtures::pmt(5, 0x1021, nullptr, fixtures::stream(2, 0x1021)),
                      fixtures::pmt(101, 0x1001, nullptr, fixtures::stream(2, 0x1001))};
    device.clearReceived();
    {
        ScriptedDialogs dialogs;
        form->ToolButton10Click();
        EXPECT_EQ(dialogs.texts(), QStringList{"Programs 5 are in no output PAT: their PMTs were left out."});
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(logTexts().last(), "Operate Success!");
    QByteArray image;
    for (const QString& d : received())
        image += QByteArray::fromHex(d.toLatin1()).mid(13);
    const std::vector<uint8_t> ts(image.begin(), image.end());
    // PID 0 carries the PAT alone, as built; program 101's PMT goes on its PID.
    const fixtures::SectionList onPatPid = fixtures::SectionsFromPackets(ts, 0);
    ASSERT_EQ(onPatPid.size(), 1u);
    EXPECT_EQ(onPatPid[0].at(0), 0x00);
    const auto pat = fixtures::DecodePat(onPatPid);
    ASSERT_TRUE(pat);
    EXPECT_EQ(pat->programs, (std::vector<std::pair<int, int>>{{101, 0x1000}}));
    EXPECT_TRUE(fixtures::DecodePmt(fixtures::SectionsFromPackets(ts, 0x1000), 101));
    // The three private sections still go.
    EXPECT_EQ(privateSectionsOf(image).size(), 3);
}

TEST(MuxOneImage, APrivateSectionTakesAtMostSevenPackets) {
    for (const auto& [words, packets] : {std::pair{0, 1}, std::pair{42, 1}, std::pair{43, 2}, std::pair{318, 7},
                                         std::pair{319, 0}}) {
        const auto p = muxone::PrivateSectionPackets(
            singlemux::BuildWordTableSection(0, 0, 0, 0, std::vector<uint32_t>(std::size_t(words), 1)));
        EXPECT_EQ(p ? int(p->size() / 188) : 0, packets) << words;
    }
}

TEST(MuxOneImage, AnImageGoesInChunksOf1024Bytes) {
    const struct {
        int bytes;
        QStringList heads; // the first 13 bytes of each datagram
        QList<int> sizes;
    } cases[] = {
        {564, {"20123001010 23A00900236 0000"}, {577}},
        {2048, {"2012300101040600900402 0001", "2012300101040600900402 0101"}, {1037, 1037}},
        {1025, {"2012300101040600900402 0001", "2012300101000700900003 0101"}, {1037, 14}},
    };
    for (const auto& c : cases) {
        const QStringList got = muxone::WriteDatagrams(QByteArray(c.bytes, 'x'));
        ASSERT_EQ(got.size(), c.heads.size()) << c.bytes;
        for (int k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].left(26), QString(c.heads[k]).remove(' ')) << c.bytes << " " << k;
            EXPECT_EQ(got[k].size() / 2, c.sizes[k]) << c.bytes << " " << k;
        }
    }
}

TEST(MuxOneDatagrams, TextsOfEveryKind) {
    const struct {
        const char* what;
        QString got;
        QString expected;
    } cases[] = {
        {"hello", muxone::HelloDatagram(), "201200010200020010"},
        {"search", muxone::SearchAllDatagram(), "20120001030005001B000100"},
        {"read input 0", muxone::ChannelReadDatagram(0), "20120001020006009000020000"},
        {"read output", muxone::ChannelReadDatagram(0x30), "20123001020006009000020000"},
        {"segment 1 of 0..2", muxone::SegmentRequestDatagram(3, 1, 2), "20120301020006009000020102"},
        {"564 bytes", muxone::WriteChunkDatagram(0, 0, QByteArray(564, 'x')).left(26), "20123001010 23A0090023600 00"},
        {"1024 bytes", muxone::WriteChunkDatagram(0, 1, QByteArray(1024, 'x')).left(26), "20123001010406009004020001"},
        {"1 byte", muxone::WriteChunkDatagram(1, 1, "x"), "2012300101000700900003010178"},
    };
    for (const auto& c : cases) {
        QString expected = c.expected;
        expected.remove(' ');
        EXPECT_EQ(c.got, expected) << c.what;
    }
    EXPECT_EQ(muxone::WriteChunkDatagram(0, 0, QByteArray(2000, 'x')).size(), 2 * 1037);
    // A rate, flags and version of the reset's section.
    const QByteArray reset = QByteArray::fromHex(muxone::OutputResetDatagram(0xC0, 38, 31).toLatin1());
    EXPECT_EQ(reset.mid(18, 8), hexBytes("00 B0 09 C0 26 FF 00 00"));

    // Replies: what a datagram carries and nothing more.
    EXPECT_FALSE(muxone::ReadDataSegment(hexBytes("20 12 00 01 02 00 06 00 90 00 02 00")));
    const auto segment = muxone::ReadDataSegment(hexBytes("20 12 30 01 02 00 08 00 90 00 04 01 02 AA BB"));
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->channel, 0x30);
    EXPECT_EQ(segment->segment, 1);
    EXPECT_EQ(segment->last, 2);
    EXPECT_EQ(segment->payload, hexBytes("AA BB"));
    // Cut short of their own counts.
    EXPECT_TRUE(muxone::IsCutShort(hexBytes("20 12 30 01 02 00 08 00 90 00 05 01 02 AA BB")));
    EXPECT_FALSE(muxone::IsCutShort(hexBytes("20 12 30 01 02 00 08 00 90 00 04 01 02 AA BB")));
    EXPECT_TRUE(muxone::IsCutShort(textMessage("Hello", 6)));
    EXPECT_FALSE(muxone::IsCutShort(textMessage("Hello")));
    EXPECT_FALSE(muxone::ReadTextMessage(hexBytes("20 12 00 01 05 00 06 60 00 00")));
    EXPECT_EQ(muxone::ReadTextMessage(textMessage(QByteArray(150, 'y'))), QByteArray(100, 'y'));
    EXPECT_EQ(muxone::ReadTextMessage(textMessage(QByteArray("ab\0cd", 5))), "ab");
}

// Embedded in a host, "Connect" and "Disconnect" end the program's UDP
// server and serve the window's events until its listener has ended (here
// held by a read in progress). The device removed meanwhile, by each path:
// removed once the action is over and sent nothing more; after "Connect"
// the server takes the other devices' datagrams again.
struct HostedAct {
    bool connect;
    devmgrtest::Removal path;
};

class MuxOneHostedLink : public MuxOneLinkTest, public ::testing::WithParamInterface<HostedAct> {
protected:
    MuxOneHostedLink() { HostedMode = 1; }
    ~MuxOneHostedLink() override { HostedMode = 0; }
};

TEST_P(MuxOneHostedLink, RemovingTheDeviceWhileTheServerEndsRemovesItAfterwards) {
    load();
    show();
    ASSERT_TRUE(settle());
    QPointer<TBaseForm> w(window);
    const int id = record->DeviceId;
    TFromUDP_Server* server = Glob->UdpServer;
    auto inRead = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    server->IdUDPServer1.deactivate();
    server->IdUDPServer1.setReadHandler(
        [inRead, release](const plat::UdpSocket::Datagram&) {
            *inRead = true;
            while (!*release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        plat::UdpSocket::Delivery::ListenerThread);
    server->IdUDPServer1.activate();
    fromDevice(textMessage("Hello"));
    for (int k = 0; k < 5000 && !*inRead; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(*inRead);
    bool acted = false;
    qsizetype sent = -1;
    QTimer::singleShot(0, [&] {
        acted = true;
        sent = device.received().size();
        devmgrtest::RemoveByUser(*form, record, GetParam().path);
        EXPECT_TRUE(w && w->RemovalPending());
        *release = true;
    });
    form->ListTreeView->SetSelected(record->Node);
    QTest::mouseClick(GetParam().connect ? form->ToolButton6 : form->ToolButton7, Qt::LeftButton);
    *release = true;
    EXPECT_TRUE(acted);
    ASSERT_TRUE(plat::pumpUntil([&] { return Glob->IndexOfDevice(id) < 0; }, 5000));
    EXPECT_FALSE(w);
    EXPECT_TRUE(dat.devices().isEmpty()) << dat.devices().join(' ').toStdString();
    EXPECT_EQ(server->IdUDPServer1.active(), GetParam().connect);
    plat::pumpFor(50);
    EXPECT_EQ(device.received().size(), sent);
}

std::vector<HostedAct> hostedActs() {
    std::vector<HostedAct> acts;
    for (bool connect : {true, false})
        for (devmgrtest::Removal path : devmgrtest::kRemovals)
            acts.push_back({connect, path});
    return acts;
}

INSTANTIATE_TEST_SUITE_P(EachPath, MuxOneHostedLink, ::testing::ValuesIn(hostedActs()), [](const auto& info) {
    return std::string(info.param.connect ? "Connect" : "Disconnect") + devmgrtest::RemovalName(info.param.path);
});

} // namespace muxonelinktest
