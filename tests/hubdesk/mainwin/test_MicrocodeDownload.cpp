// "Microcode DownLoad" against a fake four-channel encoder that keeps what
// it is sent and serves its read-back from that.
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/FileDialogs.h"
#include "hubdesk/Hubdesk.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLabel>
#include <QProgressBar>

#include <functional>
#include <mutex>

namespace {

using testsupport::ComputedReply;
using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

// 512 chunks of 1024 bytes. Only an image of this size gets a real comparison in these tests.
constexpr int kImage = 524288;
const QByteArray kAck = hexBytes("01 06 00 00");
// 29 bytes in all. Bytes 2-3 hold the length of what follows them, 0x19 = 25 = 29 - 4, high byte
// first, as in the data frames.
const QByteArray kStartFrame = hexBytes("01 10 00 19 01 00 00 15 10 30 12 00 00 00 00 00 00") + QByteArray(12, char(0x65));

// The encoder: each frame answered (by default 01 06 00 00), the data of
// the data frames kept in order, the read-back served from them (0xFF past
// what was written, one byte flipped on request).
class FakeEncoder {
public:
    FakeTcpDevice device;
    std::function<QByteArray(int frame)> replyTo = [](int) { return kAck; }; // frame 0: the start frame
    int corruptAt = -1;

    FakeEncoder() {
        // Start and data frames share the prefix 01 10, so byte 9 tells them apart: 0x30 in the
        // start frame, 0x70 to 0x74 in a data frame. With fewer than ten bytes pending the frame
        // counts as data, and the size check below then makes the rule wait for more.
        device.addRule(FakeRule::computed(hexBytes("01 10"), [this](const QByteArray& pending) {
            const bool start = pending.size() > 9 && uint8_t(pending[9]) == 0x30;
            const int size = start ? kStartFrame.size() : 1042;
            if (pending.size() < size)
                return std::optional<ComputedReply>();
            std::lock_guard lk(m);
            const QByteArray frame = pending.left(size);
            if (!start) {
                // The length field counts 13 header bytes besides the data, so a field of 489
                // means 476 data bytes. Only those are stored; the filler behind a short chunk
                // stays out of the image.
                const int c = ((uint8_t(frame[2]) << 8) | uint8_t(frame[3])) - 13;
                blocks << frame;
                stored += frame.mid(17, c);
            }
            // replyTo runs with the mutex held, so a replacement must not call dataBlocks(), which
            // would lock it again. The block is already recorded here, so a refused frame counts
            // among the blocks too.
            return std::optional<ComputedReply>(ComputedReply{size, {{replyTo(frames++), 0}}});
        }));
        device.addRule(FakeRule::computed(hexBytes("01 11 00 00"), [this](const QByteArray&) {
            std::lock_guard lk(m);
            // The reply carries kImage bytes whatever was written: a longer upload is cut, a
            // shorter one padded. corruptAt must therefore be below kImage, and the XOR with a
            // nonzero value guarantees that the byte differs.
            QByteArray image = stored.left(kImage);
            image.append(kImage - image.size(), char(0xFF));
            if (corruptAt >= 0)
                image[corruptAt] = char(image[corruptAt] ^ 0x5A);
            return std::optional<ComputedReply>(ComputedReply{4, {{kAck + image, 0}}});
        }));
        device.start();
    }
    QList<QByteArray> dataBlocks() const {
        std::lock_guard lk(m);
        return blocks;
    }

private:
    // Guards frames, blocks and stored, which the device's rules change while a test may read
    // them; mutable because dataBlocks() is const.
    mutable std::mutex m;
    int frames = 0;
    QList<QByteArray> blocks;
    QByteArray stored;
};

// 7 * i alone repeats every 256 bytes and would make all 1024-byte chunks equal. Adding i / 1024
// shifts each one: chunk 0 starts with 0, chunk 1 with 7169 & 0xFF = 1. A swapped or repeated
// neighbour therefore shows; chunks 256 apart are equal.
QByteArray patternFile(int size) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + i / 1024) & 0xFF);
    return b;
}

// Reads a big-endian 16-bit value. The casts keep bytes from 0x80 up from being sign-extended.
int word(const QByteArray& b, int at) {
    return (uint8_t(b[at]) << 8) | uint8_t(b[at + 1]);
}

class MicrocodeTest : public MainWindowFixture {
protected:
    plat::ScriptedFileDialogService files;
    QList<int> positions; // every progress position, in order
    QList<int> maxima;    // the maximum at each of them

    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tmpeg-2 Encoder(4 in 1)", "\t\tEnc", "\tQAM Modulator", "\t\tQam"});
    }
    PageServices& openAt(const FakeEncoder& enc, const char* device = "Enc") {
        open();
        set(device, "IP Address", enc.device.address());
        select(device);
        // Connected after the page is open, so changes made while opening are not recorded.
        // valueChanged fires only when the value really changes, so setting the same position
        // twice leaves one entry.
        QObject::connect(frm->frame.ProgressBar1, &QProgressBar::valueChanged, frm->frame.ProgressBar1, [this](int v) {
            positions << v;
            maxima << frm->frame.ProgressBar1->maximum();
        });
        return *frm;
    }
    QString firmware(const QByteArray& bytes) const {
        const QString path = dir.filePath("image.bin");
        writeBytes(path, bytes);
        return path;
    }
    // The tests check results as soon as this returns, so the triggered action must have run the
    // whole transfer by then. A failed assertion leaves only this helper, not the calling test.
    void download() {
        ASSERT_TRUE(frm->frame.Microcode1->isEnabled());
        frm->frame.Microcode1->trigger();
    }
};

TEST_F(MicrocodeTest, SmallFilesFrameByFrame) {
    const struct {
        int size;
        QList<int> sizes;
        QList<int> indexes;
    } cases[] = {
        {1024, {1024}, {0}},
        {1500, {1024, 476}, {0, 0}},
        {2500, {1024, 1024, 452}, {0, 1, 1}},
    };
    // The last frame repeats the index of the one before it: three chunks carry 0, 1, 1, and a
    // single chunk carries 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        FakeEncoder enc;
        openAt(enc);
        const QByteArray file = patternFile(c.size);
        files.answer(firmware(file));
        ScriptedDialogs boxes;
        download();
        // Nothing is asked: a file of another size is sent whole and then
        // reported.
        EXPECT_EQ(boxes.texts(), QStringList{"Microcode download error：-1different point!"});

        const QByteArray sent = enc.device.received();
        EXPECT_EQ(sent.left(29), kStartFrame);
        const QList<QByteArray> blocks = enc.dataBlocks();
        ASSERT_EQ(blocks.size(), c.sizes.size());
        // Models the sender's buffer, which is not cleared between chunks. In the 1500-byte case
        // the second frame holds 476 new bytes followed by bytes 476 to 1023 of the first chunk.
        QByteArray previous(1024, '\0');
        int offset = 0;
        for (int k = 0; k < blocks.size(); ++k) {
            SCOPED_TRACE(k);
            const QByteArray& b = blocks[k];
            const int n = c.sizes[k];
            // 17 header bytes, 1024 of buffer and one closing byte, however short the chunk is.
            ASSERT_EQ(b.size(), 1042);
            EXPECT_EQ(b.left(2), hexBytes("01 10"));
            EXPECT_EQ(word(b, 2), n + 13);
            EXPECT_EQ(b.mid(4, 2), hexBytes("01 00"));
            EXPECT_EQ(word(b, 6), n + 9);
            EXPECT_EQ(uint8_t(b[8]), 0x10);
            // For n = 476 this is 0x7000 + 482 = 0x71E2.
            EXPECT_EQ(word(b, 9), 0x7000 + n + 6);
            EXPECT_EQ(b.mid(11, 4), QByteArray(4, '\0'));
            EXPECT_EQ(word(b, 15), c.indexes[k]);
            EXPECT_EQ(b.mid(17, n), file.mid(offset, n));
            // The rest of the transfer buffer: the chunk before's tail, then 01.
            EXPECT_EQ(b.mid(17 + n, 1024 - n), previous.mid(n));
            EXPECT_EQ(uint8_t(b[1041]), 0x01);
            previous = b.mid(17, 1024);
            offset += n;
        }
        // Comparing the whole traffic shows that nothing else was sent, and that the read-back is
        // requested even for a file of another size.
        EXPECT_EQ(sent, kStartFrame + blocks.join() + hexBytes("01 11 00 00"));
        // The window goes before the encoder it talks to, which ends with this iteration.
        frm.reset();
    }
}

TEST_F(MicrocodeTest, AWholeImageIsWrittenReadBackAndVerified) {
    FakeEncoder enc;
    openAt(enc);
    const QByteArray file = patternFile(kImage);
    files.answer(firmware(file));
    ScriptedDialogs boxes;
    download();
    EXPECT_EQ(boxes.texts(), QStringList{"Microcode download finish!"});
    const QList<QByteArray> blocks = enc.dataBlocks();
    ASSERT_EQ(blocks.size(), 512);
    for (int k = 0; k < 512; ++k) {
        ASSERT_EQ(word(blocks[k], 2), 1024 + 13) << k;
        ASSERT_EQ(word(blocks[k], 15), k < 511 ? k : 510) << k;
        ASSERT_EQ(blocks[k].mid(17, 1024), file.mid(k * 1024, 1024)) << k;
    }
    EXPECT_EQ(readBytes(dir.filePath("systemp.dll")), file);
    // Frames 1..510 move the bar, the end of the download puts it at n + 1,
    // the read-back counts its 512 blocks; the bar ends hidden.
    auto range = [](int from, int to) {
        QList<int> l;
        for (int k = from; k <= to; ++k)
            l << k;
        return l;
    };
    // Covers the fixed indexes below, the highest being 1022.
    ASSERT_GE(positions.size(), 511 + 512);
    EXPECT_EQ(positions.mid(0, 511), range(1, 510) << 512);
    EXPECT_EQ(maxima[510], 512);
    // The bar must go from 512 straight to 1; a reset to 0 in between would be recorded and shift
    // this slice.
    EXPECT_EQ(positions.mid(511, 512), range(1, 512));
    EXPECT_EQ(maxima[511 + 511], 512);
    EXPECT_EQ(positions.last(), 0);
    EXPECT_TRUE(frm->frame.ProgressBar1->isHidden());
    EXPECT_TRUE(frm->frame.StatusLabel->text().isEmpty());
}

TEST_F(MicrocodeTest, OneByteDifferentIsCounted) {
    FakeEncoder enc;
    enc.corruptAt = 300000;
    openAt(enc);
    files.answer(firmware(patternFile(kImage)));
    ScriptedDialogs boxes;
    download();
    EXPECT_EQ(boxes.texts().last(), "Microcode download error：1different point!");
    // After the comparison this member holds the number of differing bytes, the same 1 the message
    // shows.
    EXPECT_EQ(shell().MicrocodeFrameCounter, 1);
}

TEST_F(MicrocodeTest, ARefusedFrameStopsTheDownload) {
    const struct {
        const char* what;
        int size;
        int badFrame; // the frame whose answer is bad; 0 is the start frame
        const char* reply;
        const char* message;
        int blocksSent;
    } cases[] = {
        {"length 2 after the start frame", 1024, 0, "01 06 00 02 00 00", "Connection Error!", 0},
        {"length 2 after a middle frame", 3000, 1, "01 06 00 02 00 00", "Connecting Error!", 1},
        {"a completion instead of the greeting", 2048, 1, "01 08 00 00", "Connection Error!", 1},
        {"a longer answer", 3000, 0, "01 06 00 06 00 00", "Connecting Error!", 0},
    };
    // In these rows the wording follows what is left to send, not the kind of bad answer:
    // "Connection" when one chunk remains, "Connecting" when two or three do.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeEncoder enc;
        const int bad = c.badFrame;
        const QByteArray reply = hexBytes(c.reply);
        enc.replyTo = [bad, reply](int frame) { return frame == bad ? reply : kAck; };
        openAt(enc);
        files.answer(firmware(patternFile(c.size)));
        ScriptedDialogs boxes;
        download();
        EXPECT_EQ(boxes.texts().last(), c.message);
        EXPECT_EQ(enc.dataBlocks().size(), c.blocksSent);
        EXPECT_FALSE(enc.device.received().contains(hexBytes("01 11 00 00")));
        EXPECT_TRUE(frm->frame.ProgressBar1->isHidden());
        frm.reset();
    }
}

TEST_F(MicrocodeTest, AnEmptyFileOrAnotherKindWritesNothing) {
    set("system", "language", "0");
    {
        SCOPED_TRACE("empty file");
        FakeEncoder enc;
        openAt(enc);
        files.answer(firmware(QByteArray()));
        ScriptedDialogs boxes;
        download();
        EXPECT_EQ(boxes.texts(), QStringList{"The file \"image.bin\" is empty: nothing was downloaded."});
        // Not even the start frame may go out for an empty file.
        EXPECT_TRUE(enc.device.received().isEmpty());
        frm.reset();
    }
    {
        SCOPED_TRACE("another kind: connected, nothing asked");
        FakeEncoder enc;
        openAt(enc, "Qam");
        ScriptedDialogs boxes;
        // files is shared with the block above, which already used a dialog, so the count is
        // compared with its value before the click instead of with zero.
        const std::size_t asked = files.requests().size();
        download();
        EXPECT_EQ(boxes.count(), 0u);
        EXPECT_EQ(files.requests().size(), asked);
        EXPECT_EQ(enc.device.connectionCount(), 1);
        EXPECT_TRUE(enc.device.received().isEmpty());
        frm.reset();
    }
}

} // namespace
