// The single-channel multiplexer's datagrams as a fake multiplexer receives
// them: search, capture in segments, settings image upload, and the socket
// that hears only its device.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/SectionScratch.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/UdpLink.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "tests/hubdesk/singlemux/SingleMuxFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

namespace {

using testsupport::FakeRule;
using testsupport::FakeSingleMux;
using testsupport::FakeUdpPeer;
using testsupport::hexBytes;
using testsupport::ReplyPiece;

QList<QByteArray> datagrams(const FakeUdpPeer& peer) {
    QList<QByteArray> out;
    for (const FakeUdpPeer::Datagram& d : peer.received())
        out << d.data;
    return out;
}

// i * 13 alone repeats every 256 bytes; i / 256 moves each block on by one, so byte 0 is 0 and
// byte 1024 is 4. Neighbouring 1024-byte segments therefore differ, and a swapped or doubled one
// shows.
QByteArray counting(int n) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 13 + i / 256) & 0xFF);
    return b;
}

// The code under test waits through frm->link, and the hook set in SetUp runs at each such wait:
// it notes the milliseconds in waits and calls device.settle(). Tests read the timing from waits
// and clear it where earlier waits would count. A test that puts another device in place has to
// replace the hook as well.
class DatagramsTest : public SingleMuxFixture {
protected:
    QList<int> waits;

    void SetUp() override {
        SingleMuxFixture::SetUp();
        frm->link.OnWaitMs = [this](int ms) {
            waits << ms;
            device.settle();
        };
        ASSERT_EQ(frm->udp.OpenUdpSocket(device.address(), device.port()), 0);
    }
    void TearDown() override {
        frm->udp.CloseUdpSocket();
        MainWindowFixture::TearDown();
    }
    SingleMux& mux() { return frm->parts.singleMux(); }
};

TEST_F(DatagramsTest, SearchEndsWithTheCompletionText) {
    // Byte 2 of the request is the input less one, and byte 8 tells one input (1C) from all of
    // them (1B). Input 1 and all inputs both send 00 in byte 2, so byte 8 alone separates them. A
    // completeAfter of 0 means the search never completes.
    const struct {
        const char* what;
        int channel;
        int completeAfter;
        int result;
        const char* request;
    } cases[] = {
        {"all inputs, done at once", 0, 1, 0, "20 12 00 01 03 00 05 00 1B 00 01 00"},
        {"input 3, done at the last poll", 3, 5, 0, "20 12 02 01 03 00 05 00 1C 00 01 00"},
        {"input 1, done too late", 1, 6, 1, "20 12 00 01 03 00 05 00 1C 00 01 00"},
        {"never done", 0, 0, 1, "20 12 00 01 03 00 05 00 1B 00 01 00"},
    };
    // With five polls allowed, completion at the fifth still counts and at the sixth comes too
    // late.
    mux().SearchPollLimit = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's device gives up its address and port, so that the socket opened in SetUp
        // reaches a fresh one, whose record of datagrams starts empty for each case.
        device.peer().stop();
        FakeSingleMux fresh(device.address(), device.port());
        fresh.start();
        fresh.completeSearchAfterPolls(c.completeAfter);
        frm->link.OnWaitMs = [&](int ms) {
            waits << ms;
            fresh.settle();
        };
        waits.clear();
        EXPECT_EQ(mux().SearchInput(c.channel), c.result);
        ASSERT_TRUE(fresh.peer().waitForDatagrams(1, 1000));
        EXPECT_EQ(datagrams(fresh.peer()), QList<QByteArray>{hexBytes(c.request)});
        // One wait of 100 ms goes with each poll: completion at the fifth costs five waits, the
        // same as giving up.
        EXPECT_EQ(waits, QList<int>(c.result == 0 ? c.completeAfter : 5, 100));
        // The bar is back at 0 after a success but stays at 1 after a failure, so it is reset
        // before the next case.
        EXPECT_EQ(mux().ProgressBar9->value(), c.result == 0 ? 0 : 1);
        mux().ProgressBar9->setValue(0);
    }
}

TEST_F(DatagramsTest, OutputCaptureInSegments) {
    const QByteArray bytes = counting(2500);
    device.setCapture(0x30, bytes);
    QByteArray capture;
    ASSERT_TRUE(mux().ReadCaptureBuffer(capture));
    // 2500 bytes come as 1024 + 1024 + 452. LastLength holds that sum, while the buffer is brought
    // to 100 * 1024 bytes with zeros: the length has to be taken from LastLength, not from
    // capture.size().
    EXPECT_EQ(frm->sections.LastLength, 2500);
    ASSERT_EQ(capture.size(), 102400);
    EXPECT_EQ(capture.left(2500), bytes);
    EXPECT_EQ(capture.mid(2500), QByteArray(102400 - 2500, '\0'));
    // L is the last segment the previous reply named.
    EXPECT_EQ(datagrams(device.peer()), (QList<QByteArray>{hexBytes("20 12 30 01 02 00 06 00 90 00 02 00 00"),
                                                           hexBytes("20 12 30 01 02 00 06 00 90 00 02 01 02"),
                                                           hexBytes("20 12 30 01 02 00 06 00 90 00 02 02 02")}));
    EXPECT_EQ(waits, (QList<int>{500, 500, 500}));
}

TEST_F(DatagramsTest, ChannelCaptureOfOneSegment) {
    // The channel goes into byte 2 of a capture request as it is: 2 is sent as 02, where the
    // search sends the input less one. The wait for a segment is 100 ms here, against 500 ms for
    // the output.
    device.setCapture(2, counting(100));
    QByteArray capture;
    ASSERT_TRUE(mux().ReadChannelCaptureBuffer(2, capture));
    EXPECT_EQ(frm->sections.LastLength, 100);
    EXPECT_EQ(capture.left(100), counting(100));
    EXPECT_EQ(datagrams(device.peer()), QList<QByteArray>{hexBytes("20 12 02 01 02 00 06 00 90 00 02 00 00")});
    EXPECT_EQ(waits, QList<int>{100});
}

TEST_F(DatagramsTest, WrongRepliesAreReadPastUntilTheRightOne) {
    device.setCapture(1, counting(1500));
    const QByteArray right = FakeSingleMux::segmentReply(1, 1, 1, counting(1500).mid(1024));
    QByteArray overclaim = FakeSingleMux::segmentReply(1, 1, 1, QByteArray(10, 'x'));
    // Bytes 9 and 10 hold the length of what follows them, with the segment and last segment
    // numbers counted in: 0x0402 = 1026 = 2 + 1024. This is also why a length below 2 cannot be
    // right.
    overclaim[9] = 0x04;
    overclaim[10] = 0x02; // 1024 bytes claimed, 10 carried
    QByteArray tooShort = FakeSingleMux::segmentReply(1, 1, 1, QByteArray());
    tooShort[10] = 0x01; // a length below 2
    QByteArray otherChannel = right;
    otherChannel[2] = 0x02;
    // The one request for segment 1 draws five replies in this order. The first four are each
    // wrong in one way: the segment number, the claimed length, a length below 2, the channel.
    device.addRule(FakeRule::exact(hexBytes("20 12 01 01 02 00 06 00 90 00 02 01 01"),
                                   std::vector<ReplyPiece>{{FakeSingleMux::segmentReply(1, 0, 1, "stale")},
                                                           {overclaim},
                                                           {tooShort},
                                                           {otherChannel},
                                                           {right}}));
    QByteArray capture;
    ASSERT_TRUE(mux().ReadChannelCaptureBuffer(1, capture));
    EXPECT_EQ(frm->sections.LastLength, 1500);
    EXPECT_EQ(capture.left(1500), counting(1500));
    // One request per segment: the rejected replies were read past.
    EXPECT_EQ(device.peer().received().size(), 2);
}

TEST_F(DatagramsTest, AnEmptySegmentCountsAsItsSegment) {
    // Segment 0 carries no data but names 1 as the last segment. Taken as a segment, it moves the
    // reading on to segment 1, whose three bytes are then the whole capture.
    device.addRule(FakeRule::exact(hexBytes("20 12 30 01 02 00 06 00 90 00 02 00 00"),
                                   FakeSingleMux::segmentReply(0x30, 0, 1, QByteArray())));
    device.addRule(FakeRule::exact(hexBytes("20 12 30 01 02 00 06 00 90 00 02 01 01"),
                                   FakeSingleMux::segmentReply(0x30, 1, 1, "abc")));
    QByteArray capture;
    ASSERT_TRUE(mux().ReadCaptureBuffer(capture));
    EXPECT_EQ(frm->sections.LastLength, 3);
    EXPECT_EQ(capture.left(3), "abc");
}

TEST_F(DatagramsTest, TooManyRejectedRepliesFailTheCapture) {
    // Segment 0 comes, segment 1 never does.
    device.addRule(FakeRule::exact(hexBytes("20 12 30 01 02 00 06 00 90 00 02 00 00"),
                                   FakeSingleMux::segmentReply(0x30, 0, 1, "first")));
    device.addRule(FakeRule::silent(hexBytes("20 12 30 01 02 00 06 00 90 00 02 01 01")));
    // A leftover value, so that the 0 checked below must have been written by the failing call.
    frm->sections.LastLength = 55;
    testsupport::ScriptedDialogs dialogs;
    QByteArray capture;
    EXPECT_FALSE(mux().ReadCaptureBuffer(capture));
    EXPECT_EQ(frm->sections.LastLength, 0);
    EXPECT_EQ(dialogs.texts(), QStringList{"Error"});
    // The failed capture keeps what had come; the return value and the length of 0 tell that it is
    // incomplete.
    EXPECT_EQ(capture.left(5), "first");
    // The Chinese window says it in Chinese; an input channel waits between reads.
    frm->text.LanguageFlag = 1;
    device.addRule(FakeRule::silent(hexBytes("20 12 04 01 02 00 06 00 90 00 02 00 00")));
    waits.clear();
    EXPECT_FALSE(mux().ReadChannelCaptureBuffer(4, capture));
    EXPECT_EQ(dialogs.last().text, "错误");
    // One wait belongs to the request and 100 to the reads that find nothing before the capture
    // gives up.
    EXPECT_EQ(waits.size(), 1 + 100);
}

TEST_F(DatagramsTest, ACaptureLargerThanTheBufferFails) {
    // 101 full segments: one more than the capture holds.
    device.setCapture(0, counting(101 * 1024));
    testsupport::ScriptedDialogs dialogs;
    QByteArray capture;
    EXPECT_FALSE(mux().ReadChannelCaptureBuffer(0, capture));
    EXPECT_EQ(frm->sections.LastLength, 0);
    EXPECT_EQ(dialogs.texts(), QStringList{"Error"});
    // The 100 segments that fit stay in the buffer up to its last byte. The 101st is requested as
    // well, and fails the capture because there is no room for it.
    EXPECT_EQ(capture, counting(100 * 1024));
    EXPECT_EQ(device.peer().received().size(), 101);
}

TEST_F(DatagramsTest, ImageUploadInChunks) {
    // For 1500 bytes the second chunk carries 1500 - 1024 = 476 = 0x1DC bytes. Bytes 5-6 hold that
    // plus 6 (01 E2), bytes 9-10 that plus 2 (01 DE), and bytes 11-12 the numbers of the chunk and
    // of the last one. 2048 bytes give exactly two chunks, with no empty third.
    const struct {
        int length;
        QList<QByteArray> heads; // bytes 0-12 of each datagram
    } cases[] = {
        {2048,
         {hexBytes("20 12 30 01 01 04 06 00 90 04 02 00 01"), hexBytes("20 12 30 01 01 04 06 00 90 04 02 01 01")}},
        {1500,
         {hexBytes("20 12 30 01 01 04 06 00 90 04 02 00 01"), hexBytes("20 12 30 01 01 01 E2 00 90 01 DE 01 01")}},
        {188, {hexBytes("20 12 30 01 01 00 C2 00 90 00 BE 00 00")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        device.peer().stop();
        FakeSingleMux fresh(device.address(), device.port());
        fresh.start();
        frm->link.OnWaitMs = [&](int ms) {
            waits << ms;
            fresh.settle();
        };
        waits.clear();
        const QByteArray image = counting(c.length);
        EXPECT_EQ(mux().UploadImage(image, c.length), 0);
        const QList<QByteArray> chunks = fresh.writtenChunks();
        ASSERT_EQ(chunks.size(), c.heads.size());
        for (int k = 0; k < chunks.size(); ++k) {
            EXPECT_EQ(chunks[k].left(13).toHex(' '), c.heads[k].toHex(' ')) << k;
            // A full chunk is 13 header bytes + 1024 of image = 1037; the last one carries the
            // rest.
            EXPECT_EQ(chunks[k].size(), k + 1 < chunks.size() ? 1037 : 13 + (c.length - 1024 * k)) << k;
        }
        EXPECT_EQ(fresh.writtenImage(), image);
        EXPECT_EQ(waits, QList<int>(c.heads.size(), 300));
    }
}

TEST_F(DatagramsTest, UploadGoesOnWhateverTheDeviceAnswers) {
    // No chunk is answered: every chunk goes, each after the same wait.
    device.setAnswersWrites(false);
    waits.clear();
    // The 0 says that the chunks were sent, not that the device took them.
    EXPECT_EQ(mux().UploadImage(counting(3000), 3000), 0);
    EXPECT_EQ(device.writtenChunks().size(), 3);
    EXPECT_EQ(device.writtenImage(), counting(3000));
    EXPECT_EQ(waits, QList<int>(3, 300));
    // An image that does not fit, or is shorter than its length, sends nothing.
    EXPECT_EQ(mux().UploadImage(counting(102401), 102401), 1);
    EXPECT_EQ(mux().UploadImage(counting(100), 101), 1);
    // Still the three chunks of the upload above: both refusals come before anything is sent.
    EXPECT_EQ(device.writtenChunks().size(), 3);
}

TEST_F(DatagramsTest, TheSocketHearsOnlyItsDevice) {
    // A stranger on another address, and one on the device's address but
    // another port, both answer before the device does.
    FakeUdpPeer stranger;
    stranger.start();
    FakeUdpPeer neighbour(device.address(), 0);
    neighbour.start();
    // A well-formed reply that names segment 0 as the last one too: were it read, the capture
    // would end at once with "forged".
    const QByteArray forged = FakeSingleMux::segmentReply(0x30, 0, 0, "forged");
    stranger.sendTo(frm->udp.UdpBindAddress, device.port(), forged);
    neighbour.sendTo(frm->udp.UdpBindAddress, device.port(), forged);
    device.setCapture(0x30, "genuine");
    QByteArray capture;
    ASSERT_TRUE(mux().ReadCaptureBuffer(capture));
    EXPECT_EQ(capture.left(frm->sections.LastLength), "genuine");
    // The socket still speaks to the device.
    EXPECT_EQ(frm->udp.UdpDeviceAddress, device.address());
    stranger.sendTo(frm->udp.UdpBindAddress, device.port(), "hello");
    int length = 0;
    frm->link.WaitMs(10);
    // A receive with nothing to take gives length -1 and a zeroed buffer of 1037 bytes, the size
    // of a full segment's datagram.
    EXPECT_EQ(frm->udp.UdpReceive(&length), QByteArray(1037, '\0'));
    EXPECT_EQ(length, -1);
    EXPECT_EQ(frm->udp.UdpSend("ping"), 0);
    // The two are the capture request and the ping.
    ASSERT_TRUE(device.peer().waitForDatagrams(2, 1000));
    EXPECT_EQ(device.peer().received().last().data, "ping");
    EXPECT_TRUE(stranger.received().isEmpty());
}

TEST_F(DatagramsTest, AHelloAnsweredByAStrangerIsNoAnswer) {
    // The socket from SetUp is closed first, so that the connection below is made anew and has to
    // wait for an answer to its own hello.
    frm->udp.CloseUdpSocket();
    device.peer().stop();
    // Nobody at the device's address; a stranger answers every hello.
    FakeUdpPeer stranger;
    stranger.start();
    frm->link.OnWaitMs = [&](int) {
        stranger.sendTo(frm->udp.UdpBindAddress, device.port(), hexBytes("20 12 00 01 02 00 06 00 90 00 02 00 00"));
    };
    EXPECT_NE(frm->udp.ConnectUdpDevice("S"), 0);
    EXPECT_EQ(value("S", "Flag"), "1");
}

} // namespace
