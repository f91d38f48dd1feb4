/*
 * Turns scrambler commands into byte frames and the device's replies into separator-ended text,
 * without sending anything itself. Get requests carry operation 0x02 and set frames 0x01, and both
 * kinds go through one frame builder. Replies are read at fixed big-endian offsets. For set
 * commands, the block builders turn texts or key/value items back into fixed-size records, which
 * the frame functions prefix with a channel, CA or program number where the command takes one.
 * Text and block layouts mirror each other closely, so a change of field order on one side has to
 * be matched on the other.
 */
#include "hubdesk/devpages/ScramblerMuxFrames.h"

#include "common/HexText.h"
#include "hubdesk/devpages/DeviceFrames.h"
#include "platform/Codepage.h"

#include <cmath>

namespace frames {

namespace {

// Seven bytes without the terminating zero, the length AckResult cuts out of the reply.
constexpr char kAck[] = "hasrece";

// Channels are addressed as 0x10 plus the number, so channel 3 goes out as 0x13.
uint8_t selector(int channel) {
    return uint8_t(0x10 + channel);
}

// 0A FF, the inner length, the command, its parameters; then the frame with
// its outer length as the command's table gives it.
QByteArray scramblerFrame(uint8_t operation, uint16_t outer, uint16_t inner, uint16_t command,
                          const QByteArray& params = QByteArray()) {
    // Both lengths come from the caller and are not worked out from params. Where they do count
    // everything, outer is the whole body and inner is the command plus parameters: one parameter
    // byte gives 7 and 3. Other commands differ, such as the NIT block with 1024 data bytes under
    // the same 7 and 3, so computing them here would change what is sent.
    QByteArray body("\x0A\xFF", 2);
    AppendBe16(body, inner);
    AppendBe16(body, command);
    return DeviceCommandFrame(operation, outer, body + params);
}

// Taking ints lets channel numbers, uint8_t values and literals mix in one list without narrowing
// errors; only the low eight bits of each are kept.
QByteArray bytes(std::initializer_list<int> list) {
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    return b;
}

QString dec(uint32_t v) {
    return QString::number(v);
}

// Non-zero bytes of a fixed-width name.
QString nameAt(const QByteArray& r, int at, int width) {
    // Zero bytes are dropped wherever they stand, not just at the end. The separators are replaced
    // only after decoding, because in code page 936 the second byte of a character can have the
    // value of a backslash.
    QByteArray b = r.mid(at, width);
    b.replace('\0', QByteArray());
    // The separators of the record text and of the keys it goes to would
    // move every later field or item.
    QString name = plat::fromCp936(b);
    for (QChar c : {QLatin1Char(','), QLatin1Char('\\'), QLatin1Char(';')})
        name.replace(c, QLatin1Char(' '));
    return name;
}

// Each non-zero PID of a list as four hex digits and ".".
QString pidList(const QByteArray& r, int at, int count, QChar end) {
    // The end character follows the last item too. Zero entries are skipped without leaving a gap,
    // so 0100, 0000, 0101 with "." gives "0100.0101." and the original positions are lost.
    QString t;
    for (int i = 0; i < count; ++i)
        if (const uint16_t v = Be16At(r, at + 2 * i))
            t += Hex4(v) + end;
    return t;
}

} // namespace

// ---- Get requests

QByteArray ScramblerInputSearchRequest(int channel) {
    return scramblerFrame(0x02, 0x0007, 0x0003, 0x0001, bytes({selector(channel)}));
}

QByteArray ScramblerChannelInfoRequest(int channel, uint8_t command) {
    return scramblerFrame(0x02, 0x0007, 0x0003, command, bytes({selector(channel)}));
}

QByteArray ScramblerProgramRecordRequest(int channel, int program, uint8_t command) {
    return scramblerFrame(0x02, 0x0008, 0x0004, command, bytes({selector(channel), program}));
}

// Unlike the channel requests, this one takes the selector byte ready made; 0x10 is not added
// here.
QByteArray ScramblerNitRequest(uint8_t sel, uint8_t section) {
    return scramblerFrame(0x02, 0x0008, 0x0004, 0x0005, bytes({sel, section}));
}

QByteArray ScramblerPidMapRequest(int channel) {
    return scramblerFrame(0x02, 0x0009, 0x0003, 0x0006, bytes({selector(channel)}));
}

QByteArray ScramblerCaSettingsRequest(int ca) {
    return scramblerFrame(0x02, 0x0006, 0x0002, 0x0008, bytes({ca}));
}

QByteArray ScramblerCryptoPeriodRequest() {
    return scramblerFrame(0x02, 0x0006, 0x0002, 0x0009);
}

// The outer length is the one the AC record's set frame uses, although only the index byte follows
// the command.
QByteArray ScramblerAcRecordRequest(uint8_t index) {
    return scramblerFrame(0x02, 0x0118, 0x0002, 0x000A, bytes({index}));
}

QByteArray ScramblerCaAssociationsRequest(int channel, int ca) {
    return scramblerFrame(0x02, 0x0008, 0x0004, 0x000B, bytes({selector(channel), ca}));
}

QByteArray ScramblerTsParametersRequest() {
    return scramblerFrame(0x02, 0x0006, 0x0002, 0x0007);
}

QByteArray ScramblerNetConfigRequest() {
    return scramblerFrame(0x02, 0x0006, 0x0002, 0x0012);
}

QByteArray ScramblerRateRequest() {
    return scramblerFrame(0x02, 0x0007, 0x0002, 0x000D);
}

QByteArray ScramblerAcIndexesRequest() {
    return scramblerFrame(0x02, 0x0006, 0x0002, 0x0011);
}

// ---- Replies

QString ChannelInfoText(const QByteArray& b, int item, int channel, QStringList& outPids) {
    // The three PID lists hold ten 16-bit entries each, 20 bytes apart at 8, 28 and 48, which puts
    // the last value at 68. An item outside 2 to 7 gives an empty text.
    switch (item) {
    case 2:
        return dec(Be16At(b, 2));
    case 3:
        // Sent in hundredths: 3825 becomes "38.25".
        return QString::number(Be32At(b, 4) / 100.0);
    case 4:
        return pidList(b, 8, 10, QLatin1Char(','));
    case 5:
        return pidList(b, 28, 10, QLatin1Char(','));
    case 6:
        // The collected PIDs are moved up by 16 for each channel, so 0x0100 on channel 2 is added
        // as 0120, while the returned text keeps 0100. The list is appended to and never cleared
        // here.
        for (int i = 0; i < 10; ++i)
            if (const uint16_t v = Be16At(b, 48 + 2 * i))
                outPids << Hex4(v + 16u * uint32_t(channel));
        return pidList(b, 48, 10, QLatin1Char(','));
    case 7:
        return dec(Be16At(b, 68));
    default:
        return QString();
    }
}

// Reads up to byte 251, so the record must hold 252 bytes. The text has 31 fields against the 27
// of ProgramRecordKeys: bytes 85 and 90 and the two words at 248 and 250 have no key, so fields
// and keys cannot be paired by position alone.
QString ProgramRecordText(const QByteArray& r) {
    QStringList f;
    auto u8 = [&](int at) { return dec(uint8_t(r[at])); };
    f << nameAt(r, 0, 24) << nameAt(r, 24, 24);
    for (int at = 48; at <= 52; ++at)
        f << u8(at);
    f << nameAt(r, 53, 24);
    for (int at : {77, 79, 81, 83})
        f << Hex4(Be16At(r, at));
    f << u8(85) << Hex4(Be16At(r, 86)) << Hex4(Be16At(r, 88)) << u8(90);
    // A zero here becomes an empty field rather than "0000"; the field still keeps its place
    // between the semicolons.
    for (int at : {91, 93}) {
        const uint16_t v = Be16At(r, at);
        f << (v ? Hex4(v) : QString());
    }
    f << u8(95);
    const QChar dot = QLatin1Char('.');
    f << pidList(r, 96, 10, dot) << pidList(r, 116, 10, dot) << dec(Be32At(r, 136));
    f << pidList(r, 140, 10, dot) << pidList(r, 160, 10, dot) << dec(Be32At(r, 180));
    f << pidList(r, 184, 10, dot) << pidList(r, 204, 10, dot) << pidList(r, 224, 10, dot) << dec(Be32At(r, 244));
    f << dec(Be16At(r, 248)) << dec(Be16At(r, 250));
    return f.join(QLatin1Char(';')) + QLatin1Char(';');
}

// In the last field a second byte below 10 counts as tens: 8 and 5 give 850, 8 and 30 give 830.
QString TsParametersText(const QByteArray& d) {
    const int a = uint8_t(d[10]), b = uint8_t(d[11]);
    QStringList f{Hex4(Be16At(d, 0)), Hex4(Be16At(d, 2)), dec(Be32At(d, 4)), dec(uint8_t(d[8])), dec(uint8_t(d[9])),
                  dec(uint32_t(b < 10 ? a * 100 + b * 10 : a * 100 + b))};
    return f.join(QLatin1Char(';')) + QLatin1Char(';');
}

// Eight fields from 31 bytes. The caller picks the MAC separator, which must not be ";" or the
// later fields would shift.
QString NetConfigText(const QByteArray& b, QChar macSeparator) {
    auto ip = [&](int at) {
        return QStringLiteral("%1.%2.%3.%4").arg(uint8_t(b[at])).arg(uint8_t(b[at + 1])).arg(uint8_t(b[at + 2])).arg(uint8_t(b[at + 3]));
    };
    auto mac = [&](int at) {
        QStringList pairs;
        for (int i = 0; i < 6; ++i)
            pairs << hd::ToHex(uint8_t(b[at + i]), 2);
        return pairs.join(macSeparator);
    };
    const QStringList f{ip(0), ip(4), ip(8), mac(12), ip(18), dec(Be16At(b, 22)), mac(24), dec(uint8_t(b[30]))};
    return f.join(QLatin1Char(';')) + QLatin1Char(';');
}

// Ten fields in the order CaSettingsBlock takes them, from the same 37-byte layout: 21 bytes up to
// and including the descriptor count, then 16 descriptor bytes.
QString CaSettingsText(const QByteArray& b) {
    QStringList f;
    f << dec(uint8_t(b[0]));
    f << QStringLiteral("%1.%2.%3.%4").arg(uint8_t(b[1])).arg(uint8_t(b[2])).arg(uint8_t(b[3])).arg(uint8_t(b[4]));
    f << dec(Be16At(b, 5)) << dec(Be16At(b, 7)) << hd::ToHex(Be32At(b, 9), 8) << dec(uint8_t(b[13]));
    f << dec(Be16At(b, 14)) << dec(Be16At(b, 16)) << Hex4(Be16At(b, 18));
    // The count byte never reaches past the 16 descriptor bytes.
    f << hd::BytesToHex(b.mid(21, std::min<int>(uint8_t(b[20]), 16)));
    return f.join(QLatin1Char(';')) + QLatin1Char(';');
}

QString CryptoPeriodText(const QByteArray& d) {
    return dec(Be16At(d, 0));
}

// The AC area is always 255 bytes wide, so the descriptor starts at 257 however short the AC data
// is. The index is written only together with AC data; with both counts zero the text is empty.
QString AcRecordText(uint8_t index, const QByteArray& r) {
    const int acCount = uint8_t(r[0]);
    const int descCount = std::min<int>(uint8_t(r[1]), 16);
    QString t;
    if (acCount > 0)
        t += dec(index) + QLatin1Char(',') + hd::BytesToHex(r.mid(2, acCount)) + QLatin1Char(',');
    if (descCount > 0)
        t += hd::BytesToHex(r.mid(2 + 255, descCount)) + QLatin1Char(',');
    return t;
}

QString AssociationsText(const QByteArray& b, QStringList& ecmPids) {
    QString t;
    // Seven bytes an entry: program, AC index, CA system id, ECM PID. A shorter remainder at the
    // end is ignored. 00 01 03 06 04 12 34 becomes "0001.3.0604.1234.,".
    for (int at = 0; at + 7 <= b.size(); at += 7) {
        const uint16_t program = Be16At(b, at);
        // Unused entries; zero is also what AssociationsBlock pads with, so padding written there
        // yields no items here.
        if (program == 0x0000 || program == 0xFFFF)
            continue;
        const QString ecm = Hex4(Be16At(b, at + 5));
        t += Hex4(program) + QLatin1Char('.') + dec(uint8_t(b[at + 2])) + QLatin1Char('.') + Hex4(Be16At(b, at + 3)) +
             QLatin1Char('.') + ecm + QStringLiteral(".,");
        // Appended in entry order, repeats included; the caller's list is not cleared first.
        ecmPids << ecm;
    }
    return t;
}

// Selector 0 gives the rate, sent in hundredths; 1 and up give the low three bits of byte which -
// 1, with the higher bits masked off.
double ScramblerRateValue(const QByteArray& d, int which) {
    if (which == 0)
        return Be32At(d, 4) / 100.0;
    return uint8_t(d[which - 1]) & 7;
}

QString AcIndexesText(const QByteArray& d) {
    // The first byte is the count, held to 200; the data must reach as many bytes beyond it.
    const int count = std::min<int>(uint8_t(d[0]), 200);
    QString t;
    for (int i = 1; i <= count; ++i)
        t += dec(uint8_t(d[i])) + QLatin1Char(',');
    return t;
}

// Returns 0 only for a reply of exactly the expected size with the mark at bytes 8 to 14; a short,
// long or empty reply gives 1.
int AckResult(const QByteArray& reply) {
    return reply.size() == kAckBytes && reply.mid(8, 7) == kAck ? 0 : 1;
}

// ---- Records from texts

const QStringList& ProgramRecordKeys() {
    // Same order as the fields ProgramRecordBlock writes. That function spells the keys out
    // itself, so a renamed key must change in both places.
    static const QStringList keys{
        "O_Pro_Name", "N_Pro_Name", "EIT_schedule_flag", "EIT_present_following_flag", "running_status",
        "Pro_Type", "CA_State", "Provider", "O_Pro_No", "N_Pro_No", "O_pmt_pid", "N_pmt_pid", "O_pcr_pid",
        "N_pcr_pid", "O_video_pid", "N_video_pid", "video_pid_stat", "O_audio_pid", "N_audio_pid",
        "audio_pid_stat", "O_Pri_PID", "N_Pri_PID", "Pri_PID_stat", "CA_Sys_ID", "O_ECM_PID", "N_ECM_PID",
        "ECM_PID_stat"};
    return keys;
}

// Appends strictly in order, so each field's offset rests on the sizes before it. The result is
// always 250 bytes, provided FixedName keeps to its 24.
QByteArray ProgramRecordBlock(const QMap<QString, QString>& items) {
    auto v = [&](const char* key) { return items.value(QLatin1String(key)); };
    QByteArray r;
    auto name = [&](const char* key) { r += FixedName(v(key), 24, '\0'); };
    auto u8 = [&](const char* key) { r.append(char(Dec8(v(key), QLatin1String(key)))); };
    auto hex16 = [&](const char* key) { AppendBe16(r, Hex16(v(key), QLatin1String(key))); };
    auto stat = [&](const char* key) { AppendBe32(r, Dec32(v(key), QLatin1String(key))); };
    auto pids = [&](const char* key) {
        // Always 20 bytes: missing entries become zero and any past the tenth are dropped.
        const QStringList list = EndedItems(v(key), QLatin1Char('.'));
        for (int i = 0; i < 10; ++i)
            AppendBe16(r, i < list.size() ? Hex16(list[i], QLatin1String(key)) : 0);
    };
    name("O_Pro_Name");
    name("N_Pro_Name");
    for (const char* k : {"EIT_schedule_flag", "EIT_present_following_flag", "running_status", "Pro_Type", "CA_State"})
        u8(k);
    name("Provider");
    for (const char* k : {"O_Pro_No", "N_Pro_No", "O_pmt_pid", "N_pmt_pid"})
        hex16(k);
    // Byte 85, which has no key, goes out as zero; so does byte 90 below. Without them every later
    // field would move.
    r.append('\0');
    hex16("O_pcr_pid");
    hex16("N_pcr_pid");
    r.append('\0');
    hex16("O_video_pid");
    hex16("N_video_pid");
    u8("video_pid_stat");
    pids("O_audio_pid");
    pids("N_audio_pid");
    stat("audio_pid_stat");
    pids("O_Pri_PID");
    pids("N_Pri_PID");
    stat("Pri_PID_stat");
    pids("CA_Sys_ID");
    pids("O_ECM_PID");
    pids("N_ECM_PID");
    stat("ECM_PID_stat");
    r += bytes({0x00, 0x01});
    return r;
}

QByteArray CaSettingsBlock(const QString& text) {
    auto f = [&](int n) { return EndedItem(text, QLatin1Char(';'), n); };
    QByteArray b;
    b.append(char(Dec8(f(1), QStringLiteral("CA state"))));
    // The page writes the address with each number followed by a point.
    QString ip = f(2);
    // Only one point is removed, so the plain address from CaSettingsText is accepted as well.
    if (ip.endsWith(QLatin1Char('.')))
        ip.chop(1);
    b += Ipv4Bytes(ip, QStringLiteral("ECMG IP"));
    AppendBe16(b, Dec16(f(3), QStringLiteral("ECMG port")));
    AppendBe16(b, Dec16(f(4), QStringLiteral("ECM channel id")));
    AppendBe32(b, Hex32(f(5), QStringLiteral("SuperCASID")));
    b.append(char(Dec8(f(6), QStringLiteral("EMM mode"))));
    AppendBe16(b, Dec16(f(7), QStringLiteral("EMMG TCP port")));
    AppendBe16(b, Dec16(f(8), QStringLiteral("EMMG UDP port")));
    AppendBe16(b, Hex16(f(9), QStringLiteral("EMM PID")));
    const QByteArray desc = HexBytes(f(10), 16, QStringLiteral("EMM descriptor"));
    // The real length goes ahead of the zero padding, since the 16 bytes alone would not show
    // where the descriptor ends.
    b.append(char(desc.size()));
    b += desc + QByteArray(16 - desc.size(), '\0');
    return b;
}

// 274 bytes: index, two counts, 255 AC bytes and 16 descriptor bytes. The record AcRecordText
// reads has no index byte, so its offsets are one lower.
QByteArray AcRecordBlock(const QString& text) {
    auto f = [&](int n) { return EndedItem(text, QLatin1Char(','), n); };
    const QByteArray ac = HexBytes(f(2), 255, QStringLiteral("AC data"));
    const QByteArray desc = HexBytes(f(3), 16, QStringLiteral("ECM private descriptor"));
    QByteArray r;
    r.append(char(Dec8(f(1), QStringLiteral("AC index"))));
    r.append(char(ac.size()));
    r.append(char(desc.size()));
    r += ac + QByteArray(255 - ac.size(), '\0');
    r += desc + QByteArray(16 - desc.size(), '\0');
    return r;
}

QByteArray AssociationsBlock(const QString& channelPart) {
    const QStringList entries = EndedItems(channelPart, QLatin1Char(','));
    QByteArray b;
    // Entries beyond the table's capacity are left out; a shorter list is filled with zeros to the
    // fixed size.
    for (int i = 0; i < kAssociationEntries && i < entries.size(); ++i) {
        auto f = [&](int n) { return EndedItem(entries[i], QLatin1Char('.'), n); };
        AppendBe16(b, Hex16(f(1), QStringLiteral("program number")));
        b.append(char(Dec8(f(2), QStringLiteral("AC index"))));
        AppendBe16(b, Hex16(f(3), QStringLiteral("CA system id")));
        AppendBe16(b, Hex16(f(4), QStringLiteral("ECM PID")));
    }
    return b + QByteArray(kAssociationBytes - b.size(), '\0');
}

// ---- Set frames

QByteArray ScramblerChannelEmmFrame(int channel, const QString& oldPids, const QString& newPids, const QString& sfFlag) {
    QByteArray p = bytes({selector(channel)});
    for (const QString* list : {&oldPids, &newPids}) {
        const QStringList items = EndedItems(*list, QLatin1Char(','));
        // Two lists of ten make 40 bytes, which with the selector and the flag is 43. Adding the
        // command's 2 gives the inner 0x2D, and 4 more the outer 0x31.
        for (int i = 0; i < 10; ++i)
            AppendBe16(p, i < items.size() ? Hex16(items[i], QStringLiteral("EMM PID")) : 0);
    }
    AppendBe16(p, Dec16(sfFlag, QStringLiteral("sf_flag")));
    return scramblerFrame(0x01, 0x0031, 0x002D, 0x0001, p);
}

// The record must be exactly 250 bytes: with 6 header bytes, selector and program number that
// makes 258, the outer 0x0102.
QByteArray ScramblerProgramRecordFrame(int channel, int program, const QByteArray& record250) {
    return scramblerFrame(0x01, 0x0102, 0x00FE, 0x0002, bytes({selector(channel), program}) + record250);
}

QByteArray ScramblerNitBlockFrame(uint8_t block, const QByteArray& data1024) {
    // The block is cut or zero-filled to 1024 bytes, so a short last block goes out at full size.
    QByteArray data = data1024.left(1024);
    data.append(QByteArray(1024 - data.size(), '\0'));
    return scramblerFrame(0x01, 0x0007, 0x0003, 0x0004, bytes({block}) + data);
}

QByteArray ScramblerPidMapFrame(int channel, const QString& channelItems) {
    return scramblerFrame(0x01, 0x0009, 0x0003, 0x0005,
                          bytes({selector(channel)}) + PidMapPairs(channelItems, kScramblerPidPairs));
}

QByteArray ScramblerTsParametersFrame(const QString& text, const QDateTime& localNow, const QString& hours) {
    // Takes the first five fields of the text; the sixth that TsParametersText writes is not used,
    // as the time shift comes in through hours.
    auto f = [&](int n) { return EndedItem(text, QLatin1Char(';'), n); };
    QByteArray p;
    AppendBe16(p, Hex16(f(1), QStringLiteral("transport stream id")));
    AppendBe16(p, Hex16(f(2), QStringLiteral("original network id")));
    AppendBe32(p, Dec32(f(3), QStringLiteral("output bit rate")));
    p.append(char(Dec8(f(4), QStringLiteral("TDT insertion"))));
    p.append(char(Dec8(f(5), QStringLiteral("TOT insertion"))));
    bool ok = false;
    // A decimal comma is accepted, so "5,5" reads as 5.5. The conversion also accepts "nan", hence
    // the separate test below.
    const double h = QString(hours).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    if (!ok || std::isnan(h))
        throw BadValue(QStringLiteral("Time difference"), hours, true);
    // Any shift goes out whose date still has a four-digit year.
    constexpr double kMaxHours = 10000.0 * 366 * 24;
    QDateTime sent;
    // Checked before the cast, because converting a double too large for qint64 is undefined. An
    // infinite or huge shift leaves the date invalid and is refused below. 5.5 hours becomes 19800
    // seconds; fractions of a second are cut off.
    if (std::abs(h) < kMaxHours)
        sent = localNow.addSecs(qint64(h * 3600));
    if (!sent.isValid() || sent.date().year() < 1 || sent.date().year() > 9999)
        throw BadValue(QStringLiteral("Time difference"), hours);
    // Twelve ASCII digits with the year last; the year limits above keep that width fixed.
    p += sent.toString(QStringLiteral("MMddHHmmyyyy")).toLatin1();
    return scramblerFrame(0x01, 0x0006, 0x0002, 0x0006, p);
}

QByteArray ScramblerCaSettingsFrame(int ca, const QString& text) {
    return scramblerFrame(0x01, 0x0006, 0x0002, 0x0007, bytes({ca}) + CaSettingsBlock(text));
}

QByteArray ScramblerCryptoPeriodFrame(const QString& seconds) {
    QByteArray p;
    AppendBe16(p, Dec16(seconds, QStringLiteral("crypto period")));
    return scramblerFrame(0x01, 0x0006, 0x0002, 0x0008, p + QByteArray(9, '\0'));
}

QByteArray ScramblerAcRecordFrame(const QString& text) {
    return scramblerFrame(0x01, 0x0118, 0x0002, 0x0009, AcRecordBlock(text));
}

QByteArray ScramblerCaAssociationsFrame(int channel, int ca, const QString& channelPart) {
    return scramblerFrame(0x01, 0x0008, 0x0004, 0x000A, bytes({selector(channel), ca}) + AssociationsBlock(channelPart));
}

// Command numbers are counted separately for each operation: 0x000B clears the table here under
// 0x01, but under 0x02 it asks for the CA associations.
QByteArray ScramblerClearAcTableFrame() {
    return scramblerFrame(0x01, 0x0006, 0x0002, 0x000B);
}

QByteArray ScramblerSetMuxFrame() {
    return scramblerFrame(0x01, 0x0006, 0x0002, 0x000E);
}

QByteArray ScramblerCommand0010Frame() {
    return scramblerFrame(0x01, 0x0006, 0x0002, 0x0010);
}

} // namespace frames
