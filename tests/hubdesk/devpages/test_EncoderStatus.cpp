/*
 * Checks how the encoder page turns a raw status block into field texts, and when it asks the
 * device for that block again. A fake encoder on TCP sends a greeting, then answers one fixed
 * status request with a 12-byte head, which ends in the block's length, and the block itself. The
 * decoding test loads blocks through the fixture's helper and compares texts by channel and field
 * number; the other two connect to a device of their own and count its requests. The four greeting
 * bytes must be read off after each connect, or they would stand in front of the first reply.
 */
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeTcpDevice.h"

#include <memory>
#include <vector>

namespace {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;

class EncoderStatusTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        open();
    }
    // A block already read from the encoder the link is connected to:
    // field reads answer from it.
    void cached(const QByteArray& block, int count) {
        Mpeg2EncoderPage& page = frm->parts.devPages().mpeg2Page();
        auto encoder = std::make_unique<FakeTcpDevice>();
        encoder->setGreeting(hexBytes("01 06 00 00"));
        QByteArray head = hexBytes("01 06 00 00 00 00 00 00 00 00 00 00");
        // The length goes high byte first: 336 is 0x0150, so the head ends in 01 50.
        head[10] = char(count >> 8);
        head[11] = char(count & 0xFF);
        encoder->addRule(FakeRule::exact(hexBytes("01 02 00 04 02 FF 00 00"), head + block.left(count)));
        encoder->start();
        // Each call brings a new fake device, so the link is closed before it is pointed at the
        // next one.
        frm->link.IdTCPClient.disconnect();
        frm->link.IdTCPClient.setHost(encoder->address());
        frm->link.IdTCPClient.setPort(encoder->port());
        frm->link.IdTCPClient.connect(1000);
        frm->link.IdTCPClient.read(4);
        // Cleared so that bytes of an earlier, longer block cannot pass for part of this one.
        page.EncoderStatus.fill(0);
        page.StatusByteCount = page.ReadEncoderStatus();
        ASSERT_EQ(page.StatusByteCount, count);
        // Field reads answer from the store while this header and the flag below stand; zeroing
        // the header makes the next field read send a request.
        page.ReplyHeaderCache = {1, 6, 0, 0};
        page.EncoderStatusCached = 1;
        encoders.push_back(std::move(encoder));
    }
    // Keeps the fake encoders alive until the test ends, as the link stays connected to the last
    // one after cached() returns.
    std::vector<std::unique_ptr<FakeTcpDevice>> encoders;
    QString field(int channel, int number) {
        // The start text would come back if the call left its output alone, so an expected empty
        // string proves that it was cleared.
        QString t = "stale";
        frm->parts.devPages().mpeg2Page().GetEncoderStatusField(channel, number, t);
        return t;
    }
};

TEST_F(EncoderStatusTest, FieldsDecodeAsTheEncoderPagesShowThem) {
    QByteArray b(336, '\0');
    // Replaces as many bytes as it writes, so the block keeps its 336 bytes and the other offsets
    // hold.
    auto put = [&b](int at, const char* hex) { b.replace(at, hexBytes(hex).size(), hexBytes(hex)); };
    put(1, "03");                   // channel 2 video standard SECAM
    put(24, "FF FF FF 80");         // channel 1 hue
    put(28, "00 00 00 7F");         // channel 2 hue
    put(32, "00 00 01 05");         // channel 3 hue
    put(36, "FF FF FF FB");         // channel 4 hue
    put(52, "FF FF FF FF");         // channel 1 rate, signed
    put(68, "03 04");               // audio mode: channel 1 single, channel 2 out of range
    put(216, "01");                 // SDT not inserted
    put(221, "05");
    put(310, "00 1A 2B 3C 4D 5E");
    put(323, "12 AB");              // channel 1 program number
    put(333, "01 25 02");           // hardware 1.25, state 2
    cached(b, 336);
    // Channels count from 1. Hue is a signed 32-bit value, high byte first, at 24 + 4 * (channel -
    // 1): channel 4 reads FF FF FF FB at 36 as -5. Channel 0 or 5 gives an empty text for a
    // per-channel field.
    struct Case {
        int channel;
        int field;
        const char* text;
    } cases[] = {
        {2, 0, "SECAM"}, {1, 0, "Auto"},      {1, 6, "-128"},      {2, 6, "127"},
        {3, 6, "5"},     {4, 6, "-5"},        {1, 10, "-1"},       {1, 11, "Single Audio Channel"},
        {2, 11, ""},     {0, 17, "No Insert"}, {0, 19, "5"},       {0, 23, "00-1A-2B-3C-4D-5E"},
        {1, 24, "12AB"}, {0, 26, "125"},      {0, 28, "125"},      {0, 22, "Input no video"},
        {0, 0, ""},      {5, 3, ""},          {0, 27, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(field(c.channel, c.field), QString::fromUtf8(c.text)) << "channel " << c.channel << " field " << c.field;

    // Versions are binary-coded decimal without leading zeros; the end of a
    // shorter block moves the running state and field 28 with it.
    put(331, "02 00 01");
    // With 334 bytes the state is the last one, at 333, and the version the two before it. Each
    // version byte becomes text on its own: 02 00 gives "2" and "0", hence "20".
    cached(b, 334);
    EXPECT_EQ(field(0, 28), "20");
    EXPECT_EQ(field(0, 22), "Bit rate overflow");
    // The low digit of 1A is above 9, so the byte is no binary-coded decimal and the read throws
    // instead of giving a text.
    put(333, "1A");
    cached(b, 336);
    EXPECT_THROW(field(0, 26), std::runtime_error);
}

TEST_F(EncoderStatusTest, TheBlockIsFetchedOnceUntilMarkedStale) {
    FakeTcpDevice device;
    device.setGreeting(hexBytes("01 06 00 00"));
    QByteArray block(336, '\0');
    block[335] = 1;
    device.addRule(FakeRule::exact(hexBytes("01 02 00 04 02 FF 00 00"),
                                   hexBytes("01 06 00 00 00 00 00 00 00 00 01 2C") + block.left(300) + block.mid(300)));
    device.start();
    frm->link.IdTCPClient.setHost(device.address());
    frm->link.IdTCPClient.setPort(device.port());
    frm->link.IdTCPClient.connect(1000);
    frm->link.IdTCPClient.read(4);

    // A header announcing 300 bytes reads as 332.
    EXPECT_EQ(frm->parts.devPages().mpeg2Page().ReadEncoderStatus(), 332);
    frm->link.IdTCPClient.read(4); // the four bytes the device sent beyond 332
    // The running state sits in the last counted byte, so a count of 336 is needed to reach the 1
    // at index 335.
    frm->parts.devPages().mpeg2Page().StatusByteCount = 336;
    frm->parts.devPages().mpeg2Page().EncoderStatusCached = 0;
    EXPECT_EQ(field(0, 22), "Bit rate overflow");
    EXPECT_EQ(field(0, 26), "00");
    // One request from the direct read and one from the first field; the second field was answered
    // from the store.
    EXPECT_EQ(device.requests().size(), 2);
    frm->parts.devPages().mpeg2Page().ReplyHeaderCache = {0, 0, 0, 0}; // a send makes the next read fetch again
    field(0, 22);
    EXPECT_EQ(device.requests().size(), 3);
}

TEST_F(EncoderStatusTest, ABlockLongerThanTheStoreLeavesNothingBehindOnTheLink) {
    FakeTcpDevice device;
    device.setGreeting(hexBytes("01 06 00 00"));
    QByteArray block(400, '\0');
    block[335] = 1;
    // A state of 2 would read "Input no video", so the text expected below shows that the state
    // comes from index 335 and not from the end of the 400 (0x0190) announced bytes.
    block[399] = 2;
    device.addRule(FakeRule::exact(hexBytes("01 02 00 04 02 FF 00 00"),
                                   hexBytes("01 06 00 00 00 00 00 00 00 00 01 90") + block));
    device.start();
    frm->link.IdTCPClient.setHost(device.address());
    frm->link.IdTCPClient.setPort(device.port());
    frm->link.IdTCPClient.connect(1000);
    frm->link.IdTCPClient.read(4);
    // The second round would start on leftover bytes if the first had not taken the whole reply
    // off the link.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        frm->parts.devPages().mpeg2Page().StatusByteCount = frm->parts.devPages().mpeg2Page().ReadEncoderStatus();
        EXPECT_EQ(frm->parts.devPages().mpeg2Page().StatusByteCount, 400);
        frm->parts.devPages().mpeg2Page().EncoderStatusCached = 0;
        EXPECT_EQ(field(0, 22), "Bit rate overflow"); // the store's last byte
    }
    // Two requests a round: the direct read, and the field read after the flag is cleared.
    EXPECT_EQ(device.requests().size(), 4);
}

} // namespace
