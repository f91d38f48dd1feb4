/*
 * Keeps a device window's command lines on disk as scrambled records and brings them back. Saving
 * puts a header for the device kind in front, then turns each line into code page 936 bytes,
 * scrambles them and writes a scrambled length ahead. Loading walks those steps backwards and
 * compares the header before it hands the lines on. ScrambleBytes and UnscrambleBytes must stay
 * exact mirrors, or files saved earlier can no longer be read. Both file functions show their own
 * result box, so a caller need not report again.
 */
#include "devmgr/core/LocalFiles.h"
#include "devmgr/core/DeviceTypes.h"

#include "common/HexText.h"
#include "platform/Codepage.h"
#include "platform/Dialogs.h"
#include "platform/WholeFile.h"

#include <QFile>
#include <QRandomGenerator>

namespace {

// The built-in key of the line scrambler. Files are only meant to be read
// back by this program; the scrambling keeps the commands from being edited
// by hand, it does not keep them secret.
constexpr quint8 kKey[] = {0x6B, 0x1F, 0xD2, 0x47, 0x90, 0x3A, 0xE5, 0x58, 0x0C, 0xB7, 0x24, 0x81, 0xF9, 0x6E, 0x13, 0xC4};
constexpr std::size_t kKeySize = sizeof kKey;

// Widest record size the 4-digit length record can name.
constexpr int kMaxRecord = 0xFFFF;

// Bits pushed out at the top come back in at the bottom: 0x81 turned by 1 gives 0x03. The shifts
// work on int, so the cast is what drops the high bits.
quint8 rotateLeft(quint8 v, int n) {
    return quint8((v << n) | (v >> (8 - n)));
}

quint8 rotateRight(quint8 v, int n) {
    return quint8((v >> n) | (v << (8 - n)));
}

// The result runs from 1 to 7, never 0 or 8: k 13 gives 7, k 14 gives 1.
int shiftOf(quint8 k) {
    return k % 7 + 1;
}

bool hasExtension(const QString& fileName) {
    // Only a dot after the last separator counts: "a.b/conf" has no extension, "a/conf.txt" has
    // one. Without a separator slash is -1 and the search starts at 0.
    const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    return fileName.indexOf(QLatin1Char('.'), slash + 1) >= 0;
}

void showBox(const plat::Translator& texts, const char* key, plat::MsgIcon icon) {
    plat::messageBox(texts.text(QLatin1String(key)), texts.text(QStringLiteral("SelfCaption")), icon,
                     plat::MsgButtons::OK);
}

// One length record and its line record, or nothing at a short or bad record.
std::optional<QByteArray> readRecord(QFile& file) {
    const QByteArray lengthRecord = file.read(5);
    if (lengthRecord.size() != 5)
        return std::nullopt;
    const auto digits = UnscrambleBytes(lengthRecord);
    if (!digits || digits->size() != 4)
        return std::nullopt;
    const auto count = hd::ParseHex(QString::fromLatin1(*digits), 4);
    // A count of 1 is an empty line, held as its random first byte alone. A count of 0 has no
    // scrambled form.
    if (!count || *count < 1)
        return std::nullopt;
    const QByteArray record = file.read(qint64(*count));
    // The file ended before the bytes its length record promised.
    if (record.size() != qsizetype(*count))
        return std::nullopt;
    return UnscrambleBytes(record);
}

} // namespace

const std::vector<plat::TranslatedText>& LocalFileTexts() {
    static const std::vector<plat::TranslatedText> texts = {
        {QStringLiteral("SaveNo"), QStringLiteral("保存失败！"), QStringLiteral("Failed to save")},
        {QStringLiteral("SaveOK"), QStringLiteral("保存成功！"), QStringLiteral("Save success!")},
        {QStringLiteral("LoadError"), QStringLiteral("载入失败！"), QStringLiteral("Failed to load!")},
        {QStringLiteral("vererror"), QStringLiteral("读取型号和当前产品型号不匹配，请在其他产品型号下读取。"),
         QStringLiteral("Read model and the current model does not match the product, please read the next "
                        "model in other products.")},
    };
    return texts;
}

QByteArray ScrambleBytes(const QByteArray& plain) {
    QByteArray out;
    out.reserve(plain.size() + 1);
    quint8 prev = quint8(QRandomGenerator::global()->bounded(256));
    out.append(char(prev));
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const quint8 k = kKey[std::size_t(i) % kKeySize];
        // Each output byte feeds the next, so equal input bytes come out different. With prev
        // 0x10, k 0x02 and plain 0x30: the XOR gives 0x32, the sum 0x42, and turned left by 3 that
        // is 0x12.
        const quint8 v = rotateLeft(quint8((quint8(plain[i]) ^ k) + prev), shiftOf(k));
        out.append(char(v));
        prev = v;
    }
    return out;
}

std::optional<QByteArray> UnscrambleBytes(const QByteArray& scrambled) {
    if (scrambled.isEmpty())
        return std::nullopt;
    QByteArray out;
    out.reserve(scrambled.size() - 1);
    quint8 prev = quint8(scrambled[0]);
    for (qsizetype i = 1; i < scrambled.size(); ++i) {
        const quint8 k = kKey[std::size_t(i - 1) % kKeySize];
        const quint8 v = quint8(scrambled[i]);
        // The inner cast wraps the difference to a byte before the XOR. Here 0x12 turned right by
        // 3 is 0x42, less 0x10 is 0x32, and XOR 0x02 gives 0x30 again.
        out.append(char(quint8(rotateRight(v, shiftOf(k)) - prev) ^ k));
        // The chain runs over scrambled bytes, not over the recovered ones.
        prev = v;
    }
    return out;
}

QString ScrambleText(const QString& text) {
    return hd::BytesToHex(ScrambleBytes(plat::toCp936(text)));
}

QString UnscrambleText(const QString& hex) {
    const auto bytes = hd::HexToByteArray(hex);
    if (!bytes)
        return {};
    const auto plain = UnscrambleBytes(*bytes);
    return plain ? plat::fromCp936(*plain) : QString();
}

QString LocalFileHeader(const TtreeDate& device) {
    // The masks keep each number to two digits. Saving and loading both build the header here, so
    // a change of its form shuts out existing files.
    return hd::ToHex(quint64(device.Category) & 0xFF, 2) + hd::ToHex(quint64(device.Model) & 0xFF, 2);
}

bool SaveConfigFile(const QString& fileName, QStringList& lines, const TtreeDate& device,
                    const plat::Translator& texts) {
    const QString name = hasExtension(fileName) ? fileName : fileName + QStringLiteral(".VQCon");
    lines.insert(0, LocalFileHeader(device));
    QByteArray bytes;
    bool ok = true;
    for (const QString& line : std::as_const(lines)) {
        const QByteArray record = ScrambleBytes(plat::toCp936(line));
        // A line too long for its length record would make the file unreadable.
        if (record.size() > kMaxRecord) {
            ok = false;
            break;
        }
        // The size counts the random first byte: a line of 8 bytes is stored as "0009", and the
        // longest line that fits has 65534 bytes.
        bytes += ScrambleBytes(hd::ToHex(quint64(record.size()), 4).toLatin1()) + record;
    }
    // Written whole or not at all: a failure leaves the file it would
    // have replaced as it was.
    if (!ok || !plat::writeWholeFile(name, bytes)) {
        showBox(texts, "SaveNo", plat::MsgIcon::Error);
        lines.clear();
        return false;
    }
    showBox(texts, "SaveOK", plat::MsgIcon::None);
    return true;
}

int LoadConfigFile(const QString& fileName, QStringList& lines, const TtreeDate& device,
                   const plat::Translator& texts) {
    lines.clear();
    QFile file(fileName);
    bool ok = file.open(QIODevice::ReadOnly);
    while (ok && !file.atEnd()) {
        const auto plain = readRecord(file);
        if (!plain) {
            ok = false;
            break;
        }
        QString line = plat::fromCp936(*plain);
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        if (bar >= 0)
            line.truncate(bar);
        lines.append(line);
    }
    // This also catches a file without records, so that first() below has an element to return.
    if (!ok || lines.isEmpty()) {
        lines.clear();
        showBox(texts, "LoadError", plat::MsgIcon::Error);
        return LoadConfigFailed;
    }
    if (lines.first() != LocalFileHeader(device)) {
        lines.clear();
        showBox(texts, "vererror", plat::MsgIcon::None);
        return LoadConfigWrongDevice;
    }
    lines.removeFirst();
    return LoadConfigLoaded;
}
