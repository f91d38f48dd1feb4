/*
 * Serialises the records and sections of the multiplexer's settings image and reads the texts its
 * keys hold. The readers return nothing for malformed or too large text, so callers must check
 * before using a value. EmptyOutputImage joins the sections, cut into packets, into a complete
 * image.
 */
#include "hubdesk/singlemux/ConfigImage.h"

#include "common/ContinuityCounters.h"
#include "common/MuxControlTables.h"
#include "hubdesk/singlemux/SectionAssembly.h"

#include <QRegularExpression>

namespace singlemux {

std::optional<uint32_t> MuxMapWord::Packed() const {
    return PackMapWord(kind, channel, oldPid, newPid);
}

QByteArray EmmMapRecord::Bytes() const {
    // Channel 2 with PID 0x0100 gives 0x4100, sent as 41 00. Just channels 0 to 7 fit in the two
    // bytes.
    const int source = channel * 0x2000 + inputPid;
    QByteArray r;
    for (int b : {0x09, 0x06, source >> 8, source & 0xFF, caSystemId >> 8, caSystemId & 0xFF, outputPid >> 8,
                  outputPid & 0xFF})
        r += char(b);
    return r;
}

QByteArray MuxWordSection::Bytes() const {
    return BuildWordTableSection(tableIdExtension, version, sectionNumber, lastSectionNumber, words);
}

QByteArray MuxRecordSection::Bytes() const {
    return BuildByteTableSection(version, sectionNumber, lastSectionNumber, records);
}

std::optional<int> KeyPid(const QString& text) {
    static const QRegularExpression hex4(QStringLiteral("^[0-9A-Fa-f]{4}$"));
    if (!hex4.match(text).hasMatch())
        return std::nullopt;
    const int pid = text.left(2).toInt(nullptr, 16) * 256 + text.mid(2).toInt(nullptr, 16);
    // Four hex digits reach FFFF, but a PID has 13 bits.
    if (pid > 0x1FFF)
        return std::nullopt;
    return pid;
}

bool IsNoStream(const QString& text) {
    return text.isEmpty() || text.compare(QLatin1String("1FFF"), Qt::CaseInsensitive) == 0;
}

std::optional<uint32_t> KeyDecimal(const QString& text, uint32_t max) {
    // Ten digits cannot overflow the 64-bit value, which is compared with max before it is
    // narrowed.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const qulonglong v = text.toULongLong();
    if (v > max)
        return std::nullopt;
    return uint32_t(v);
}

QStringList DotItems(const QString& item) {
    // "0100.0200." splits into three parts, the last one empty; text without a "." gives no items.
    QStringList items = item.split(u'.');
    items.removeLast(); // the text after the last "." is no item
    return items;
}

std::optional<uint16_t> ReadMaxTs(const QString& text) {
    const auto v = KeyDecimal(text, kMaxTsLimit - 1);
    if (!v)
        return std::nullopt;
    return uint16_t(*v);
}

QByteArray EmptyOutputImage(uint16_t maxTs) {
    // One set of counters serves all sections, since the first two share PID 0x1FFF.
    hd::ContinuityCounters counters;
    QByteArray image;
    const auto append = [&](const QByteArray& section, int pid) {
        image += PacketizeSection(section, int(section.size()), pid, counters);
    };
    append(MuxWordSection{maxTs, 1, 0, 1, {}}.Bytes(), 0x1FFF);
    append(MuxRecordSection{0, 0, 1, {}}.Bytes(), 0x1FFF);
    append(MuxWordSection{0x0001, 0, 0, 0, {}}.Bytes(), 0x0000);
    image += NullPacket();
    return image;
}

} // namespace singlemux
