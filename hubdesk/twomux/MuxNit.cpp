// The NIT of each output, built from the [system] keys as one section, and
// the null packets that take its place when it is disabled.
#include "hubdesk/twomux/MuxFrames.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/SectionRecords.h"
#include <cstdint>
#include "hubdesk/twomux/MuxValues.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "hubdesk/nit/NitEditDialogs.h"

#include "common/HexText.h"
#include "platform/Codepage.h"
#include "platform/Library.h"
#include "sectora/Sectora.h"

#include <QRegularExpression>

#include <algorithm>

using namespace twomux;

namespace {

const QString kSystem = QStringLiteral("system");

// The position in the list is the code, so the order must not change: 16QAM gives 1, 64QAM 3,
// 256QAM 5. An unknown text gives -1, which BuildNitHex reports as an error.
int modulationByte(const QString& text) {
    static const QStringList names{"16QAM", "32QAM", "64QAM", "128QAM", "256QAM"};
    const qsizetype i = names.indexOf(text);
    return i < 0 ? -1 : int(i) + 1;
}

// Polarisation sits in bits 5 and 6 above a fixed low part of 1, so the four choices give 0x01,
// 0x21, 0x41 and 0x61. The stored text may be in either language, hence two lists in the same
// order.
int polarizationByte(const QString& text) {
    static const QStringList english{"linearity-plane", "linearity-plumb", "repetition_left", "repetition_right"};
    static const QStringList chinese{"线性-水平", "线性-垂直", "环型-左半圆", "环型-右半圆"};
    qsizetype i = english.indexOf(text);
    if (i < 0)
        i = chinese.indexOf(text);
    return i < 0 ? -1 : 0x01 + 0x20 * int(i);
}

// Digits of a decimal text: the integer part cut to its first `whole`
// digits and padded on the left, the fraction cut and padded on the right.
QString bcdDigits(const QString& text, int whole, int fraction) {
    // "474.5" with 4 and 4 gives "04745000"; without a point the fraction is all zeros. left() is
    // needed because rightJustified() does not shorten a longer text.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const QString a = dot < 0 ? text : text.left(dot);
    const QString b = dot < 0 ? QString() : text.mid(dot + 1);
    return a.left(whole).rightJustified(whole, QLatin1Char('0')) + b.left(fraction).leftJustified(fraction, QLatin1Char('0'));
}

void checkDecimalText(const QString& text, const QString& key) {
    // Keeps letters and signs away from bcdDigits, whose result is read as hexadecimal, where an
    // "A" would pass as a digit. An empty text is accepted and becomes zeros.
    static const QRegularExpression form(QStringLiteral("^[0-9]*(\\.[0-9]*)?$"));
    if (!form.match(text).hasMatch())
        throw ValueError(QStringLiteral("\"%1\" of %2 is no frequency or symbol rate: delete the entry and add it again.")
                             .arg(text, key),
                         QStringLiteral("%2 的“%1”不是频率或符号率：请删除该条目后重新添加。").arg(text, key));
}

// The range is checked here because the later cast to uint16_t would wrap, turning 65536 into 0.
int sixteenBits(const QString& text, const QString& key) {
    const int v = Decimal(text, key);
    if (v < 0 || v > 0xFFFF)
        throw ValueError(QStringLiteral("%1 of %2 is outside 0 to 65535!").arg(v).arg(key),
                         QStringLiteral("%2 的值%1超出0到65535!").arg(v).arg(key));
    return v;
}

QString hex2(int v) {
    return hd::ToHex(quint64(v) & 0xFF, 2);
}

// The length is cast to one byte, so a payload must not exceed 255 bytes. BuildNitHex checks the
// name for this; its other payloads have fixed short lengths.
TDescriptorInfo* descriptor(int tag, const QByteArray& payload) {
    return NewDescriptor(uint8_t(tag), uint8_t(payload.size()), reinterpret_cast<const uint8_t*>(payload.constData()));
}

// The section the section library builds from the records (its NIT build is
// the program's one NIT serialiser), taken back out of its packets.
QByteArray librarySection(const TNitInfo* nit, int version, int networkId) {
    QByteArray packets;
    plat::Library library(QStringLiteral(SECTORA_LIBRARY_NAME));
    // A library that does not load, a missing CreateNIT and a failed build all leave `packets`
    // empty and end in the same error below.
    if (const auto create = library.isLoaded() ? library.resolve<CreateNitFn>("CreateNIT") : nullptr) {
        const uint8_t* out = nullptr;
        intptr_t cell = 0;
        const int n = create(&out, nit, &cell, version, networkId);
        // The bytes are copied at once, so nothing later depends on the library's buffer.
        if (n > 0 && out)
            packets = QByteArray(reinterpret_cast<const char*>(out), n);
    }
    constexpr int kPacket = 188;
    if (packets.size() < kPacket)
        throw ValueError(QStringLiteral("The section library did not build the NIT."),
                         QStringLiteral("段库未能生成NIT。"));
    // Behind the first packet's header and pointer_field, then behind each
    // next packet's header.
    QByteArray section = packets.mid(5, kPacket - 5);
    // Counts in whole packets, so a broken tail is not read.
    for (int at = kPacket; at + kPacket <= packets.size(); at += kPacket)
        section += packets.mid(at + 4, kPacket - 4);
    // The low 12 bits of bytes 1 and 2 count what follows the first three bytes. With F0 50 there,
    // the length is 3 + 80 = 83, and the cut removes the 0xFF filler of the last packet.
    const int length = 3 + ((uchar(section.at(1)) & 0x0F) << 8 | uchar(section.at(2)));
    return section.left(length);
}

} // namespace

// Reads and checks the stored entries first, then builds the record tree, and stores the new
// version last. An error on the way leaves `text` and the settings unchanged. The result is
// hexadecimal text, which CommandData turns back into bytes and packets.
void TwoOutputMux::BuildNitHex(int output, QString& text) {
    TMyIniFile& ini = frm.store.OpenSettings();
    const QString sfx = output == 1 ? QStringLiteral("_1") : QStringLiteral("_2");
    // `sys` reads a key with its default; `list` adds "_1" or "_2" first. net_id and net_name go
    // through `sys` and are thus common to both outputs.
    auto sys = [&](const QString& key) { return ini.ReadString(kSystem, key, DefaultOf(key)); };
    auto list = [&](const char* key) { return sys(QString::fromLatin1(key) + sfx); };

    const QString field = pgver ? pgver->Text().trimmed() : QString();
    // The control may not exist yet, and then, as with an empty field, 0 is used. Other numbers
    // are held to one byte: 300 becomes 255.
    const int linkageByte = field.isEmpty() ? 0 : std::clamp(Decimal(field, QStringLiteral("pgver")), 0, 255);
    QString netIdText = sys(QStringLiteral("net_id"));
    if (netIdText.isEmpty())
        netIdText = QStringLiteral("1");
    const int netId = sixteenBits(netIdText, QStringLiteral("net_id"));
    const QString netName = sys(QStringLiteral("net_name"));
    // The limit is for encoded bytes, not characters: a Chinese character takes two in this code
    // page.
    const QByteArray name = plat::toCp936(netName);
    if (name.size() > 255)
        throw ValueError(QStringLiteral("The network name has %1 bytes, more than 255: shorten it.").arg(name.size()),
                         QStringLiteral("网络名称有%1字节，超过255：请缩短。").arg(name.size()));
    // The ts_id list alone decides how many entries there are. The other lists are read at the
    // same positions, so all lists of a kind must be kept in step.
    const int cable = int(list("qam_ts_id").count(ItemEnd));
    const int satellite = int(list("qpsk_ts_id").count(ItemEnd));
    // The size is worked out before building, so an oversized NIT is refused without calling the
    // library.
    const int bytes = nitedit::NitSectionBytes(int(name.size()), cable + satellite);
    if (const QStringList overlong = nitedit::NitOverlongMessage(bytes); !overlong.isEmpty())
        throw TooLarge(overlong[0], overlong[1]);

    // Every entry checked before anything is written.
    struct Stream {
        int tsId, onId, tag;
        QString payload;
    };
    // Plain values until all entries have passed: an error thrown in the loop then leaves no
    // records to free.
    QList<Stream> streams;
    for (int kind = 0; kind < 2; ++kind) {
        const bool qam = kind == 0;
        const char* pre = qam ? "qam_" : "qpsk_";
        auto key = [&](const char* k) { return QString::fromLatin1(pre) + QString::fromLatin1(k) + sfx; };
        const QString ts = list(qam ? "qam_ts_id" : "qpsk_ts_id"), on = list(qam ? "qam_net_id" : "qpsk_net_id"),
                      rf = list(qam ? "qam_rf" : "qpsk_rf"), sr = list(qam ? "qam_symbol_rate" : "qpsk_symbol_rate"),
                      par = list(qam ? "qam_parameter" : "qpsk_parameter");
        for (int j = 1; j <= (qam ? cable : satellite); ++j) {
            const QString frequency = Field(rf, ItemEnd, j), rate = Field(sr, ItemEnd, j), mode = Field(par, ItemEnd, j);
            checkDecimalText(frequency, key("rf"));
            checkDecimalText(rate, key("symbol_rate"));
            const int modeByte = qam ? modulationByte(mode) : polarizationByte(mode);
            if (modeByte < 0)
                throw ValueError(QStringLiteral("\"%1\" of %2 is not in its list: delete the entry and add it again.")
                                     .arg(mode, key("parameter")),
                                 QStringLiteral("%2 的“%1”不在列表中：请删除该条目后重新添加。").arg(mode, key("parameter")));
            // Each payload is 22 hexadecimal digits, 11 bytes. Cable entry 474, 64QAM, rate 6.875
            // gives 04740000 FFF1 03 0068750 0. Satellite frequencies keep three whole digits and
            // five decimals instead, so 12.5 gives 01250000. The closing 0 completes the last byte
            // after seven rate digits.
            streams.append({sixteenBits(Field(ts, ItemEnd, j), key("ts_id")),
                            sixteenBits(Field(on, ItemEnd, j), key("net_id")), qam ? 0x44 : 0x43,
                            (qam ? bcdDigits(frequency, 4, 4) + QStringLiteral("FFF1")
                                 : bcdDigits(frequency, 3, 5) + QStringLiteral("0000")) +
                                hex2(modeByte) + bcdDigits(rate, 3, 4) + QLatin1Char('0')});
        }
    }

    // Versions run 1 .. 30, then 0 again.
    const QString versionKey = QStringLiteral("nit_var") + sfx;
    // A stored 30 becomes 31 and so 0. A negative stored value also restarts at 0.
    int version = Decimal(sys(versionKey), versionKey) + 1;
    if (version >= 31 || version < 0)
        version = 0;

    // The network name and the fixed linkage descriptor, then a stream per
    // entry with its delivery descriptor.
    // The name's bytes are taken from the command buffer's long-text field
    // (255 bytes at most: they always fit).
    Mpeg2EncoderPage& buffer = frm.parts.devPages().mpeg2Page();
    // The length comes from `name`, encoded above, not from the field, which may be longer than
    // the text.
    const QByteArray carried =
        buffer.PutLongText(netName) ? QByteArray(reinterpret_cast<const char*>(buffer.LongTextField.data()), name.size())
                                    : name;
    // Owned by this function from here on: both the normal and the error path below must reach
    // FreeNit.
    TNitInfo* nit = new TNitInfo{};
    PsiSet16(nit->network_id, uint16_t(netId));
    nit->descriptors = descriptor(0x40, carried);
    nit->descriptors->next =
        descriptor(0x4A, HexPairs(QStringLiteral("000000000001C08401010101010101010000000105F5E0FF") +
                                  hex2(linkageByte) + QStringLiteral("0000091FFE0A1220007D0003")));
    // Points at the link to fill next, so the streams keep the order of the entries, cable before
    // satellite, and the first needs no special case.
    TTsInfo** tail = &nit->transport_streams;
    for (const Stream& e : streams) {
        *tail = new TTsInfo{};
        PsiSet16((*tail)->transport_stream_id, uint16_t(e.tsId));
        PsiSet16((*tail)->original_network_id, uint16_t(e.onId));
        (*tail)->descriptors = descriptor(e.tag, HexPairs(e.payload));
        tail = &(*tail)->next;
    }
    QByteArray section;
    // librarySection throws when the library fails; the tree is freed before the error goes on to
    // MuxCommand.
    try {
        section = librarySection(nit, version, netId);
    } catch (...) {
        FreeNit(nit);
        throw;
    }
    FreeNit(nit);
    // Stored only after a successful build, so a failed one uses up no version. The number counts
    // builds, not deliveries: it stays raised even if the frame is not sent afterwards.
    ini.WriteString(kSystem, versionKey, QString::number(version));
    text = hd::BytesToHex(section);
}

// A slot write is answered twice, so both four-byte replies are read, a second apart; one left
// behind would be taken for the answer to the next command. Their content is not compared.
// LastMuxWritten is set before the reads, so a missing reply still shows the frame as sent.
void TwoOutputMux::WriteSlotFrame(const QByteArray& frame) {
    frm.link.IdTCPClient.write(frame);
    LastMuxWritten = true;
    frm.link.IdTCPClient.read(4);
    frm.link.WaitMs(1000);
    frm.link.IdTCPClient.read(4);
}

// `index` counts outputs from 0, unlike the 1 and 2 used elsewhere.
bool TwoOutputMux::DisableMuxNit(int index) {
    // Cleared before the index test, so the caller does not see the result of an earlier command.
    LastMuxWritten = false;
    if (index != 0 && index != 1)
        return false;
    try {
        // Six packets of 188 bytes are the same 1128 bytes a NIT takes, so the whole slot is
        // overwritten. Index 1 addresses register 0x2F.
        WriteSlotFrame(SetFrame(0x2E + index, NullPacket().repeated(6)));
    } catch (const std::exception&) {
        return false; // the link was lost or a reply did not come
    }
    return true;
}
