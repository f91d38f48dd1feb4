// The demodulators' frames and reply decoders.
#include "hubdesk/demod/DemodFrames.h"
#include "hubdesk/demod/DemodText.h"
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/twomux/MuxFrames.h"
#include "platform/Codepage.h"

#include <stdexcept>

namespace demod {

namespace {

// Takes ints so that computed bytes such as 0x30 + i can stand beside literals; only the low eight
// bits of each are kept.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v & 0xFF));
    return out;
}
// High byte first: 0x1234 is appended as 12 34.
void put16(QByteArray& out, int v) {
    out.append(char((v >> 8) & 0xFF)).append(char(v & 0xFF));
}
// Past the end the result is 0, so a decoder given a short reply yields zeros instead of reading
// outside the array. The index must not be negative.
uint8_t byteAt(const QByteArray& b, int i) {
    return i < b.size() ? uint8_t(b[i]) : 0;
}
// High byte first, the reverse of put16: 01 F4 reads as 500.
int word(const QByteArray& b, int i) {
    return byteAt(b, i) * 256 + byteAt(b, i + 1);
}
QString hex4(int v) {
    return Hex4(v);
}
QString field(const QString& text, int n) {
    return Field(text, n);
}
QStringList dotItems(const QString& text) {
    return Items(text, QLatin1Char('.'));
}
// A decimal text as the two bytes of its value; BadValue past 16 bits.
uint16_t decimal16(const QString& text, const QString& what) {
    return frames::Dec16(text, what);
}

} // namespace

QByteArray DataHeader() {
    return bytes({0x01, 0x06, 0x00, 0x00});
}
QByteArray OkReply() {
    return bytes({0x01, 0x03, 0x00, 0x06, 0x06, 0xFF, 0x00, 0x02, 0x6F, 0x6B});
}
QByteArray TunerOkReply() {
    return bytes({0x01, 0x01, 0x4F, 0x4B});
}

QByteArray GetRequest(int device, int op) {
    return bytes({0x01, 0x02, 0x00, 0x05, device, 0xFF, 0x00, 0x01, op});
}
QByteArray ProgramRequest(int i, int j) {
    return bytes({0x01, 0x02, 0x00, 0x06, 0x06, 0xFF, 0x00, 0x02, 0x30 + i, j});
}
QByteArray PassPidRequest(int i) {
    return bytes({0x01, 0x02, 0x00, 0x06, 0x06, 0xFF, 0x00, 0x01, 0x40 + i});
}

// Fields are counted from 1. A symbol rate of 27500 goes out as 6B 6C. A bad field throws before
// the frame is returned, so a caller never gets a partial one.
QByteArray TunerFrame(int device, int channel, const QString& fields, bool with22k) {
    QByteArray out = bytes({0x01, 0x01, 0x00, 0x0D, device, 0xFF, 0x00, 0x09, channel});
    put16(out, decimal16(field(fields, 1), QStringLiteral("Down Frequency")));
    put16(out, decimal16(field(fields, 2), QStringLiteral("Symbol rate")));
    put16(out, decimal16(field(fields, 3), QStringLiteral("Local Frequency")));
    out.append(char(frames::Dec8(field(fields, 4), QStringLiteral("Polarize mode"))));
    out.append(char(frames::Dec8(field(fields, 5), QStringLiteral("voltage for LNB"))));
    if (with22k)
        out.append(char(frames::Dec8(field(fields, 6), QStringLiteral("22K switch"))));
    return out;
}

QByteArray TsDataFrame(const QString& fields) {
    QByteArray out = bytes({0x01, 0x01, 0x00, 0x0D, 0x06, 0xFF, 0x00, 0x09, 0x51});
    put16(out, frames::Hex16(field(fields, 1), QStringLiteral("Transport Stream ID")));
    put16(out, frames::Hex16(field(fields, 2), QStringLiteral("Org_Net_ID")));
    const uint32_t rate = frames::Dec32(field(fields, 3), QStringLiteral("Output Bit Rate"));
    // Only three bytes carry the rate, so a larger value is refused rather than sent without its
    // top bits. 38000 is written as 00 94 70.
    if (rate > 0xFFFFFF)
        throw frames::BadValue(QStringLiteral("Output Bit Rate"), field(fields, 3));
    out.append(char(rate >> 16)).append(char((rate >> 8) & 0xFF)).append(char(rate & 0xFF));
    return out;
}

QByteArray PassPidFrame(int i, const QString& entry) {
    QByteArray out = bytes({0x01, 0x01, 0x00, 0x2D, 0x06, 0xFF, 0x00, 0x29, 0x40 + i});
    // Division drops an unfinished group at the end. The limit of ten also keeps the padding
    // length below from going negative.
    const int groups = std::min<int>(int(entry.size() / 8), PassPidSlots);
    for (int k = 0; k < groups; ++k) {
        put16(out, frames::Hex16(entry.mid(8 * k, 4), QStringLiteral("pass_pid")));
        put16(out, frames::Hex16(entry.mid(8 * k + 4, 4), QStringLiteral("pass_pid")));
    }
    // Unused slots are zero. Two entries make 9 + 16 = 25 bytes, so 24 zeros fill the frame to 49.
    out.append(QByteArray(PassPidReplyBytes - out.size(), '\0'));
    return out;
}
// No entry means ten zero slots, which is how the list is cleared.
QByteArray ClearPassPidFrame(int i) {
    return PassPidFrame(i, QString());
}

QByteArray EmmPidFrame(int i, const QString& entry) {
    QByteArray out = bytes({0x01, 0x01, 0x00, 0x05, 0x06, 0xFF, 0x00, 0x01, 0x20 + i});
    QStringList pids = entry.split(QLatin1Char(','));
    // The entry ends in a comma, so the split leaves an empty last piece to drop; an entry without
    // that comma would lose its last PID. An empty entry yields no PIDs and thus 40 zero bytes.
    pids.removeLast();
    pids = pids.mid(0, 10);
    QByteArray olds, news;
    for (const QString& pid : pids) {
        const int v = frames::Hex16(pid, QStringLiteral("O_EMM_PID"));
        put16(olds, v);
        // Old and new PIDs go into two separate blocks and pair up by position. On i = 2 the PID
        // 0100 is sent with 0120.
        put16(news, (v + 16 * i) & 0xFFFF);
    }
    olds.append(QByteArray(20 - olds.size(), '\0'));
    news.append(QByteArray(20 - news.size(), '\0'));
    return out + olds + news;
}

QByteArray BeginChannelFrame(int i) {
    return bytes({0x01, 0x01, 0x00, 0x06, 0x06, 0xFF, 0x00, 0x02, 0x61, 0x10 + i});
}
QByteArray EndChannelFrame() {
    return bytes({0x01, 0x01, 0x00, 0x07, 0x06, 0xFF, 0x00, 0x03, 0x60, 0x6F, 0x6B});
}
QByteArray ApplyOutputFrame() {
    return bytes({0x01, 0x01, 0x00, 0x05, 0x06, 0xFF, 0x00, 0x01, 0x52});
}
// The record is appended as given; its length is not checked here, so it must be the full
// ProgramRecordBytes that EncodeProgramRecord returns.
QByteArray ProgramFrame(int i, int j, const QByteArray& record) {
    return bytes({0x01, 0x01, 0x00, 0x06, 0x06, 0xFF, 0x00, 0x02, 0x30 + i, j}) + record;
}

namespace {
QByteArray nitHead() {
    return bytes({0x01, 0x01, 0x04, 0x6D, 0x06, 0xFF, 0x04, 0x69, 0x50});
}
} // namespace

QByteArray NitFrame(const QByteArray& section) {
    // Six packets have 6 × 184 = 1104 payload bytes; less the pointer byte before the section and
    // the four bytes cut from the last packet, 1099 remain. A longer section would lose its end in
    // the cut.
    if (section.size() > NitSectionLimit)
        throw frames::BadValue(QStringLiteral("NIT"), QString::number(section.size()) + QStringLiteral(" bytes"));
    // 9 + 6 × 188 = 1137 bytes, cut to 1133.
    return (nitHead() + twomux::SlotPackets(section, 0x0010)).left(NitFrameBytes);
}
// Six null packets in place of a section, cut to the same length as a filled frame.
QByteArray EmptyNitFrame() {
    QByteArray packets;
    for (int k = 0; k < 6; ++k)
        packets += twomux::NullPacket();
    return (nitHead() + packets).left(NitFrameBytes);
}

int Demod4StatusBytes(int version) {
    return version == 1 ? 11 : 12;
}

// Gives eight fields, or nine for version 2. The order is fixed, as readers of the text find the
// values by position.
QString Demod4StatusText(const QByteArray& s, int version) {
    QString out;
    auto add = [&out](qint64 v) { out += QString::number(v) + QLatin1Char(';'); };
    add(word(s, 0));
    add(word(s, 2));
    add(word(s, 4));
    add(byteAt(s, 6));
    add(byteAt(s, 7));
    add(byteAt(s, 8));
    // Inverts and scales the byte with integer division: 255 gives 0, 105 gives 50 and 0 gives 85.
    add((255 - byteAt(s, 9)) / 3);
    add(std::min<int>(byteAt(s, 10), 95));
    // Versions other than 1 all bring a twelfth byte, but only version 2 has it shown.
    if (version == 2)
        add(byteAt(s, 11));
    return out;
}

// Three words and five single bytes make eight fields, passed on without the scaling and limit of
// the four-channel text. The length of the reply, not a version, decides on the ninth.
QString TunerStatusText(const QByteArray& s) {
    QString out;
    auto add = [&out](int v) { out += QString::number(v) + QLatin1Char(';'); };
    add(word(s, 0));
    add(word(s, 2));
    add(word(s, 4));
    for (int k = 6; k <= 10; ++k)
        add(byteAt(s, k));
    if (s.size() >= 12)
        add(byteAt(s, 11));
    return out;
}

uint32_t TsDataRate(const QByteArray& r) {
    return uint32_t(byteAt(r, 13)) << 16 | uint32_t(byteAt(r, 14)) << 8 | byteAt(r, 15);
}

QString TsDataText(const QByteArray& r) {
    // The version bytes carry decimal digits in their hex digits.
    auto decimalDigits = [](uint8_t b) {
        // Each half of the byte must be a decimal digit: 0x25 becomes "25", while 0x1A throws.
        if ((b >> 4) > 9 || (b & 0x0F) > 9)
            throw std::invalid_argument("TS data version byte is not two decimal digits");
        return QString::number((b >> 4) * 10 + (b & 0x0F));
    };
    // Limits only the displayed rate; TsDataRate still returns the full value.
    const uint32_t rate = std::min<uint32_t>(TsDataRate(r), 150000);
    return hex4(word(r, 9)) + QLatin1Char(';') + hex4(word(r, 11)) + QLatin1Char(';') + QString::number(rate) +
           QLatin1Char(';') + decimalDigits(byteAt(r, 16)) + decimalDigits(byteAt(r, 17)) + QLatin1Char(';');
}

// The count has its low byte first, unlike the words elsewhere in these replies: 10 01 00 gives 16
// + 256 = 272. Every selector but 0 returns the count.
int RealTimeValue(const QByteArray& r, int selector) {
    if (selector == 0)
        return byteAt(r, 9);
    return byteAt(r, 10) + byteAt(r, 11) * 256 + byteAt(r, 12) * 65536;
}

namespace {
// The nonzero words of count slots from byte first, each 4 hex digits
// followed by the separator.
QString wordList(const QByteArray& b, int first, int count, QChar separator) {
    QString out;
    // Zero slots are skipped, so an item's place in the text is not its slot number. The words
    // 0100, 0000, 0101 with a comma give "0100,0101,", and all zeros give an empty text.
    for (int k = 0; k < count; ++k)
        if (const int v = word(b, first + 2 * k))
            out += hex4(v) + separator;
    return out;
}
} // namespace

// The block is one word, one byte and three lists of ten words at 3, 23 and 43, which end exactly
// at byte 63. An unknown selector gives an empty text.
QString ChannelInfoText(const QByteArray& block, int selector) {
    switch (selector) {
    case 1:
        return hex4(word(block, 0));
    case 2:
        return QString::number(byteAt(block, 2));
    case 3:
        return wordList(block, 3, 10, QLatin1Char(','));
    case 4:
        return wordList(block, 23, 10, QLatin1Char(','));
    case 5:
        return wordList(block, 43, 10, QLatin1Char(','));
    default:
        return QString();
    }
}

QStringList ChannelInputEmmPids(const QByteArray& block) {
    QStringList out = ChannelInfoText(block, 4).split(QLatin1Char(','));
    // The list text ends in a comma or is empty; in both cases the split leaves one empty piece
    // last, so removing it is right even without PIDs.
    out.removeLast();
    return out;
}

QString SearchResultText(const QByteArray& reply) {
    return QString::fromLatin1(reply.mid(9, 7));
}

QStringList PassPidEntries(const QByteArray& reply) {
    QStringList out;
    for (int k = 0; k < 10; ++k) {
        const int at = 9 + 4 * k;
        const uint8_t a = byteAt(reply, at), b = byteAt(reply, at + 1);
        // A slot is empty when both bytes of its old PID are 00 or FF, which covers cleared slots
        // (0000) as well as FFFF. The new PID plays no part in the test.
        const bool emptyA = a == 0x00 || a == 0xFF, emptyB = b == 0x00 || b == 0xFF;
        if (emptyA && emptyB)
            continue;
        out << hex4(word(reply, at)) + hex4(word(reply, at + 2));
    }
    return out;
}

// The order is a contract: DemodProgramRecord collects items by it, and the fifth key onward pairs
// with kWordSlots by index. A key moved here without its slot would put values at the wrong
// offsets.
const QStringList& ProgramRecordKeys() {
    static const QStringList keys{"Pro_Name",    "Provider",    "Pro_Type",    "CA_State",  "CA_Sys_ID",
                                  "O_Pro_No",    "N_Pro_No",    "O_pmt_pid",   "N_pmt_pid", "O_pcr_pid",
                                  "N_pcr_pid",   "O_video_pid", "N_video_pid", "O_audio_pid", "N_audio_pid",
                                  "O_Pri_PID",   "N_Pri_PID",   "O_ECM_PID",   "N_ECM_PID"};
    return keys;
}

namespace {
// Where each key's value stands in the record and how many word slots a
// list has (0: a single word).
struct Slot {
    // Byte offset in the record, not a word index.
    int at;
    int words;
};
// Keys 5 to 19 (CA_Sys_ID onward).
const std::array<Slot, 15> kWordSlots{{{42, 10},
                                       {62, 0},
                                       {64, 0},
                                       {66, 0},
                                       {68, 0},
                                       {70, 0},
                                       {72, 0},
                                       {74, 0},
                                       {76, 0},
                                       {78, 4},
                                       {86, 4},
                                       {94, 4},
                                       {102, 4},
                                       {110, 10},
                                       {130, 10}}};
} // namespace

// Builds 20 fields: two names, two single bytes, the 15 word slots and the flag at byte 150. Lists
// leave out their zero words, and each field ends in ";" even when empty, so positions stay fixed.
QString ProgramRecordText(const QByteArray& r) {
    QString out = NameText(r.mid(0, 20)) + QLatin1Char(';') + NameText(r.mid(20, 20)) + QLatin1Char(';') +
                  QString::number(byteAt(r, 40)) + QLatin1Char(';') + QString::number(byteAt(r, 41)) + QLatin1Char(';');
    for (int k = 0; k < int(kWordSlots.size()); ++k) {
        const Slot s = kWordSlots[k];
        if (s.words > 0)
            out += wordList(r, s.at, s.words, QLatin1Char('.'));
        else if (s.at == 74 || s.at == 76) // video: empty when none
            out += word(r, s.at) ? hex4(word(r, s.at)) : QString();
        else
            out += hex4(word(r, s.at));
        out += QLatin1Char(';');
    }
    return out + QString::number(byteAt(r, 150)) + QLatin1Char(';');
}

// Starts from a zeroed record, so short names and lists are zero-padded without further work.
// Items missing from the list count as empty texts.
QByteArray EncodeProgramRecord(const QStringList& items) {
    const QStringList& keys = ProgramRecordKeys();
    auto item = [&items](int k) { return k < items.size() ? items[k] : QString(); };
    QByteArray r(ProgramRecordBytes, '\0');
    const QByteArray name = plat::toCp936Cut(item(0), NameFieldBytes);
    const QByteArray provider = plat::toCp936Cut(item(1), NameFieldBytes);
    // Replaces as many bytes as it inserts, so the record keeps its length and later offsets do
    // not shift.
    r.replace(0, name.size(), name);
    r.replace(NameFieldBytes, provider.size(), provider);
    r[40] = char(frames::Dec8(item(2), keys[2]));
    r[41] = char(frames::Dec8(item(3), keys[3]));
    for (int k = 0; k < int(kWordSlots.size()); ++k) {
        const Slot s = kWordSlots[k];
        const QString& key = keys[4 + k];
        QStringList values = s.words > 0 ? dotItems(item(4 + k)) : QStringList{item(4 + k)};
        // Cuts a list to its slots so that it cannot run into the next field; a single word has
        // words = 0 and keeps its one value.
        values = values.mid(0, std::max(s.words, 1));
        for (int v = 0; v < values.size(); ++v) {
            const uint16_t w = frames::Hex16(values[v], key);
            // High byte first, two bytes per value: the second CA_Sys_ID item lands at 42 + 2 =
            // 44.
            r[s.at + 2 * v] = char(w >> 8);
            r[s.at + 2 * v + 1] = char(w & 0xFF);
        }
    }
    r[150] = 0x01;
    return r;
}

QString NameText(const QByteArray& bytes) {
    QByteArray kept;
    // Zeros are dropped wherever they stand, which removes the padding of the fixed-width fields.
    // Code page 936 has no zero byte inside a character, so no character is split.
    for (char c : bytes)
        if (c != '\0')
            kept.append(c);
    return plat::fromCp936(kept);
}

// Each entry is 15 name bytes, a video word and four audio words: 15 + 2 + 8 = 25. Every program
// adds exactly one comma-ended item to each text, even with no audio, so the same position means
// the same program in all three.
Demod4Programs DecodeDemod4Programs(const QByteArray& entries) {
    Demod4Programs out;
    out.count = int(entries.size() / Demod4EntryBytes);
    for (int k = 0; k < out.count; ++k) {
        const QByteArray e = entries.mid(k * Demod4EntryBytes, Demod4EntryBytes);
        out.names += NameText(e.mid(0, 15)) + QLatin1Char(',');
        out.video += hex4(word(e, 15)) + QLatin1Char(',');
        out.audio += wordList(e, 17, 4, QLatin1Char('.')) + QLatin1Char(',');
    }
    return out;
}

} // namespace demod
