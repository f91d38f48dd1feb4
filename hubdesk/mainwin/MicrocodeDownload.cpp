// "Microcode DownLoad": a firmware image written into a four-channel MPEG-2
// encoder in 1024-byte frames, read back into "systemp.dll" beside the
// program and compared byte by byte. It runs on the user-interface thread;
// the link's waits keep the window serving its events.
#include "hubdesk/mainwin/NodeKinds.h"
#include "hubdesk/Hubdesk.h"
#include "platform/AppFolder.h"
#include "platform/Dialogs.h"
#include "platform/EventLoop.h"
#include "platform/FileDialogs.h"
#include "platform/WholeFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <array>
#include <stdexcept>

namespace {

constexpr int kChunk = 1024;
constexpr int kBlock = 1042;
constexpr int kReadBackBlocks = 512;
constexpr qint64 kImageSize = qint64(kChunk) * kReadBackBlocks;
// The size is passed because the value holds zero bytes: read as a plain C string it would end
// after 0x06 and match no four-byte reply.
const QByteArray kAccepted("\x01\x06\x00\x00", 4);

QString statusText(const char* text) {
    return QString(23, QLatin1Char(' ')) + QLatin1String(text) + QStringLiteral("  ");
}

void sayPlain(QWidget* parent, const QString& text) {
    plat::messageBox(text, QCoreApplication::applicationName(), plat::MsgIcon::None, plat::MsgButtons::OK, parent);
}

QByteArray startFrame() {
    // Eleven header bytes, six zeros and twelve 0x65 bytes make 29. The lengths are nested: 0x0019
    // counts the 25 bytes after its word, 0x0015 the 21 after the second, and the low byte of
    // 0x3012 the 18 after the third. A change to the tail must change all three.
    return QByteArray::fromHex("0110001901000015103012" "000000000000") + QByteArray(12, char(0x65));
}

void putWord(QByteArray& b, int value) {
    b += char((value >> 8) & 0xFF);
    b += char(value & 0xFF);
}

// The frame of c bytes at the start of the transfer buffer, then the rest of
// the buffer (what an earlier chunk left there) and 0x01: 1042 bytes.
QByteArray dataBlock(const std::array<char, kChunk>& buffer, int c, int index) {
    // Three nested lengths again, each counting the chunk and the header bytes after its own word:
    // c + 13, c + 9 and c + 6. A full chunk gives 0x040D, 0x0409 and 0x7406. The closing 0x01 is
    // in none of them; 17 header bytes, 1024 buffer bytes and that one make kBlock.
    QByteArray b;
    b.reserve(kBlock);
    b += char(0x01);
    b += char(0x10);
    putWord(b, c + 13);
    b += char(0x01);
    b += char(0x00);
    putWord(b, c + 9);
    b += char(0x10);
    putWord(b, 0x7000 + c + 6);
    b += QByteArray(4, '\0');
    putWord(b, index);
    b.append(buffer.data(), kChunk);
    b += char(0x01);
    return b;
}

} // namespace

void TFrmMain::N1Click() {
    if (TreeView1->Items.Count() == 0)
        return;
    plat::TTreeNode* node = TreeView1->Selected();
    if (!node || node->Level() != 2)
        return;
    // Held until this handler returns, so it spans the connection, the download, the read-back and
    // the comparison, while window events go on being served.
    BusyHold hold(DeviceBusy, [this] { N1Click(); }, QStringLiteral("N1Click"));
    if (!hold.held())
        return;
    const QString name = node->Text();
    if (ConnectTcpDevice(name) != 0)
        return;
    // Looked up by name and not through node, since events served during the connection may have
    // changed the tree.
    if (devkind::OfDevice(TreeView1, name) != DeviceKind::Mpeg2Encoder4)
        return;
    plat::TOpenDialog dialog;
    if (!dialog.Execute(this) || !QFileInfo(dialog.FileName).isFile())
        return;
    const QString file = dialog.FileName;
    const qint64 size = QFileInfo(file).size();
    // An empty file must stop here: DownloadMicrocode would compute n = -1 and last = 1024 for it,
    // and fail on the first chunk after the start frame had gone out.
    if (size == 0) {
        Say(QStringLiteral("The file \"%1\" is empty: nothing was downloaded.").arg(QFileInfo(file).fileName()),
            QStringLiteral("文件“%1”为空，未下载。").arg(QFileInfo(file).fileName()));
        return;
    }
    DownloadMicrocode(file);
}

void TFrmMain::DownloadMicrocode(const QString& file) {
    auto clearProgress = [this] {
        ProgressBar1->SetPosition(0);
        ProgressBar1->SetVisible(false);
        StatusLabel->clear();
    };
    // A reply is read byte by byte; its length field says what follows.
    auto replyAccepted = [this] {
        QByteArray reply;
        for (int i = 0; i < 4; ++i)
            reply += IdTCPClient.read(1);
        // The casts keep bytes from 0x80 up from turning negative where char is signed. A reply
        // with more than four bytes is read to its end but can't equal kAccepted, so it counts as
        // a refusal.
        const int length = (uint8_t(reply[2]) << 8) | uint8_t(reply[3]);
        if (length >= 5)
            reply += IdTCPClient.read(std::size_t(length - 4));
        return reply == kAccepted;
    };
    StatusLabel->setText(statusText("Microcode is downLoading......"));
    plat::processMessages();
    ProgressBar1->SetVisible(true);
    QFile source(file);
    try {
        IdTCPClient.write(startFrame());
        if (!source.open(QIODevice::ReadOnly))
            throw std::runtime_error("firmware file unreadable");
        const qint64 size = source.size();
        // n is the number of full frames before the last one, and last is 1 to 1024 bytes, never
        // 0. For 2500 bytes n is 2 and last is 452; for exactly 2048 bytes n is 1 and last is
        // 1024.
        const int n = int((size + kChunk - 1) / kChunk) - 1;
        const int last = int(size - qint64(kChunk) * n);
        ProgressBar1->SetMax(n + 1);
        std::array<char, kChunk> buffer{};
        // Overwrites only the first c bytes, so the buffer must outlive the loop: the tail of a
        // short last frame comes from the chunk before, or from the zeros it starts with when the
        // image has a single chunk.
        auto readChunk = [&](int c) {
            if (source.read(buffer.data(), c) != c)
                throw std::runtime_error("firmware file unreadable");
        };
        // Each frame waits for the reply to the one before; the first pass takes the reply to the
        // start frame. The reply to frame n - 1 is therefore checked after the loop, before the
        // last frame goes out.
        for (int k = 0; k < n; ++k) {
            if (!replyAccepted()) {
                clearProgress();
                sayPlain(this, QStringLiteral("Connecting Error!"));
                return;
            }
            readChunk(kChunk);
            IdTCPClient.write(dataBlock(buffer, kChunk, k));
            ProgressBar1->SetPosition(k);
            MicrocodeFrameCounter = k + 1;
        }
        if (!replyAccepted()) {
            clearProgress();
            sayPlain(this, QStringLiteral("Connection Error!"));
            return;
        }
        readChunk(last);
        // The last frame repeats the index of the one before it.
        IdTCPClient.write(dataBlock(buffer, last, n > 0 ? n - 1 : 0));
        MicrocodeFrameCounter = n + 1;
        // Takes the last frame's reply off the link, so that ReadMicrocode doesn't meet it as its
        // own. Its content isn't compared; the read-back decides the result.
        IdTCPClient.read(4);
        ProgressBar1->SetPosition(ProgressBar1->Max());
        source.close();

        const QString readBack = plat::appFile(QStringLiteral("systemp.dll"));
        if (!ReadMicrocode(readBack, 0))
            throw std::runtime_error("read-back file not written");
        const int r = VerifyMicrocode(readBack, file);
        if (r != 0)
            sayPlain(this, QStringLiteral("Microcode download error：%1different point!").arg(r));
        else
            sayPlain(this, QStringLiteral("Microcode download finish!"));
        ProgressBar1->SetPosition(0);
    } catch (const std::exception&) {
        // Also tidies up after ReadMicrocode and VerifyMicrocode, which leave their status text
        // and bar standing when an exception passes through them. The source may already be closed
        // here.
        source.close();
        clearProgress();
        sayPlain(this, QStringLiteral("Error!"));
    }
}

bool TFrmMain::ReadMicrocode(const QString& file, int report) {
    StatusLabel->setText(statusText("Reading Microcode......"));
    plat::processMessages();
    ProgressBar1->SetVisible(true);
    ProgressBar1->SetMax(kReadBackBlocks);
    IdTCPClient.write(QByteArray::fromHex("01110000"));
    WaitMs(100);
    IdTCPClient.read(4);
    // Collected in memory first: a read that throws midway leaves the previous file untouched.
    QByteArray image;
    image.reserve(kImageSize);
    for (int b = 1; b <= kReadBackBlocks; ++b) {
        image += IdTCPClient.read(kChunk);
        ProgressBar1->SetPosition(b);
        plat::processMessages();
        MicrocodeFrameCounter = b;
    }
    // The file is replaced whole once everything came.
    const bool written = plat::writeWholeFile(file, image);
    ProgressBar1->SetPosition(ProgressBar1->Max());
    if (written && report == 1)
        sayPlain(this, QStringLiteral("Finished!"));
    ProgressBar1->SetPosition(0);
    ProgressBar1->SetVisible(false);
    StatusLabel->clear();
    return written;
}

int TFrmMain::VerifyMicrocode(const QString& readBack, const QString& firmware) {
    // From here the counter no longer counts frames but differing bytes, and becomes the result.
    MicrocodeFrameCounter = 0;
    StatusLabel->setText(statusText("verifing Microcode......"));
    ProgressBar1->SetVisible(true);
    auto finish = [this](int result) {
        StatusLabel->clear();
        ProgressBar1->SetPosition(0);
        ProgressBar1->SetVisible(false);
        return result;
    };
    QFile a(readBack);
    QFile b(firmware);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        throw std::runtime_error("file to compare unreadable");
    ProgressBar1->SetMax(int(a.size() / kChunk));
    // A read-back from ReadMicrocode has 512 * 1024 = 524288 bytes, so firmware of another length
    // gives -1 without a byte being compared.
    if (a.size() != b.size())
        return finish(-1);
    const QByteArray x = a.readAll();
    const QByteArray y = b.readAll();
    // The sizes agreed above, but readAll can return less on a read error; the loop indexes both
    // arrays by x's length, so they must match.
    if (x.size() != y.size())
        throw std::runtime_error("file to compare unreadable");
    for (qsizetype i = 0; i < x.size(); ++i) {
        if (x[i] != y[i])
            ++MicrocodeFrameCounter;
        // Moves the bar once per whole chunk: i = 1023 sets 1, i = 2047 sets 2.
        if ((i + 1) % kChunk == 0)
            ProgressBar1->SetPosition(int((i + 1) / kChunk));
    }
    return finish(MicrocodeFrameCounter);
}
