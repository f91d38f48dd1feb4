// The output reset after a search: the device's output keys emptied and an
// image of empty control tables uploaded, as the multiplexer receives it.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/UdpLink.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "hubdesk/nit/NitValues.h"
#include "tests/hubdesk/singlemux/SingleMuxFixture.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

namespace {

using testsupport::FakeSingleMux;
using testsupport::hexBytes;

// Seeds output keys that are not empty, so that a reset which emptied them can be told from one
// that never got so far. o_pid has eight backslashes, and emptying it drops the entries but keeps
// all eight.
class OutputResetTest : public SingleMuxFixture {
protected:
    void SetUp() override {
        SingleMuxFixture::SetUp();
        set("S", "o_pid", "0100,\\0200,\\\\\\\\\\\\\\");
        set("S", "o_i_td", "0,1,");
        set("S", "o_i_pg", "0,0,");
    }
    // These values repeat those in SetUp and must change with them.
    void expectKeysUntouched() const {
        expectValues({{"S", "o_pid", "0100,\\0200,\\\\\\\\\\\\\\"}, {"S", "o_i_td", "0,1,"}, {"S", "o_i_pg", "0,0,"}});
    }
};

TEST_F(OutputResetTest, EmptyTablesInOneDatagram) {
    frm->parts.singleMux().ResetSingleMuxOutputImage();
    expectValues({{"S", "o_pid", QString(8, '\\')}, {"S", "o_i_td", ""}, {"S", "o_i_pg", ""}});
    EXPECT_EQ(frm->udp.UdpSocket, nullptr);
    const QList<QByteArray> chunks = device.writtenChunks();
    ASSERT_EQ(chunks.size(), 1);
    // 13 header bytes and the 752-byte image. In the header, 02 F6 is 758, the bytes that come
    // after it, and 02 F2 is 754, the last two header bytes plus the image.
    EXPECT_EQ(chunks[0].size(), 765);
    EXPECT_EQ(chunks[0].left(13), hexBytes("20 12 30 01 01 02 F6 00 90 02 F2 00 00"));
    const QByteArray image = device.writtenImage();
    // Four transport packets of 188 bytes. In the first three, B0 09 gives a section length of 9
    // and the next two bytes are the table's extension: 00 26 is 38. C3 then means version 1 and
    // C1 version 0, both current.
    ASSERT_EQ(image.size(), 752);
    // max_ts absent: 38.
    EXPECT_EQ(image.left(13), hexBytes("47 5F FF 10 00 00 B0 09 00 26 C3 00 01"));
    EXPECT_EQ(image.mid(188, 13), hexBytes("47 5F FF 10 00 01 B0 09 FF FF C1 00 01"));
    EXPECT_EQ(image.mid(376, 13), hexBytes("47 40 00 10 00 00 B0 09 00 01 C1 00 00"));
    // The fourth is a null packet: PID 0x1FFF with 184 bytes of filling.
    EXPECT_EQ(image.mid(564), hexBytes("47 1F FF 10") + QByteArray(184, char(0xFF)));
    // Four header bytes, a pointer byte and a 12-byte section make 17, which leaves 188 - 17 = 171
    // bytes of stuffing.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(image.mid(188 * k + 17, 171), QByteArray(171, char(0xFF))) << k;
    // The third table is an empty PAT to a standard decoder.
    const std::vector<uint8_t> packets(image.begin(), image.end());
    const auto pat = fixtures::DecodePat(fixtures::SectionsFromPackets(packets, 0x0000));
    // Asserted, because the checks below dereference it.
    ASSERT_TRUE(pat);
    EXPECT_EQ(pat->tsId, 1);
    EXPECT_EQ(pat->version, 0);
    EXPECT_TRUE(pat->currentNext);
    EXPECT_TRUE(pat->programs.empty());
}

TEST_F(OutputResetTest, MaxTsIsTheFirstTablesExtension) {
    set("S", "max_ts", "50");
    frm->parts.singleMux().ResetSingleMuxOutputImage();
    // Offset 5 skips the packet header and the pointer byte, so the text starts at the table id;
    // 50 is 00 32.
    EXPECT_EQ(device.writtenImage().mid(5, 8), hexBytes("00 B0 09 00 32 C3 00 01"));
}

TEST_F(OutputResetTest, AMaxTsThatIsNoSixteenBitNumberEmptiesTheKeysAndSendsNothing) {
    // A text that is no number ends the reset with a conversion error (the
    // command that called it ends there, silently); a number that does not
    // fit the table's 16-bit extension is refused with a box.
    const struct {
        const char* text;
        bool box;
    } cases[] = {{"abc", false}, {"0x20", false}, {"5.0", false}, {"12a", false}, {"99999999999", false},
                 {"65536", true},  {"-1", true},    {"123456", true}};
    // The keys are seeded anew for each case, since every pass empties them. 99999999999 throws
    // instead of raising the box because it already fails as an integer conversion.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        set("S", "o_pid", "0100,\\0200,\\\\\\\\\\\\\\");
        set("S", "o_i_td", "0,1,");
        set("S", "o_i_pg", "0,0,");
        set("S", "max_ts", c.text);
        testsupport::ScriptedDialogs dialogs;
        if (c.box)
            frm->parts.singleMux().ResetSingleMuxOutputImage();
        else
            EXPECT_THROW(frm->parts.singleMux().ResetSingleMuxOutputImage(), nitvalues::EConvertError);
        EXPECT_EQ(dialogs.texts(), c.box ? QStringList{QStringLiteral("Invalid value for max_ts: \"%1\". Nothing was sent.").arg(c.text)}
                                        : QStringList{});
        // The keys are emptied before max_ts is checked, so both kinds of refusal leave them
        // empty.
        expectValues({{"S", "o_pid", QString(8, '\\')}, {"S", "o_i_td", ""}, {"S", "o_i_pg", ""}});
        EXPECT_EQ(frm->udp.UdpSocket, nullptr);
    }
    EXPECT_TRUE(device.writtenChunks().isEmpty());
    set("S", "max_ts", "65535");
    // 65535 is the largest value that fits, and the upload works although the refusals came just
    // before it.
    frm->parts.singleMux().ResetSingleMuxOutputImage();
    EXPECT_EQ(device.writtenImage().mid(8, 2), hexBytes("FF FF"));
}

TEST_F(OutputResetTest, ADeviceThatDoesNotAnswerIsLeftAlone) {
    device.peer().stop();
    frm->parts.singleMux().ResetSingleMuxOutputImage();
    // The device has to answer before any key is touched; compare the next test, where only the
    // upload goes unanswered and the keys stay emptied.
    expectKeysUntouched();
    EXPECT_EQ(value("S", "Flag"), "1");
    EXPECT_EQ(frm->udp.UdpSocket, nullptr);
}

TEST_F(OutputResetTest, AnUnansweredUploadStillEmptiesTheOutput) {
    device.setAnswersWrites(false);
    frm->text.LanguageFlag = 1;
    testsupport::ScriptedDialogs dialogs;
    frm->parts.singleMux().ResetSingleMuxOutputImage();
    EXPECT_EQ(dialogs.count(), 0u);
    expectValues({{"S", "o_pid", QString(8, '\\')}, {"S", "o_i_td", ""}, {"S", "o_i_pg", ""}});
    // The fake still records the write it does not answer, and a single chunk shows that the
    // upload is not repeated.
    ASSERT_EQ(device.writtenChunks().size(), 1);
    EXPECT_EQ(device.writtenImage().size(), 752);
    EXPECT_EQ(frm->udp.UdpSocket, nullptr);
}

} // namespace
