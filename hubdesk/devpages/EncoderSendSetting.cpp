// "Send Setting" of the MPEG-2 encoders: only what the operator changed
// since the last "Read Setting" goes out (the keys hold what the device
// reported), the scalar values in one parameter frame, the changed PIDs in
// one batch through temporary PIDs; then the page is read back. Every check
// comes before the first byte is written, so a refused page leaves the
// device as it was.
#include "common/HexText.h"
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/MyIniFiles.h"
#include "platform/Controls.h"
#include <array>
#include <vector>
#include <cstdint>
#include <QAction>
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/DeviceFrames.h"
#include "hubdesk/devpages/EncoderSendPlan.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace {

using encodersend::ParameterRequest;

// The device's audio mode codes of the buttons "Single Audio", "Dual Audio",
// "Stereo", "Combine Stereo".
constexpr int kAudioModeCodes[4] = {3, 2, 0, 1};

template <std::size_t N>
int chosen(const std::array<plat::TRadioButton*, N>& buttons) {
    for (std::size_t i = 0; i < N; ++i)
        if (buttons[i]->Checked())
            return int(i);
    return 0;
}

// A decimal edit's value; one that does not fit 32 bits is no number either.
int32_t decimalOrThrow(const QString& text) {
    const qint64 v = DecimalOrThrow(text);
    if (v < INT32_MIN || v > INT32_MAX)
        throw std::invalid_argument("'" + text.toStdString() + "' does not fit 32 bits");
    return int32_t(v);
}

// An id typed as hex; an empty text is no id either.
int32_t hexOrThrow(const QString& text) {
    const std::optional<quint32> v = hd::ParseHexWord(text);
    if (!v)
        throw std::invalid_argument("'" + text.toStdString() + "' is not hexadecimal");
    return int32_t(*v);
}

// Compares the page of one encoder with the keys of its section and fills
// the parameter request with what differs. A field the operator left as the
// device sent it is not sent at all: the device keeps its own value, whatever
// its control could show of it.
struct PageComparison {
    TMyIniFile& ini;
    QString section;
    ParameterRequest& request;
    const DeviceValues& values;

    QString key(const QString& name, const char* def) { return ini.ReadString(section, name, QString::fromLatin1(def)); }
    bool differs(const QString& name, const char* def, const QString& text) { return key(name, def) != text; }
    // The operator's value of the field differs from the key.
    bool changed(int field, const QString& name, const char* def, const QString& text) {
        return values.Typed(field) && differs(name, def, text);
    }
    // A decimal edit or a chosen option, sent as a number.
    void number(int field, const QString& name, const char* def, const QString& text, int reg) {
        if (changed(field, name, def, text))
            request.set(reg, reg, decimalOrThrow(text));
    }
    void option(int field, const QString& name, int value, int reg) {
        number(field, name, "0", QString::number(value), reg);
    }
};

} // namespace

void Mpeg2EncoderPage::SendMpeg2Encoder(const QString& name, bool single) {
    if (frm.link.ConnectTcpDevice(name) != 0)
        return;
    // The single page is channel 0 of the controls and speaks with channel
    // 2's registers, its names with channel 1's.
    std::vector<int> channels = single ? std::vector<int>{0} : std::vector<int>{1, 2, 3, 4};
    auto pidEdits = [](const EncoderChannel& ch) { return std::array<plat::TEdit*, 4>{ch.pmt_pid, ch.v_pid, ch.au_pid, ch.pcr_pid}; };
    QStringList texts;
    // The checks judge what the operator typed; the device's own values
    // are never refused on their way back.
    encodersend::Judged typedPids;
    for (int c : channels)
        for (int k = 0; k < 4; ++k) {
            texts << pidEdits(EncoderChannels[std::size_t(c)])[std::size_t(k)]->Text();
            typedPids.push_back(Values.Typed(ChannelField(c, 12 + k)));
        }
    const QStringList pids = encodersend::NormalisePids(texts);

    if (!single) {
        if (const int at = encodersend::FirstPidOutOfRange(pids, typedPids); at >= 0) {
            ShowPlain(QStringLiteral("CH%1PID scope:20-1FFE!").arg(at / 4 + 1));
            return;
        }
        std::vector<std::pair<QString, bool>> numbers;
        for (int c : channels) {
            const QString n = EncoderChannels[std::size_t(c)].Program_id->Text();
            const bool typed = Values.Typed(ChannelField(c, 24));
            if (std::any_of(numbers.begin(), numbers.end(), [&](const std::pair<QString, bool>& m) {
                    return (typed || m.second) && encodersend::SameProgramNumber(m.first, n);
                })) {
                frm.text.Say(QStringLiteral("program no repeat!"), QStringLiteral("节目号重复！"));
                return;
            }
            numbers.emplace_back(n, typed);
        }
    }
    if (const int channel = encodersend::FirstRepeatedChannel(pids, typedPids); channel >= 0) {
        if (single)
            frm.text.Say(QStringLiteral("PID repeat!"), QStringLiteral("重复！"));
        else
            ShowPlain(QStringLiteral("CH%1 PID repeat!").arg(channel + 1));
        return;
    }
    for (qsizetype i = 0; i < pids.size(); ++i)
        EncoderPidsSent[std::size_t(i)] = pids[i];
    EncoderPidsInUse = QStringList(EncoderPidsRead.begin(), EncoderPidsRead.end()) +
                       QStringList(EncoderPidsSent.begin(), EncoderPidsSent.end());

    DisableSendButtons(false);

    TMyIniFile& ini = frm.store.OpenSettings();
    ParameterRequest request;
    PageComparison page{ini, name, request, Values};
    auto wide = [single](int field) { return EncoderField(single, field); };
    // Device-wide values.
    if (single) {
        request.set(70, 146, 2);
    } else {
        // Each channel's bit as the device sent it unless its buttons were
        // changed; the bits above them, which no control shows, as sent.
        qint64 mux = Values.Sent(kMuxOtherBits, [] { return 0; });
        bool typed = false;
        for (int c = 1; c <= 4; ++c) {
            mux |= Values.Sent(MuxBit(c), [&] { return mux_select[std::size_t(c - 1)][0]->Checked() ? 1 : 0; }) << (c - 1);
            typed = typed || Values.Typed(MuxBit(c));
        }
        if (typed && page.differs(QStringLiteral("mux_select"), "0", QString::number(mux)))
            request.set(70, 146, int32_t(mux));
    }
    plat::TEdit* tsId = single ? d_TS_ID : TS_ID;
    if (page.changed(wide(20), QStringLiteral("ts_id"), "0", tsId->Text()))
        request.set(71, 147, hexOrThrow(tsId->Text()));
    plat::TEdit* orgNetId = single ? d_org_net_id : org_net_id;
    if (OrgNetIdEnabled >= 1 && page.changed(wide(25), QStringLiteral("org_net_id"), "0", orgNetId->Text()))
        request.set(84, 242, hexOrThrow(orgNetId->Text()));
    plat::TEdit* muxRate = single ? d_mux_ts_rate : mux_ts_rate;
    if (page.changed(wide(18), QStringLiteral("mux_ts_rate"), "0", muxRate->Text()))
        request.set(69, 145, decimalOrThrow(muxRate->Text()));
    const int sdt = (single ? d_std_in : std_in)[0]->Checked() ? 0 : 1;
    if (page.changed(wide(17), QStringLiteral("std_in"), "0", QString::number(sdt)))
        request.set(68, 144, sdt);

    // Channel values, row by row as the register table lists them.
    struct Slot {
        EncoderChannel* ch;
        QString digit; // key suffix: the channel digit, none on the single page
        int r;         // register offset: channel - 1
        int n;         // name field offset
    };
    std::vector<Slot> pages;
    for (int c : channels)
        pages.push_back({&EncoderChannels[std::size_t(c)], single ? QString() : QString::number(c), single ? 1 : c - 1,
                         single ? 0 : c - 1});
    auto keyOf = [](const char* stem, const Slot& s) { return QString::fromLatin1(stem) + s.digit; };
    auto field = [this](const Slot& s, int number) {
        return ChannelField(int(s.ch - EncoderChannels.data()), number);
    };
    // Names compare without the blanks around them and go out as typed.
    auto name20 = [&](int field, const QString& key, plat::TEdit* edit, int flag, int valueAt) {
        if (!Values.Typed(field) || page.key(key, "").trimmed() == edit->Text().trimmed())
            return;
        PutProgramName(edit->Text());
        request.setBytes(flag, valueAt, ProgramNameField.data(), int(ProgramNameField.size()));
    };
    for (const Slot& s : pages)
        name20(field(s, 16), keyOf("p_name", s), s.ch->p_name, 64 + s.n, 64 + 20 * s.n);
    for (const Slot& s : pages)
        name20(field(s, 21), keyOf("provide", s), s.ch->provide, 72 + s.n, 148 + 20 * s.n);
    for (const Slot& s : pages) {
        plat::TEdit* edit = s.ch->Program_id;
        const QString stored = page.key(keyOf("Program_id", s), "");
        const QString text = edit->Text();
        if (!Values.Typed(field(s, 24)) || stored == text)
            continue;
        const char* refusal = text.size() != 4                 ? "Format:0x xxxx"
                              : SettingsStore::HexToInt(text) < 1 ? "scope:1-65535"
                                                             : nullptr;
        if (refusal) {
            ShowPlain(QString::fromLatin1(refusal));
            edit->SetText(stored);
            frm.frame.SendButton->setEnabled(true);
            return;
        }
        const uint8_t bytes[2] = {uint8_t(SettingsStore::HexToInt(text.left(2))), uint8_t(SettingsStore::HexToInt(text.mid(2)))};
        request.setBytes(80 + s.r, 234 + 2 * s.r, bytes, 2);
    }
    for (const Slot& s : pages)
        page.option(field(s, 0), single ? QStringLiteral("v_standard") : QStringLiteral("v%1_standard").arg(s.digit),
                    chosen(s.ch->v_standard), 0 + s.r);
    for (const Slot& s : pages)
        page.option(field(s, 1), keyOf("audio_samp_rate", s), chosen(s.ch->audio_samp_rate), 4 + s.r);
    for (const Slot& s : pages)
        page.option(field(s, 2), keyOf("gop", s), chosen(s.ch->gop), 8 + s.r);
    for (const Slot& s : pages) {
        const struct {
            const char* stem;
            const char* name;
            plat::TEdit* edit;
            int number;
            int reg;
        } picture[] = {{"luminance", "Video Brightness", s.ch->luminance, 3, 12 + s.r},
                       {"contrast", "Video Contrast", s.ch->contrast, 4, 16 + s.r},
                       {"chroma", "Video Saturation", s.ch->chroma, 5, 20 + s.r}};
        for (const auto& p : picture) {
            const QString text = p.edit->Text();
            if (!page.changed(field(s, p.number), keyOf(p.stem, s), "", text))
                continue;
            // One-byte registers: a larger value would arrive cut to its low byte.
            if (!FitsFrame([&] { return QByteArray(1, char(frames::Dec8(text, QLatin1String(p.name)))); }))
                return;
            page.number(field(s, p.number), keyOf(p.stem, s), "", text, p.reg);
        }
    }
    for (const Slot& s : pages)
        page.number(field(s, 6), keyOf("hue", s), "", s.ch->hue->Text(), 24 + s.r);
    for (const Slot& s : pages)
        page.option(field(s, 7), keyOf("resolution", s), s.ch->resolution->Position(), 28 + s.r);
    for (const Slot& s : pages)
        page.option(field(s, 8), keyOf("aud_lay", s), chosen(s.ch->aud_lay), 32 + s.r);
    for (const Slot& s : pages)
        page.option(field(s, 9), keyOf("audio_rate", s), chosen(s.ch->audio_rate), 36 + s.r);
    for (const Slot& s : pages)
        page.number(field(s, 10), keyOf("chan__ts_rate", s), "", s.ch->chan__ts_rate->Text(), 40 + s.r);
    for (const Slot& s : pages) {
        page.option(field(s, 11), keyOf("audio_mode", s), kAudioModeCodes[chosen(s.ch->audio_mode)], 44 + s.r);
        // The encoder takes a new audio bit rate only with its mode: the
        // device's own unless the operator chose one.
        if (request.isSet(36 + s.r))
            request.set(44 + s.r, 44 + s.r,
                        int32_t(Values.Sent(field(s, 11), [&] { return kAudioModeCodes[chosen(s.ch->audio_mode)]; })));
    }

    // Changed PIDs, channel by channel: PMT, video, audio, PCR.
    std::vector<encodersend::PidChange> changes;
    const char* const pidStems[4] = {"pmt_pid", "v_pid", "au_pid", "pcr_pid"};
    for (const Slot& s : pages) {
        const auto edits = pidEdits(*s.ch);
        for (int k = 0; k < 4; ++k)
            if (page.changed(field(s, 12 + k), keyOf(pidStems[k], s), "", edits[std::size_t(k)]->Text()))
                changes.push_back({48 + 4 * k + s.r, edits[std::size_t(k)]->Text()});
    }
    const QStringList batch = encodersend::PidBatch(changes, EncoderPidsInUse);
    while (EncoderPidsInUse.size() < (single ? 36 : 48))
        EncoderPidsInUse << QString();

    for (const Slot& s : pages) {
        if (!request.isSet(36 + s.r))
            continue;
        QByteArray message(9, '\0');
        message[0] = 0x27;
        message[5] = char(0x10 << s.r);
        frm.link.IdTCPClient.write(message);
        frm.link.IdTCPClient.read(4); // not examined
    }
    const QString failed = frm.text.Chinese() ? QStringLiteral("错误!") : QStringLiteral("Error!");
    if (SendEncoderParameters(request.flags, request.values) != 0) {
        if (!single)
            ShowPlain(failed);
        return;
    }
    if (!batch.isEmpty() && SendEncoderRegisterBatch(batch) != 0) {
        ShowPlain(failed);
        return;
    }
    if (EncoderParameterBytes != 0) {
        const int result = SendSdtInsertFlag();
        EncoderParameterBytes = 0;
        if (result != 0)
            return;
    }
    if (single) {
        frm.link.WaitMs(1000);
    } else if (frm.tree.HardwareVersionText.isEmpty()) {
        frm.link.WaitMs(3000);
        frm.link.WaitMs(3000);
    }
    frm.parts.devPages().refurClick();
    frm.text.Say(QStringLiteral("Finish"), QStringLiteral("完成！"));
    frm.frame.SendButton->setEnabled(true);
}
