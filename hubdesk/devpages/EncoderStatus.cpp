// The status block of the MPEG-2 encoders: one binary block holding every
// setting and the running state, fetched over the device link, kept in the
// device pages and stored into the device's section field by field.
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/MyIniFiles.h"
#include "platform/Controls.h"
#include <array>
#include <map>
#include <cstdint>
#include "platform/Codepage.h"
#include "platform/SocketError.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace {

const QByteArray kStatusRequest = QByteArray::fromHex("01020004" "02FF0000");
const std::array<uint8_t, 4> kGreeting{0x01, 0x06, 0x00, 0x00};

int32_t be32(const uint8_t* p) {
    return int32_t((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]));
}

QString hex4(const uint8_t* p) {
    return QString::asprintf("%02X%02X", p[0], p[1]);
}

// Two bytes of binary-coded decimal, each written without leading zeros.
QString bcdVersion(uint8_t hi, uint8_t lo) {
    auto digits = [](uint8_t b) {
        if ((b >> 4) > 9 || (b & 0x0F) > 9)
            throw std::runtime_error("hardware version is not decimal");
        return QString::number((b >> 4) * 10 + (b & 0x0F));
    };
    return digits(hi) + digits(lo);
}

const QStringList& optionTexts(int field) {
    static const std::map<int, QStringList> options = {
        {0, {"Auto", "PAL", "NTSC", "SECAM"}},
        {1, {"32K", "44.1K", "48K"}},
        {2, {"I", "IP", "IBP", "IBBP"}},
        {7, {"D1", "HD1", "SIF", "2/3D1", "3/4D1"}},
        {8, {"Layer1", "Layer2"}},
        {9, {"128Kbps", "256Kbps", "384Kbps"}},
        {11, {"Stereo", "Combine Stereo", "Dual Audio Channel", "Single Audio Channel"}},
    };
    static const QStringList none;
    const auto it = options.find(field);
    return it == options.end() ? none : it->second;
}

QString optionText(int field, uint8_t code) {
    const QStringList& t = optionTexts(field);
    return code < t.size() ? t[code] : QString();
}

// Names are padded with blanks or zero bytes; both ends go.
QString trimmedName(const QString& s) {
    qsizetype a = 0, b = s.size();
    while (a < b && s[a] <= QLatin1Char(' '))
        ++a;
    while (b > a && s[b - 1] <= QLatin1Char(' '))
        --b;
    return s.mid(a, b - a);
}

QString pidHex(const QString& decimal) {
    return QString::number(uint32_t(decimal.toInt()), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

} // namespace

int Mpeg2EncoderPage::ReadEncoderStatus() {
    frm.link.IdTCPClient.write(kStatusRequest);
    frm.link.IdTCPClient.read(4);
    const QByteArray head = frm.link.IdTCPClient.read(8);
    int n = (uint8_t(head[6]) << 8) | uint8_t(head[7]);
    if (n < 334)
        n = 332;
    const QByteArray block = frm.link.IdTCPClient.read(std::size_t(n));
    std::copy_n(block.constData(), std::min<qsizetype>(block.size(), qsizetype(EncoderStatus.size())),
                reinterpret_cast<char*>(EncoderStatus.data()));
    m_statusSource = LinkEnd();
    return n;
}

QString Mpeg2EncoderPage::LinkEnd() const {
    return frm.link.IdTCPClient.host() + QLatin1Char(':') + QString::number(frm.link.IdTCPClient.port());
}

void Mpeg2EncoderPage::GetEncoderStatusField(int channel, int field, QString& text) {
    text.clear();
    if (ReplyHeaderCache != kGreeting || EncoderStatusCached != 1 || m_statusSource != LinkEnd()) {
        frm.link.IdTCPClient.write(kStatusRequest);
        const QByteArray header = frm.link.IdTCPClient.read(4);
        std::copy_n(reinterpret_cast<const uint8_t*>(header.constData()), 4, ReplyHeaderCache.begin());
        if (ReplyHeaderCache != kGreeting) {
            // A failed exchange, the cache still invalid: nothing of the
            // reply behind that head is read as the next reply's head.
            DropReplyRest(8 + std::max(StatusByteCount, 0));
            throw plat::SocketError(plat::SocketError::Kind::Other, "encoder status answered with another header");
        }
        frm.link.IdTCPClient.read(8);
        // The store keeps 336 bytes; the rest of a longer block is read
        // too, so the next exchange on the link starts at its own reply.
        const QByteArray block = frm.link.IdTCPClient.read(std::size_t(std::max(StatusByteCount, 0)));
        std::copy_n(block.constData(), std::min<qsizetype>(block.size(), qsizetype(EncoderStatus.size())),
                    reinterpret_cast<char*>(EncoderStatus.data()));
        m_statusSource = LinkEnd();
        EncoderStatusCached = 1;
    }
    const uint8_t* B = EncoderStatus.data();
    const bool perChannel = (field >= 0 && field <= 16) || field == 21 || field == 24;
    if (perChannel && (channel < 1 || channel > 4))
        return;
    const int c = channel - 1;
    const int n = std::min(StatusByteCount, int(EncoderStatus.size()));
    switch (field) {
    case 0: text = optionText(0, B[c]); break;
    case 1: text = optionText(1, B[4 + c]); break;
    case 2: text = optionText(2, B[8 + c]); break;
    case 3: text = QString::number(B[12 + c]); break;
    case 4: text = QString::number(B[16 + c]); break;
    case 5: text = QString::number(B[20 + c]); break;
    case 6: {
        const uint8_t* h = B + 24 + 4 * c;
        text = (h[0] == 0xFF && h[1] == 0xFF && h[2] == 0xFF) ? QStringLiteral("-") + QString::number(256 - h[3])
                                                              : QString::number(h[3]);
        break;
    }
    case 7: text = optionText(7, B[40 + c]); break;
    case 8: text = optionText(8, B[44 + c]); break;
    case 9: text = optionText(9, B[48 + c]); break;
    case 10: text = QString::number(be32(B + 52 + 4 * c)); break;
    case 11: text = optionText(11, B[68 + c]); break;
    case 12: text = QString::number(be32(B + 72 + 4 * c)); break;
    case 13: text = QString::number(be32(B + 88 + 4 * c)); break;
    case 14: text = QString::number(be32(B + 104 + 4 * c)); break;
    case 15: text = QString::number(be32(B + 120 + 4 * c)); break;
    case 16:
        text = plat::fromCp936(QByteArray(reinterpret_cast<const char*>(B + 136 + 20 * c), 20));
        break;
    case 17: text = B[216] == 0 ? QStringLiteral("Insert") : QStringLiteral("No Insert"); break;
    case 18: text = QString::number(be32(B + 217)); break;
    case 19: text = QString::number(B[221]); break;
    case 20: text = hex4(B + 321); break;
    case 21:
        text = plat::fromCp936(QByteArray(reinterpret_cast<const char*>(B + 222 + 20 * c), 20));
        break;
    case 22:
        if (n >= 1) {
            static const char* const en[] = {"Running", "Bit rate overflow", "Input no video"};
            static const char* const cn[] = {"正在运行中", "码流溢出", "输入无视频"};
            const uint8_t s = B[n - 1];
            if (s <= 2)
                text = QString::fromUtf8(frm.text.Chinese() ? cn[s] : en[s]);
        }
        break;
    case 23:
        text = QString::asprintf("%02X-%02X-%02X-%02X-%02X-%02X", B[310], B[311], B[312], B[313], B[314], B[315]);
        break;
    case 24: text = hex4(B + 323 + 2 * c); break;
    case 25: text = hex4(B + 331); break;
    case 26: text = bcdVersion(B[333], B[334]); break;
    case 28:
        if (n >= 3)
            text = bcdVersion(B[n - 3], B[n - 2]);
        break;
    default: break;
    }
}

qint64 Mpeg2EncoderPage::EncoderStatusValue(int channel, int field) const {
    const uint8_t* B = EncoderStatus.data();
    const int c = std::clamp(channel, 1, 4) - 1;
    auto be16 = [B](int at) { return qint64((B[at] << 8) | B[at + 1]); };
    switch (field) {
    case 0: return B[c];
    case 1: return B[4 + c];
    case 2: return B[8 + c];
    case 3: return B[12 + c];
    case 4: return B[16 + c];
    case 5: return B[20 + c];
    case 6: return be32(B + 24 + 4 * c);
    case 7: return B[40 + c];
    case 8: return B[44 + c];
    case 9: return B[48 + c];
    case 10: return be32(B + 52 + 4 * c);
    case 11: return B[68 + c];
    case 12: return be32(B + 72 + 4 * c);
    case 13: return be32(B + 88 + 4 * c);
    case 14: return be32(B + 104 + 4 * c);
    case 15: return be32(B + 120 + 4 * c);
    case 17: return B[216];
    case 18: return be32(B + 217);
    case 19: return B[221];
    case 20: return be16(321);
    case 24: return be16(323 + 2 * c);
    case 25: return be16(331);
    default: return 0;
    }
}

namespace {

// Audio mode buttons in page order and the device's code of each.
constexpr int kAudioModeCodes[4] = {3, 2, 0, 1};

// One pass of the field steps: each field goes into its control, then the
// control's text (its change handler may have changed it) or the option's
// code goes under the key. From the keys instead (fromKeys), each control
// shows what its key holds and nothing is written: a key never stored
// leaves an edit empty and a choice without a button.
struct StatusStore {
    Mpeg2EncoderPage& f;
    TMyIniFile ini;
    QString section;
    bool fromKeys = false;
    bool single = false;

    // The device's value of the field held with the page's key for it.
    void take(int channel, int number) {
        if (fromKeys)
            return;
        const bool perChannel = number <= 16 || number == 21 || number == 24;
        const int key = perChannel ? Mpeg2EncoderPage::ChannelField(single ? 0 : channel, number)
                                   : Mpeg2EncoderPage::EncoderField(single, number);
        f.FieldValues().Take(key, f.EncoderStatusValue(channel, number));
    }

    QString field(int channel, int number) {
        QString t;
        f.GetEncoderStatusField(channel, number, t);
        return t;
    }
    QString stored(const QString& key) { return ini.ReadString(section, key, QString()); }
    void put(const QString& key, const QString& value) {
        if (!fromKeys)
            ini.WriteString(section, key, value);
    }
    void edit(const QString& key, plat::TEdit* control, const QString& value) {
        control->SetText(value);
        put(key, control->Text());
    }
    // A device value, or the key's text when showing the keys.
    void edit(const QString& key, plat::TEdit* control, int channel, int number) {
        edit(key, control, fromKeys ? stored(key) : field(channel, number));
        take(channel, number);
    }
    void name(const QString& key, plat::TEdit* control, int channel, int number) {
        edit(key, control, fromKeys ? stored(key) : trimmedName(field(channel, number)));
        take(channel, number);
    }
    void pid(const QString& key, plat::TEdit* control, int channel, int number, int tableIndex) {
        control->SetText(fromKeys ? stored(key) : pidHex(field(channel, number)));
        f.EncoderPidsRead[std::size_t(tableIndex)] = control->Text();
        put(key, control->Text());
        take(channel, number);
    }
    // The option's code; -1 for a device code outside the group's table or
    // a key that holds none.
    int code(const QString& key, int channel, int number) {
        if (!fromKeys)
            return int(optionTexts(number).indexOf(field(channel, number)));
        bool ok = false;
        const int v = stored(key).toInt(&ok);
        return ok ? v : -1;
    }
    // A device code outside the group's table checks nothing and writes
    // nothing; a key that names no button leaves none checked.
    template <std::size_t N>
    void option(const QString& key, const std::array<plat::TRadioButton*, N>& buttons, int channel, int number) {
        take(channel, number);
        const int c = code(key, channel, number);
        int button = c;
        if (number == 11 && c >= 0)
            button = int(std::find(std::begin(kAudioModeCodes), std::end(kAudioModeCodes), c) - std::begin(kAudioModeCodes));
        if (c < 0 || button >= int(N)) {
            if (fromKeys)
                for (plat::TRadioButton* b : buttons)
                    b->SetChecked(false);
            return;
        }
        buttons[std::size_t(button)]->SetChecked(true);
        put(key, QString::number(c));
    }
    void resolution(const QString& key, plat::TTrackBar* bar, int channel) {
        take(channel, 7);
        const int c = code(key, channel, 7);
        if (c < 0)
            return;
        bar->SetPosition(c);
        put(key, QString::number(c));
    }
    void sdt(const std::array<plat::TRadioButton*, 2>& buttons) {
        const QString key = QStringLiteral("std_in");
        if (fromKeys && stored(key).isEmpty()) {
            for (plat::TRadioButton* b : buttons)
                b->SetChecked(false);
            return;
        }
        const bool insert = fromKeys ? stored(key) == QLatin1String("0") : field(0, 17) == QLatin1String("Insert");
        buttons[insert ? 0 : 1]->SetChecked(true);
        put(key, insert ? QStringLiteral("0") : QStringLiteral("1"));
        take(0, 17);
    }
    // "YES" or "NO" of each channel's multiplexing, from one bit each.
    void muxSelect(const std::array<std::array<plat::TRadioButton*, 2>, 4>& buttons) {
        const QString key = QStringLiteral("mux_select");
        const QString mux = fromKeys ? stored(key) : field(0, 19);
        bool ok = false;
        const int bits = mux.toInt(&ok);
        for (int c = 0; c < 4; ++c) {
            if (!ok) {
                for (plat::TRadioButton* b : buttons[std::size_t(c)])
                    b->SetChecked(false);
                continue;
            }
            buttons[std::size_t(c)][(bits >> c) & 1 ? 0 : 1]->SetChecked(true);
        }
        put(key, mux);
        if (!fromKeys) {
            const qint64 device = f.EncoderStatusValue(0, 19);
            for (int c = 1; c <= 4; ++c)
                f.FieldValues().Take(Mpeg2EncoderPage::MuxBit(c), (device >> (c - 1)) & 1);
            f.FieldValues().Take(Mpeg2EncoderPage::kMuxOtherBits, device & ~qint64(0x0F));
        }
    }
    void orgNetId(plat::TEdit* control) {
        if (f.OrgNetIdEnabled != 1)
            return;
        control->SetText(fromKeys ? stored(QStringLiteral("org_net_id")) : field(0, 25));
        put(QStringLiteral("org_net_id"), control->Text());
        // A block that ends before the id did not bring it.
        if (f.StatusByteCount >= 333)
            take(0, 25);
    }
};

} // namespace

void Mpeg2EncoderPage::ReadEncoderStatusVersion(int field, int minimumCount) {
    StatusByteCount = ReadEncoderStatus();
    if (StatusByteCount >= minimumCount)
        GetEncoderStatusField(0, field, frm.tree.HardwareVersionText);
    bool ok = false;
    const int version = frm.tree.HardwareVersionText.toInt(&ok);
    if (ok && version >= 125)
        EnableOrgNetId();
}

int Mpeg2EncoderPage::StoreEncoder4Status(int mode, const QString& name) {
    if (mode != 1)
        return 0;
    // The first field read fetches the block a second time.
    EncoderStatusCached = 0;
    ReadEncoderStatusVersion(28, 334);
    StoreEncoder4Fields(name);
    return 0;
}

int Mpeg2EncoderPage::StoreEncoderStatus(int mode, const QString& name) {
    if (mode != 1)
        return 0;
    EncoderStatusCached = 0;
    ReadEncoderStatusVersion(26, 336);
    StoreEncoderFields(name);
    return 0;
}

namespace {

// The page shows what the device holds: the operator's interlocks stay out
// of it, and "128Kbps" is usable as they would leave it.
class ShowingDeviceValuesScope {
public:
    ShowingDeviceValuesScope(Mpeg2EncoderPage& pages, std::initializer_list<int> channels)
        : m_pages(pages), m_channels(channels), m_outer(pages.ShowingDeviceValues) {
        pages.ShowingDeviceValues = true;
    }
    ~ShowingDeviceValuesScope() {
        m_pages.ShowingDeviceValues = m_outer;
        if (!m_outer)
            for (int c : m_channels)
                m_pages.UpdateAudioRateEnabled(c);
    }
    ShowingDeviceValuesScope(const ShowingDeviceValuesScope&) = delete;
    ShowingDeviceValuesScope& operator=(const ShowingDeviceValuesScope&) = delete;

private:
    Mpeg2EncoderPage& m_pages;
    std::vector<int> m_channels;
    bool m_outer;
};

// The four-channel page's field steps.
void encoder4Steps(Mpeg2EncoderPage& p, StatusStore& s) {
    auto ch = [&p](int c) -> EncoderChannel& { return p.EncoderChannels[std::size_t(c)]; };
    auto key = [](const char* stem, int c) { return QString::fromLatin1(stem) + QString::number(c); };
    for (int c = 1; c <= 4; ++c)
        s.name(key("p_name", c), ch(c).p_name, c, 16);
    for (int c = 1; c <= 4; ++c)
        s.name(key("provide", c), ch(c).provide, c, 21);
    for (int c = 1; c <= 4; ++c)
        s.edit(key("Program_id", c), ch(c).Program_id, c, 24);
    s.edit(QStringLiteral("TS_ID"), p.TS_ID, 0, 20);
    s.orgNetId(p.org_net_id);
    s.sdt(p.std_in);
    s.muxSelect(p.mux_select);
    s.edit(QStringLiteral("mux_ts_rate"), p.mux_ts_rate, 0, 18);
    struct Edit {
        const char* stem;
        plat::TEdit* EncoderChannel::*control;
        int field;
    } edits[] = {{"luminance", &EncoderChannel::luminance, 3},
                 {"contrast", &EncoderChannel::contrast, 4},
                 {"chroma", &EncoderChannel::chroma, 5},
                 {"hue", &EncoderChannel::hue, 6},
                 {"chan__ts_rate", &EncoderChannel::chan__ts_rate, 10}};
    for (const Edit& e : edits)
        for (int c = 1; c <= 4; ++c)
            s.edit(key(e.stem, c), ch(c).*e.control, c, e.field);
    const Edit pids[] = {{"pmt_pid", &EncoderChannel::pmt_pid, 12},
                         {"v_pid", &EncoderChannel::v_pid, 13},
                         {"au_pid", &EncoderChannel::au_pid, 14},
                         {"pcr_pid", &EncoderChannel::pcr_pid, 15}};
    for (int k = 0; k < 4; ++k)
        for (int c = 1; c <= 4; ++c)
            s.pid(key(pids[k].stem, c), ch(c).*pids[k].control, c, pids[k].field, 4 * k + c - 1);
    for (int c = 1; c <= 4; ++c)
        s.option(key("aud_lay", c), ch(c).aud_lay, c, 8);
    for (int c = 1; c <= 4; ++c)
        s.option(key("audio_rate", c), ch(c).audio_rate, c, 9);
    for (int c = 1; c <= 4; ++c)
        s.option(key("audio_samp_rate", c), ch(c).audio_samp_rate, c, 1);
    for (int c = 1; c <= 4; ++c)
        s.option(key("audio_mode", c), ch(c).audio_mode, c, 11);
    for (int c = 1; c <= 4; ++c)
        s.option(QStringLiteral("v%1_standard").arg(c), ch(c).v_standard, c, 0);
    for (int c = 1; c <= 4; ++c)
        s.option(key("gop", c), ch(c).gop, c, 2);
    for (int c = 1; c <= 4; ++c)
        s.resolution(key("resolution", c), ch(c).resolution, c);
}


// The single page's field steps.
void encoderSteps(Mpeg2EncoderPage& p, StatusStore& s) {
    EncoderChannel& ch = p.EncoderChannels[0];
    // The single encoder keeps its names in the first channel slot and every
    // other channel value in the second.
    s.name(QStringLiteral("p_name"), ch.p_name, 1, 16);
    s.name(QStringLiteral("provide"), ch.provide, 1, 21);
    s.edit(QStringLiteral("Program_id"), ch.Program_id, 2, 24);
    s.edit(QStringLiteral("TS_ID"), p.d_TS_ID, 0, 20);
    s.orgNetId(p.d_org_net_id);
    s.sdt(p.d_std_in);
    s.edit(QStringLiteral("mux_ts_rate"), p.d_mux_ts_rate, 0, 18);
    s.edit(QStringLiteral("luminance"), ch.luminance, 2, 3);
    s.edit(QStringLiteral("contrast"), ch.contrast, 2, 4);
    s.edit(QStringLiteral("chroma"), ch.chroma, 2, 5);
    s.edit(QStringLiteral("hue"), ch.hue, 2, 6);
    s.edit(QStringLiteral("chan__ts_rate"), ch.chan__ts_rate, 2, 10);
    s.pid(QStringLiteral("pmt_pid"), ch.pmt_pid, 2, 12, 0);
    s.pid(QStringLiteral("v_pid"), ch.v_pid, 2, 13, 1);
    s.pid(QStringLiteral("au_pid"), ch.au_pid, 2, 14, 2);
    s.pid(QStringLiteral("pcr_pid"), ch.pcr_pid, 2, 15, 3);
    s.option(QStringLiteral("aud_lay"), ch.aud_lay, 2, 8);
    s.option(QStringLiteral("audio_rate"), ch.audio_rate, 2, 9);
    s.option(QStringLiteral("audio_samp_rate"), ch.audio_samp_rate, 2, 1);
    s.option(QStringLiteral("audio_mode"), ch.audio_mode, 2, 11);
    s.option(QStringLiteral("v_standard"), ch.v_standard, 2, 0);
    s.option(QStringLiteral("gop"), ch.gop, 2, 2);
    s.resolution(QStringLiteral("resolution"), ch.resolution, 2);
}

// The field steps of one page, the keys written in one go, or shown from
// the keys (fromKeys).
void fieldSteps(Mpeg2EncoderPage& p, const QString& settingsPath, const QString& name, bool single, bool fromKeys) {
    const ShowingDeviceValuesScope showing(p, single ? std::initializer_list<int>{0}
                                                     : std::initializer_list<int>{1, 2, 3, 4});
    if (!fromKeys) {
        // Every field comes of the one block: fetched before anything is
        // set, a fetch that fails leaves the controls and the keys alone.
        QString first;
        p.GetEncoderStatusField(0, 20, first);
    }
    const plat::IniBatch batch(settingsPath);
    // Shown from the keys: nothing of a device is held, every field goes
    // out from its control as the send compares it.
    if (fromKeys)
        p.FieldValues().Forget();
    const DeviceValues::Filling fill(p.FieldValues());
    StatusStore s{p, TMyIniFile(settingsPath), name, fromKeys, single};
    (single ? encoderSteps : encoder4Steps)(p, s);
}

} // namespace

void Mpeg2EncoderPage::StoreEncoder4Fields(const QString& name) {
    fieldSteps(*this, frm.store.SettingsPath, name, false, false);
}

void Mpeg2EncoderPage::StoreEncoderFields(const QString& name) {
    fieldSteps(*this, frm.store.SettingsPath, name, true, false);
}

void Mpeg2EncoderPage::ResetForNewDevice(const QString& name, bool single) {
    EncoderStatusCached = 0;
    EncoderPidsSent.fill(QString());
    EncoderPidsInUse.clear();
    fieldSteps(*this, frm.store.SettingsPath, name, single, true);
}
