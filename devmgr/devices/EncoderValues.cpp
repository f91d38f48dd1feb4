/*
 * Builds and reads the hex command text and raw bytes exchanged with an encoder, and keeps the
 * PIDs and program numbers of its outputs from clashing. Commands are drawn from channel records,
 * which hold numbers as big-endian bytes at fixed offsets, while the dispatch table says how many
 * bytes a reply item keeps and needs. The uniqueness checks and PID moves work on a view of the
 * caller's channel records and of its PAT, PMT and CAT records; the moves write straight into the
 * output records through pointers. The IP output's PAT block is built from the same view.
 */
#include "devmgr/devices/EncoderValues.h"

#include "common/DecimalText.h"
#include "common/HexText.h"
#include "devmgr/core/EncoderSectionSet.h"
#include "sectora/Sectora.h"

#include <algorithm>

namespace enc {

namespace {

// Yields, for example, "0102000209A1" for 0x09A1. The 0002 equals the byte count of what follows,
// here just the two ID bytes.
QString read(int id) {
    return QStringLiteral("01020002") + hd::ToHex(quint64(id), 4);
}

constexpr int kPsiReads = 7;

QStringList psiReads() {
    QStringList out;
    // The block number fills the last byte, so the reads run from 00 to 06 and block 3 gives
    // "0102000509B0000103". The length 0005 covers the ID, a two-byte 0001 and that number.
    for (int b = 0; b < kPsiReads; ++b)
        out << QStringLiteral("0102000509B00001") + hd::ToHex(quint64(b), 2);
    out << QStringLiteral("0102000509D3000100");
    return out;
}

uint16_t pid16(const uint8_t (&b)[2]) {
    return PsiGet16(b);
}

// The uniqueness checks compare this text with upper-cased input, so they depend on four
// upper-case digits.
QString hex4(uint16_t v) {
    return hd::ToHex(v, 4);
}

// The CA PID of a CA_descriptor with at least four payload bytes.
std::optional<uint16_t> caPidValue(const TDescriptorInfo* d) {
    if (!d || d->descriptor_tag != 9 || d->descriptor_length < 4 || !d->payload)
        return std::nullopt;
    // The mask drops the three bits above the 13-bit PID: payload bytes E1 23 give 0x0123.
    return uint16_t(((d->payload[2] & 0x1F) << 8) | d->payload[3]);
}

std::optional<QString> caPid(const TDescriptorInfo* d) {
    if (const auto pid = caPidValue(d))
        return hex4(*pid);
    return std::nullopt;
}

// A descriptor without a CA PID yields an empty optional, which equals no string, so other tags in
// the list are passed over.
bool anyCaPid(const TDescriptorInfo* list, const QString& value) {
    for (const TDescriptorInfo* d = list; d; d = d->next)
        if (caPid(d) == value)
            return true;
    return false;
}

// Positions count from zero. A position past the end of the list gives null, as does a negative
// one or a missing PMT.
const TStreamInfo* streamAt(const TPmtInfo* pmt, int position) {
    if (!pmt || position < 0)
        return nullptr;
    const TStreamInfo* s = pmt->streams;
    for (int i = 0; s && i < position; ++i)
        s = s->next;
    return s;
}

// A clash unless the input values of both programs are known and equal.
bool inputsDiffer(const std::optional<uint16_t>& a, const std::optional<uint16_t>& b) {
    return !a || !b || *a != *b;
}

std::optional<uint16_t> inputPmtPid(const TValueView& view, int program) {
    if (program < 0 || program >= int(view.programs.size()) || !view.programs[size_t(program)].inputPat)
        return std::nullopt;
    return pid16(view.programs[size_t(program)].inputPat->pid);
}

std::optional<uint16_t> inputPcrPid(const TValueView& view, int program) {
    if (program < 0 || program >= int(view.programs.size()) || !view.programs[size_t(program)].inputPmt)
        return std::nullopt;
    return pid16(view.programs[size_t(program)].inputPmt->pcr_pid);
}

std::optional<uint16_t> inputStreamPid(const TValueView& view, int program, int position) {
    if (program < 0 || program >= int(view.programs.size()))
        return std::nullopt;
    const TStreamInfo* s = streamAt(view.programs[size_t(program)].inputPmt, position);
    if (!s)
        return std::nullopt;
    return pid16(s->elementary_pid);
}

// What an output PID takes from its input PID: a PMT, which the encoder
// builds anew, or the packets the PID map routes (a PCR, an elementary
// stream, an ECM or EMM stream): one input PID, one routed stream.
enum class TCarried { Pmt, Routed };

// One place of the outputs that holds a PID: its two bytes (the PID in the
// low 13 bits), what it carries and the input PID it takes, when known.
struct TPidUse {
    uint8_t* at;
    TCarried carried;
    std::optional<uint16_t> input;
    uint16_t pid() const { return uint16_t(((at[0] & 0x1F) << 8) | at[1]); }
    // Both bytes are overwritten, so the three bits above the PID are not preserved; a 13-bit PID
    // leaves them zero.
    void set(uint16_t pid) const {
        at[0] = uint8_t(pid >> 8);
        at[1] = uint8_t(pid & 0xFF);
    }
};

// The CA descriptors of an output list, each with the input descriptor at
// its position (as the PID map pairs them).
void addCaUses(TDescriptorInfo* out, const TDescriptorInfo* in, std::vector<TPidUse>& uses) {
    // Both lists advance on each step, including past descriptors that are not CA descriptors,
    // because the pairing is by position. Once the input list runs out, the remaining uses get no
    // input PID. The stored pointer aims into the descriptor's payload, so a later set() changes
    // the descriptor itself.
    for (; out; out = out->next, in = in ? in->next : nullptr)
        if (caPidValue(out))
            uses.push_back({out->payload + 2, TCarried::Routed, caPidValue(in)});
}

// An input record's PID, none without the record.
template <class T>
std::optional<uint16_t> inputPid(const T* record, const uint8_t (T::*field)[2]) {
    // The PID is cut to 13 bits here, so inputs that differ just in the bits above it count as the
    // same stream.
    if (!record)
        return std::nullopt;
    return uint16_t(pid16(record->*field) & 0x1FFF);
}

// Collects pointers into the program's output records, not copies, so the list must not outlive
// them. Without an output PMT it holds at most the PAT's entry. Streams are paired with input
// streams by position, like the descriptors.
std::vector<TPidUse> programUses(const TProgramView& p) {
    std::vector<TPidUse> uses;
    if (p.outputPat)
        uses.push_back({p.outputPat->pid, TCarried::Pmt, inputPid(p.inputPat, &TPatInfo::pid)});
    if (!p.outputPmt)
        return uses;
    uses.push_back({p.outputPmt->pcr_pid, TCarried::Routed, inputPid(p.inputPmt, &TPmtInfo::pcr_pid)});
    addCaUses(p.outputPmt->descriptors, p.inputPmt ? p.inputPmt->descriptors : nullptr, uses);
    const TStreamInfo* in = p.inputPmt ? p.inputPmt->streams : nullptr;
    for (TStreamInfo* s = p.outputPmt->streams; s; s = s->next, in = in ? in->next : nullptr) {
        addCaUses(s->descriptors, in ? in->descriptors : nullptr, uses);
        uses.push_back({s->elementary_pid, TCarried::Routed, inputPid(in, &TStreamInfo::elementary_pid)});
    }
    return uses;
}

// The index must lie within view.cat. inputCat may be shorter, in which case the use has no known
// input.
std::vector<TPidUse> catUses(const TValueView& view, size_t c) {
    TCatInfo* record = view.cat[c];
    if (!record)
        return {};
    const TCatInfo* in = c < view.inputCat.size() ? view.inputCat[c] : nullptr;
    return {{record->ca_pid, TCarried::Routed, inputPid(in, &TCatInfo::ca_pid)}};
}

// The old and new PID of a move, none when nothing moves: the null PID
// stays where it is.
std::optional<std::pair<uint16_t, uint16_t>> pidMove(const QString& oldText, const QString& newText) {
    // Text that does not parse as hex also means no move, so the callers leave all records
    // untouched on bad input.
    bool okOld = false, okNew = false;
    const uint16_t oldPid = uint16_t(oldText.trimmed().toUInt(&okOld, 16));
    const uint16_t newPid = uint16_t(newText.trimmed().toUInt(&okNew, 16));
    if (!okOld || !okNew || oldPid == 0x1FFF)
        return std::nullopt;
    return std::pair{oldPid, newPid};
}

// A transport packet of 188 bytes: the sync byte, PID 0x1FFF, payload only with counter 0, then
// 184 filler bytes.
void putNullPacket(QByteArray& out) {
    out += char(0x47);
    out += char(0x1F);
    out += char(0xFF);
    out += char(0x10);
    out += QByteArray(184, char(0xFF));
}

} // namespace

// Reads big-endian: the bytes 00 00 01 F4 give 500. The caller must keep at + width inside the
// record and width at four or less, or the leading bytes are shifted out.
uint32_t Get(const TChannelRecord& r, int at, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | r[size_t(at + i)];
    return v;
}

// The counterpart of Get, most significant byte first. Bits that do not fit the width are dropped:
// 0x12345 in two bytes is stored as 23 45.
void Set(TChannelRecord& r, int at, int width, uint32_t value) {
    for (int i = 0; i < width; ++i)
        r[size_t(at + i)] = uint8_t(value >> (8 * (width - 1 - i)));
}

// The values are matched to the members of TEncoderModel by position, so a member added or moved
// there needs the same change in both models.
const TEncoderModel Mpeg2Model = {
    6,
    "mepe2全功能编码器",
    0x0980,
    12,
    false,
    51,
    2,
    0x45,
    0x45,
    false,
    true,
    {"128", "160", "192", "224", "256", "320", "384"},
    3,
    3,
    1000,
    15000,
    "1000---15000",
    "PID 映射",
    {"0102000209A6"},
    0,
    1,
    {"CVBS", "HDMI", "SDI", "", "SDI", "CVBS"},
    {TPictureDefaults{0, 88, 145, 128}, TPictureDefaults{5, 128, 128, 128}},
    64,
    65,
    70,
    "Label123",
    "Label102",
    true,
    true,
    false,
    "Edit28",
    "添加 Logical Channel Descriptor Add Logical Channel Descriptor (&L)",
    "Add Logical Channel Descriptor Add Logical Channel Descriptor (&L)",
};

const TEncoderModel H264Model = {
    4,
    "H264编码器",
    0x0970,
    3,
    true,
    50,
    1,
    0x3C,
    0x35,
    true,
    false,
    {"64", "96", "112", "128", "160", "192", "224", "256", "320", "384"},
    0,
    0,
    500,
    20000,
    "500---20000",
    "PID映射",
    {"0102000209A6", "0102000209A4"},
    2,
    6,
    {"CVBS", "HDMI", "SDI", "CVBS", "SDI", ""},
    {TPictureDefaults{0, 128, 128, 128}, TPictureDefaults{3, 88, 145, 128}},
    60,
    64,
    68,
    "Label82",
    "Label84",
    false,
    false,
    true,
    "Edit51",
    "添加 Logical Channel Descriptor (&L)",
    "Add Logical Channel Descriptor (&L)",
};

// The CVBS codes, 0 and 5 in Mpeg2Model and 0 and 3 in H264Model, are also the positions of "CVBS"
// in their lists of input names. A change to one needs the other changed with it.
bool IsCvbs(const TEncoderModel& m, int code) {
    return code == m.pictureDefaults[0].inputCode || code == m.pictureDefaults[1].inputCode;
}

TChannelRecord DefaultRecord(const TEncoderModel& m, int channel) {
    TChannelRecord r{};
    // Gives each channel its own block of PIDs. Channel 0 gets PMT 0x0100, video 0x0102, audio
    // 0x0103 and PCR 0x0104; channel 2 gets the same from 0x0300. The defaults of two channels
    // therefore never overlap.
    const uint32_t base = uint32_t(channel + 1) * 0x0100;
    Set(r, rec::VideoRate, 4, 500);
    r[rec::AudioCode] = m.defaultAudioCode;
    Set(r, rec::PmtPid, 2, base);
    Set(r, rec::VideoPid, 2, base + 2);
    Set(r, rec::AudioPid, 2, base + 3);
    Set(r, rec::PcrPid, 2, base + 4);
    Set(r, rec::ProgramNumber, 2, uint32_t(channel + 1));
    r[rec::Carried] = 1;
    r[rec::VideoInput] = 0xFF;
    r[rec::VideoStandard] = 0xFF;
    // Not locked until the device reports: the settings stay disabled.
    r[rec::InputState] = 0;
    if (m.h264Picture) {
        // These offsets are the ones listed in H264Model and have to change together with them.
        r[60] = r[64] = r[68] = 128;
    } else {
        const uint8_t picture[12] = {2, 0, 0, 1, 88, 145, 137, 0, 0, 0, 0, 0};
        std::copy(std::begin(picture), std::end(picture), r.begin() + rec::Picture);
    }
    return r;
}

void ClearRecord(TChannelRecord& r) {
    // One fill runs from the first byte of the PMT PID to the second byte of the PCR PID, clearing
    // whatever the layout places between them. It needs PmtPid to lie before PcrPid.
    std::fill(r.begin() + rec::PmtPid, r.begin() + rec::PcrPid + 2, uint8_t(0));
    Set(r, rec::ProgramNumber, 2, 0);
}

std::vector<TDispatchRow> DispatchTable(const TEncoderModel& m) {
    std::vector<TDispatchRow> rows;
    // With no explicit needs, a row requires as many bytes as it keeps, except that a KeptOnly row
    // requires none. Item 0x09A6 shows the difference: it keeps up to three bytes but takes effect
    // with one.
    const auto add = [&rows](int id, int kept, TEffect effect, int channel = -1, int needs = -1,
                             TWhole whole = TWhole::KeptSize()) {
        rows.push_back({id, kept, effect, channel, needs < 0 ? (effect == TEffect::KeptOnly ? 0 : kept) : needs,
                        std::move(whole)});
    };
    for (int n = 0; n < kChannels; ++n) {
        add(0x0900 + n, 1, TEffect::VideoMode, n);
        add(0x0910 + n, 4, TEffect::VideoRate, n);
        add(0x0920 + n, 1, TEffect::AudioCode, n);
        add(0x0930 + n, 2, TEffect::PmtPid, n);
        add(0x0940 + n, 2, TEffect::VideoPid, n);
        add(0x0950 + n, 2, TEffect::AudioPid, n);
        add(0x0960 + n, 2, TEffect::PcrPid, n);
        add(m.pictureItem + n, m.pictureBytes, TEffect::Picture, n);
        add(0x0990 + n, 2, TEffect::ProgramNumber, n);
    }
    // In H264Model the IDs from 0x0970 are the channels' picture items, so this row would collide
    // with channel 0's there.
    if (!m.h264Picture)
        add(0x0970, 20, TEffect::KeptOnly);
    add(0x09A0, 1, TEffect::KeptOnly);
    add(0x09A1, 4, TEffect::TsRate);
    add(0x09A2, 2, TEffect::TsId);
    add(0x09A3, 2, TEffect::Onid);
    add(0x09A4, 4, TEffect::VideoInputs);
    add(0x09A5, 6, TEffect::KeptOnly);
    add(0x09A6, 3, TEffect::Edition, -1, 1);
    add(0x09A7, 4, TEffect::KeptOnly);
    add(0x09A8, 4, TEffect::VideoStandards);
    add(0x09A9, 5, TEffect::InputStates);
    add(0x09AA, 1, TEffect::AlarmState);
    add(0x09AB, 4, TEffect::OutputRate);
    add(0x09AC, 1, TEffect::OutputFlags);
    // The PSI search and read-back.
    add(0x09B0, 1317, TEffect::ReadBackBlock, -1, 0);
    add(0x09B1, 43, TEffect::KeptOnly);
    add(0x09B2, 6, TEffect::KeptOnly);
    add(0x09D0, 10, TEffect::KeptOnly);
    // A status without its byte is no answer: the search waits as for none.
    add(0x09D2, 1, TEffect::SearchStatus);
    // A section reply carries its section (or the whole buffer).
    add(0x09D3, 1030, TEffect::SectionReply, -1, 0, TWhole::SectionLength(0));
    add(0x09D4, 4, TEffect::InputRate);
    add(0x09D5, 1024, TEffect::PidMap);
    add(0x09F0, 30, TEffect::BasicIpOutput);
    add(0x09F2, 1316, TEffect::IpOutputBlock);
    add(0xFFF0, 4, TEffect::Version);
    add(0xFFF1, 1, TEffect::KeptOnly);
    return rows;
}

QStringList ReadAllCommands(const TEncoderModel& m) {
    QStringList out;
    // Item 0x09A4 is read once for either model: up front for H.264, after the channels and the
    // transport stream items otherwise.
    if (m.h264Picture)
        out << read(0xFFF0) << read(0x09AC) << read(0x09A4) << read(0x09A5) << read(0x09A9);
    else
        out << read(0xFFF0) << read(0x09AC) << read(0x09A5) << read(0x09A9);
    for (int n = 0; n < kChannels; ++n)
        for (int base : {0x0900, 0x0910, 0x0920, 0x0930, 0x0940, 0x0950, 0x0960, m.pictureItem, 0x0990})
            out << read(base + n);
    out << read(0x09D5) << read(0x09A1) << read(0x09A2) << read(0x09A3);
    if (!m.h264Picture)
        out << read(0x09A4);
    out << read(0x09A6) << read(0x09A8) << read(0x09AB) << read(0x09AA) << read(0x09D4);
    // The PSI reads go last, after all the settings.
    return out + psiReads();
}

// Bit k stands for channel k: with channels 0 and 2 carried the result is 0x05.
uint8_t OutputFlags(const std::array<TChannelRecord, kChannels>& records) {
    uint8_t flags = 0;
    for (int k = 0; k < kChannels; ++k)
        if (records[size_t(k)][rec::Carried] != 0)
            flags |= uint8_t(1 << k);
    return flags;
}

QString ChannelCommand(const TEncoderModel& m, const std::array<TChannelRecord, kChannels>& records, int k,
                       bool withPicture, const std::function<bool(int id)>& sendable,
                       std::optional<uint8_t> outputFlags) {
    // Builds one command from a chain of items, each a two-byte ID, a two-byte data length and the
    // data. A rate of 500 on channel 1 becomes 0911 0004 000001F4. An empty sendable function lets
    // every item through.
    const TChannelRecord& r = records[size_t(k)];
    const auto bytes = [&r](int at, int count) {
        QString s;
        for (int i = 0; i < count; ++i)
            s += hd::ToHex(r[size_t(at + i)], 2);
        return s;
    };
    QString items;
    int leftOut = 0;
    const auto add = [&](int id, const QString& data) {
        if (sendable && !sendable(id)) {
            // Data is hex text, two characters to a byte, so a skipped item takes its four header
            // bytes and half its text length off the command length.
            leftOut += 4 + int(data.size() / 2);
            return;
        }
        items += hd::ToHex(quint64(id), 4) + hd::ToHex(quint64(data.size() / 2), 4) + data;
    };
    add(0x0900 + k, bytes(rec::VideoMode, 1));
    add(0x0910 + k, bytes(rec::VideoRate, 4));
    add(0x0920 + k, bytes(rec::AudioCode, 1));
    add(0x0930 + k, bytes(rec::PmtPid, 2));
    add(0x0940 + k, bytes(rec::VideoPid, 2));
    add(0x0950 + k, bytes(rec::AudioPid, 2));
    add(0x0960 + k, bytes(rec::PcrPid, 2));
    if (withPicture) {
        // The H.264 picture bytes lie apart in the record and go out as contrast, brightness, hue,
        // the order RecordBytesOf lists them in. The other model sends twelve adjacent bytes.
        if (m.h264Picture)
            add(0x0970 + k, bytes(m.contrastAt, 1) + bytes(m.brightnessAt, 1) + bytes(m.hueAt, 1));
        else
            add(0x0980 + k, bytes(rec::Picture, 12));
    }
    // One byte covers all channels, so even a command for a single channel states the flags of the
    // others. A value passed in replaces the one worked out from the records.
    add(0x09AC, hd::ToHex(outputFlags.value_or(OutputFlags(records)), 2));
    add(0x0990 + k, bytes(rec::ProgramNumber, 2));
    // With nothing sendable there is no command at all, rather than a bare header; callers have to
    // expect an empty string.
    if (items.isEmpty())
        return QString();
    // With a three-byte picture item the items add up to 60 bytes (0x3C), and to 53 (0x35) without
    // it. With a twelve-byte one they add up to 69 (0x45). Adding or resizing an item means
    // changing the lengths in the models too.
    const int length = (withPicture ? m.channelCommandLength : m.changedCommandLength) - leftOut;
    return QStringLiteral("0101") + hd::ToHex(quint64(length), 4) + items;
}

QString TsParameterCommand(quint32 rateKbps, uint16_t tsId, uint16_t onid, const std::function<bool(int id)>& sendable) {
    QString items;
    // The three items take 8, 6 and 6 bytes, 20 in all, and the field says 16. Leaving out 0x09A2
    // makes it 10 for 14 bytes of items, so the difference stays the same.
    int length = 0x10;
    for (const auto& [id, data] : {std::pair<int, QString>{0x09A1, hd::ToHex(rateKbps, 8)},
                                   {0x09A2, hex4(tsId)},
                                   {0x09A3, hex4(onid)}}) {
        if (sendable && !sendable(id))
            length -= 4 + int(data.size() / 2);
        else
            items += hd::ToHex(quint64(id), 4) + hd::ToHex(quint64(data.size() / 2), 4) + data;
    }
    if (items.isEmpty())
        return QString();
    // The device takes the length field short of the items by 4.
    return QStringLiteral("0101") + hd::ToHex(quint64(length), 4) + items;
}

// Lists the record offsets an effect covers, in the order of the item's data. Effects that do not
// belong to a channel's record give an empty list. OutputFlags maps to the channel's own Carried
// byte, not to the shared flags byte.
std::vector<int> RecordBytesOf(const TEncoderModel& m, TEffect effect) {
    const auto span = [](int at, int n) {
        std::vector<int> v;
        for (int i = 0; i < n; ++i)
            v.push_back(at + i);
        return v;
    };
    switch (effect) {
    case TEffect::VideoMode:
        return span(rec::VideoMode, 1);
    case TEffect::VideoRate:
        return span(rec::VideoRate, 4);
    case TEffect::AudioCode:
        return span(rec::AudioCode, 1);
    case TEffect::PmtPid:
        return span(rec::PmtPid, 2);
    case TEffect::VideoPid:
        return span(rec::VideoPid, 2);
    case TEffect::AudioPid:
        return span(rec::AudioPid, 2);
    case TEffect::PcrPid:
        return span(rec::PcrPid, 2);
    case TEffect::ProgramNumber:
        return span(rec::ProgramNumber, 2);
    case TEffect::Picture:
        return m.h264Picture ? std::vector<int>{m.contrastAt, m.brightnessAt, m.hueAt} : span(rec::Picture, 12);
    case TEffect::OutputFlags:
        return span(rec::Carried, 1);
    default:
        return {};
    }
}

QString RateText(qint64 kbps) {
    return ShortestDecimal(kbps, 3) + QStringLiteral("/Mbps");
}

std::optional<QString> VersionLabel(const QByteArray& bytes) {
    if (bytes.size() < 4)
        return std::nullopt;
    QStringList parts;
    for (int i = 0; i < 4; ++i) {
        const uint8_t b = uint8_t(bytes[i]);
        // Each byte holds two decimal digits, one per half. A half above 9 makes the whole version
        // unreadable, so there is no partial label.
        if ((b >> 4) > 9 || (b & 0x0F) > 9)
            return std::nullopt;
        const int v = (b >> 4) * 10 + (b & 0x0F);
        parts << (i % 2 == 1 ? QString::number(v).rightJustified(2, '0') : QString::number(v));
    }
    return parts.join('.');
}

// 0x11 to 0x14 mean one to four channels. Any other byte gives 0, which WriteStepAction treats as
// no limit.
int ChannelCountOf(uint8_t byte3) {
    return byte3 >= 0x11 && byte3 <= 0x14 ? byte3 - 0x10 : 0;
}

TEdition EditionOf(uint8_t edition) {
    TEdition e;
    // Both values leave the edition at its defaults. Without this test 0xFF would switch on both
    // features.
    if (edition == 0 || edition == 0xFF)
        return e;
    // For 0x14, bit 2 turns on IP output and the upper half, 1, turns on IPTV. The lowest two bits
    // have no influence here.
    e.ipOutput = (edition & 0x0C) != 0;
    e.iptv = (edition >> 4) != 0;
    return e;
}

TWriteAction WriteStepAction(int& step, int channelCount) {
    // Jumps past the channels the device lacks: with two channels, steps 0 and 1 write them and
    // step 2 becomes 4. The jump is stored in the caller's step, but advancing from one action to
    // the next is left to the caller. It needs an exact match, so the step has to rise by one at a
    // time. A count of 0 never matches, and all four channel steps run.
    if (step >= 1 && step <= 3 && channelCount == step)
        step = 4;
    if (step >= 0 && step <= 3)
        return {TWriteAction::Channel, step};
    switch (step) {
    case 4:
        return {TWriteAction::TsParameters};
    case 5:
        return {TWriteAction::IpOutput};
    case 6:
        return {TWriteAction::PsiUpload};
    default:
        return {TWriteAction::End};
    }
}

std::vector<std::pair<QString, QString>> PidMapRows(const QByteArray& data) {
    std::vector<std::pair<QString, QString>> rows;
    // Works in groups of four bytes; an incomplete group at the end is ignored.
    for (qsizetype at = 0; at + 4 <= data.size(); at += 4) {
        const auto b = [&](int i) { return uint8_t(data[at + i]); };
        // An entry counts when its top three bits are 101. A1 00 A2 00 gives the row "0100",
        // "0200". Skipped entries leave no gap, so a row's index is not its place in the map.
        if ((b(0) & 0xE0) != 0xA0)
            continue;
        rows.emplace_back(hex4(uint16_t(((b(0) & 0x1F) << 8) | b(1))), hex4(uint16_t(((b(2) & 0x1F) << 8) | b(3))));
    }
    return rows;
}

// ---- uniqueness ----

bool IsValueInUse(const TValueView& view, const QString& valueText, int kind, int position, int code, int program,
                  bool ownCaPids) {
    // The comparison is between texts, so the value needs all four digits: "100" does not match
    // "0100". The code names the field being edited, which keeps that field from clashing with
    // itself.
    const QString value = valueText.trimmed().toUpper();
    if (kind == kKindProgram) {
        for (int c = 0; c < kChannels; ++c) {
            const TChannelRecord* r = view.channels[size_t(c)];
            // Leaves out the program number field being edited; the other channels are still
            // compared.
            if (r && code != kChannelCodes[c].program && hex4(uint16_t(Get(*r, rec::ProgramNumber, 2))) == value)
                return true;
        }
        for (int j = 0; j < int(view.programs.size()); ++j) {
            const TPatInfo* pat = view.programs[size_t(j)].outputPat;
            if (j != program && pat && hex4(pid16(pat->program_number)) == value)
                return true;
        }
        return false;
    }
    if (kind != kKindPid)
        return false;
    for (int c = 0; c < kChannels; ++c) {
        const TChannelRecord* r = view.channels[size_t(c)];
        if (!r)
            continue;
        const TChannelCodes& codes = kChannelCodes[c];
        // Each of the four PID fields is left out only for its own code, so a channel's video PID
        // still clashes with its own audio PID.
        for (auto [at, own] : {std::pair{rec::PmtPid, codes.pmt}, {rec::VideoPid, codes.video},
                               {rec::AudioPid, codes.audio}, {rec::PcrPid, codes.pcr}})
            if (code != own && hex4(uint16_t(Get(*r, at, 2))) == value)
                return true;
    }
    // A PID in this list is a clash whatever field is asking, with no exception for shared inputs.
    for (const QString& pid : view.pidMapNewPids)
        if (pid.trimmed().toUpper() == value)
            return true;
    for (int j = 0; j < int(view.programs.size()); ++j) {
        const TProgramView& p = view.programs[size_t(j)];
        // An output PMT PID can be shared only by another output PMT PID, and then only if both
        // programs take it from the same known input PID. PCR and stream PIDs below follow the
        // same pattern within their own kind.
        if (p.outputPat && hex4(pid16(p.outputPat->pid)) == value) {
            if (code != kCodeOutputPmt)
                return true;
            if (j != program && inputsDiffer(inputPmtPid(view, j), inputPmtPid(view, program)))
                return true;
        }
        if (!p.outputPmt)
            continue;
        if (hex4(pid16(p.outputPmt->pcr_pid)) == value) {
            if (code != kCodeOutputPcr)
                return true;
            if (j != program && inputsDiffer(inputPcrPid(view, j), inputPcrPid(view, program)))
                return true;
        }
        // CA PIDs of other programs always count; those of the program being edited count only
        // when the caller asks for it.
        const bool caPids = ownCaPids || j != program;
        if (caPids && anyCaPid(p.outputPmt->descriptors, value))
            return true;
        int t = 0;
        for (const TStreamInfo* s = p.outputPmt->streams; s; s = s->next, ++t) {
            if (caPids && anyCaPid(s->descriptors, value))
                return true;
            if (hex4(pid16(s->elementary_pid)) != value)
                continue;
            if (code != kCodeStream)
                return true;
            // Skips the edited stream itself. Another stream of the same program is still compared
            // through its input PID.
            if (j == program && t == position)
                continue;
            if (inputsDiffer(inputStreamPid(view, j, t), inputStreamPid(view, program, position)))
                return true;
        }
    }
    for (int i = 0; i < int(view.cat.size()); ++i) {
        const TCatInfo* c = view.cat[size_t(i)];
        // For an EMM PID, program carries the index of the CAT record being edited, not a program
        // index.
        if (c && !(i == program && code == kCodeEmm) && hex4(pid16(c->ca_pid)) == value)
            return true;
    }
    return false;
}

std::optional<QString> NextFreeValue(const TValueView& view, const QString& start, int kind, int position, int code,
                                     int program) {
    // Limits the search to 8159 tries for a PID and 65535 for a program number, so it ends with no
    // value if everything is taken.
    const int range = kind == kKindPid ? 0x1FFE - 0x0020 + 1 : 0xFFFF;
    QString v = start;
    for (int i = 0; i < range; ++i) {
        QString next;
        // The step comes before the test, so the first candidate is the value after start, not
        // start itself.
        TDTV::AddHexOffset(v, QStringLiteral("1"), kind, next);
        v = next;
        if (!IsValueInUse(view, v, kind, position, code, program))
            return v;
    }
    return std::nullopt;
}

void ReplacePid(TValueView& view, const QString& oldText, const QString& newText) {
    const auto move = pidMove(oldText, newText);
    if (!move)
        return;
    const auto [oldPid, newPid] = *move;
    // Changes every use of the old PID in the outputs, whichever input it comes from.
    // MovePidOffClash is the selective counterpart.
    const auto replace = [&](const std::vector<TPidUse>& uses) {
        for (const TPidUse& u : uses)
            if (u.pid() == oldPid)
                u.set(newPid);
    };
    for (const TProgramView& p : view.programs)
        replace(programUses(p));
    for (size_t c = 0; c < view.cat.size(); ++c)
        replace(catUses(view, c));
}

void MovePidOffClash(TValueView& view, TPidOwner owner, const QString& oldText, const QString& newText) {
    const auto move = pidMove(oldText, newText);
    if (!move)
        return;
    const auto [oldPid, newPid] = *move;
    // The owner's own uses, and the input streams they carry.
    std::vector<std::pair<TCarried, uint16_t>> streams;
    const auto moveOwn = [&](const std::vector<TPidUse>& uses) {
        for (const TPidUse& u : uses)
            if (u.pid() == oldPid) {
                u.set(newPid);
                // A use without a known input still moves, but takes no other use with it.
                if (u.input)
                    streams.emplace_back(u.carried, *u.input);
            }
    };
    // A negative or too large index in owner means no owner of that kind, so one call can name
    // just a program or just a CAT record.
    if (owner.program >= 0 && size_t(owner.program) < view.programs.size())
        moveOwn(programUses(view.programs[size_t(owner.program)]));
    if (owner.cat >= 0 && size_t(owner.cat) < view.cat.size())
        moveOwn(catUses(view, size_t(owner.cat)));
    // Another use of the old PID goes along only when it carries one of them.
    const auto moveShared = [&](const std::vector<TPidUse>& uses) {
        for (const TPidUse& u : uses)
            if (u.pid() == oldPid && u.input &&
                std::find(streams.begin(), streams.end(), std::pair{u.carried, *u.input}) != streams.end())
                u.set(newPid);
    };
    for (size_t j = 0; j < view.programs.size(); ++j)
        if (int(j) != owner.program)
            moveShared(programUses(view.programs[j]));
    for (size_t c = 0; c < view.cat.size(); ++c)
        if (int(c) != owner.cat)
            moveShared(catUses(view, c));
}

// ---- the IP output's PATs ----

std::vector<TPatEntry> OutputPatEntries(const std::vector<uint16_t>& pids, const TValueView& view,
                                        int channelCount) {
    std::vector<TPatEntry> out;
    // A program is recognised by its PMT PID followed directly by its PCR PID. The list 0100,
    // 0104, 0102 finds the program with PMT 0100 and PCR 0104; with 0102 between them it would
    // not. Writing k + 1 on the left keeps an empty list from wrapping below zero.
    for (size_t k = 0; k + 1 < pids.size(); ++k) {
        for (const TProgramView& p : view.programs)
            if (p.outputPat && p.outputPmt && pid16(p.outputPat->pid) == pids[k] &&
                pid16(p.outputPmt->pcr_pid) == pids[k + 1])
                out.push_back({pid16(p.outputPat->program_number), pid16(p.outputPat->pid)});
        for (int c = 0; c < kChannels; ++c) {
            const TChannelRecord* r = view.channels[size_t(c)];
            // Channel 0 is considered whatever the count; channel 2 needs a count of at least
            // three.
            if (!r || (c > 0 && channelCount < c + 1))
                continue;
            if (Get(*r, rec::PmtPid, 2) == pids[k] && Get(*r, rec::PcrPid, 2) == pids[k + 1])
                out.push_back({uint16_t(Get(*r, rec::ProgramNumber, 2)), uint16_t(Get(*r, rec::PmtPid, 2))});
        }
    }
    return out;
}

std::optional<QByteArray> IpOutputPatBlock(const QByteArray& block, const TValueView& view, int channelCount,
                                           int version, uint16_t tsId, std::vector<int>* leftOut) {
    constexpr int kOutputs = 6, kOutputSize = 213, kOutputs0 = 6, kPidCountAt = 12, kPidsAt = 13, kOpenAt = 1284;
    // Checked once here because byte() has no bounds check of its own.
    if (block.size() < 1320)
        return std::nullopt;
    const auto byte = [&block](int at) { return uint8_t(block[at]); };
    // The length 0x0524 is 1316, seven packets of 188 bytes. Every path through the loop must
    // therefore add exactly one packet for its output.
    QByteArray out = QByteArray::fromHex("09F30524");
    for (int i = 0; i < kOutputs; ++i) {
        const int base = kOutputs0 + kOutputSize * i;
        std::vector<TPatEntry> entries;
        if (byte(kOpenAt + i) == 1) {
            // The cap keeps reads inside the output's own area: 100 PIDs of two bytes from offset
            // 13 end exactly at its 213 bytes.
            const int count = std::min<int>(byte(base + kPidCountAt), 100);
            std::vector<uint16_t> pids;
            for (int s = 0; s < count; ++s)
                pids.push_back(uint16_t((byte(base + kPidsAt + 2 * s) << 8) | byte(base + kPidsAt + 2 * s + 1)));
            entries = OutputPatEntries(pids, view, channelCount);
        }
        // A closed output, or one with no matching program, still fills its slot, so later outputs
        // keep their positions. It is not reported in leftOut.
        if (entries.empty()) {
            putNullPacket(out);
            continue;
        }
        // Sized up front because the entries point at each other; growing the vector afterwards
        // would leave those pointers dangling.
        std::vector<TPatInfo> chain(entries.size());
        for (size_t e = 0; e < entries.size(); ++e) {
            PsiSet16(chain[e].program_number, entries[e].programNumber);
            PsiSet16(chain[e].pid, entries[e].pmtPid);
            chain[e].next = e + 1 < entries.size() ? &chain[e + 1] : nullptr;
        }
        const uint8_t* bytes = nullptr;
        // The version field of a PAT has five bits, so anything above 31 is sent as 0.
        const int n = CreatePAT(&bytes, 0, chain.data(), version > 31 ? 0 : version, tsId, 0x0010);
        // A PAT longer than one packet has no place in the item: its output
        // goes without one, the others as built.
        if (n <= 0 || !bytes || n > 188) {
            // Outputs are reported counting from 1.
            if (leftOut)
                leftOut->push_back(i + 1);
            putNullPacket(out);
            continue;
        }
        // The section bytes are copied over a packet of FF, which leaves the rest as stuffing.
        QByteArray packet(188, char(0xFF));
        std::copy_n(bytes, n, packet.begin());
        out += packet;
    }
    // The seventh packet, which completes the 1316 bytes after the six outputs.
    putNullPacket(out);
    return out;
}

} // namespace enc
