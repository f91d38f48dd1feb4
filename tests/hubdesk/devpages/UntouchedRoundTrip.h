#pragma once
// The round trip of every page whose "Send Setting" writes what its reads
// filled, as the kind table lists them: a fake whose every field holds a
// whole value (zero, all ones, random: past every list, off every grid,
// past every cap), read, then sent untouched: each field on the wire is the
// device's own. Then one control changed per row: only that field differs.
// The walk runs in two test files (the long trips apart).
#include "hubdesk/DeviceKind.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/devpages/DeviceFrames.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/DvbtModulatorPage.h"
#include "hubdesk/devpages/H264EncoderPage.h"
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "hubdesk/devpages/LowRateEncoderValues.h"
#include "hubdesk/devpages/Qam4ModulatorPage.h"
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "hubdesk/devpages/QamModulatorPage.h"
#include "hubdesk/devpages/QpskModulatorPage.h"
#include "hubdesk/devpages/ScramblerMuxFrames.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/devpages/DvbtValues.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/KindPages.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/devpages/H264Block.h"
#include "tests/hubdesk/devpages/ModulatorReplies.h"
#include "tests/hubdesk/devpages/ScramblerMuxFake.h"
#include "tests/hubdesk/twomux/MuxTestData.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/FakeTwoOutputMux.h"
#include "tests/support/ScriptedDialogs.h"

#include "platform/EventLoop.h"

#include <QAbstractButton>
#include <QAction>
#include <QToolButton>

#include <functional>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <vector>

namespace roundtrip {
namespace {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

const QByteArray kHeader = hexBytes("01 06 00 00");
const QByteArray kDone = hexBytes("01 08 00 00");

using Values = std::vector<quint64>;

// One field a send writes: its name and how many bits the device holds.
struct Field {
    const char* name;
    int bits;
};

// How a page's device is faked and its sends read back.
struct Trip {
    const char* kindName; // the tree's kind node
    std::vector<Field> fields;
    // The fake's answers when it holds these values.
    std::function<std::vector<FakeRule>(const Values&)> answers;
    // The set frames that make a send: how many, and which requests are.
    int frames;
    std::function<bool(const QByteArray&)> isSet = [](const QByteArray& r) { return r.startsWith(hexBytes("01 01")); };
    // The fields the set frames carry; none when one is missing.
    std::function<std::optional<Values>(const QList<QByteArray>&)> wire;
    // The operator changes the field's control; the value it then sends
    // (none: the operator cannot change it).
    std::function<std::optional<quint64>(PageServices&, int field, quint64 device)> change;
    // A send of only what the operator changed: the fields its set frames
    // carry over the device's own (unset: the frames carry every field).
    std::function<std::optional<Values>(const QList<QByteArray>&, const Values& device)> over;
    // A device served by rules added to the fake itself (unset: answers).
    std::function<void(FakeTcpDevice&, const Values&)> serve;
    // The answers to the boxes a send asks.
    std::function<void(ScriptedDialogs&)> script;
    // Devices of chosen values besides the drawn ones, from the device of
    // zeros (unset: none).
    std::function<std::vector<Values>(const Values& zero)> special;
    // What a change of the field does to others as the page's handler
    // runs it: their values the wire then carries (unset: nothing).
    std::function<void(PageServices&, int field, Values& expected)> knockOn;
    // Whether the operator can change the field of this device alone
    // (unset: the change itself says).
    std::function<bool(int field, const Values& device)> canChange;
    // The page's own reads after the tree click (unset: "Read Setting").
    std::function<void(PageServices&)> read;
    // What the device can hold of these values (unset: every field as drawn).
    std::function<Values(Values)> shape;
};

quint64 be(const QByteArray& b, int at, int width) {
    quint64 v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | uint8_t(b[at + i]);
    return v;
}

void putBe(QByteArray& b, int at, int width, quint64 v) {
    for (int i = 0; i < width; ++i)
        b[at + i] = char((v >> (8 * (width - 1 - i))) & 0xFF);
}

// The user's keys: the edit emptied, then the text typed.
void typeInto(plat::TEdit* edit, const QString& text) {
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, text);
}

// An item other than the one shown whose value differs from the device's.
std::optional<quint64> pickOther(plat::TComboBox* box, quint64 device, const std::function<quint64(int)>& valueOf) {
    for (int item = 0; item < box->Items.Count(); ++item) {
        if (item == box->ItemIndex() || valueOf(item) == device)
            continue;
        pickItem(box, item);
        return valueOf(item);
    }
    return std::nullopt;
}

// One of two typed texts whose value is not the device's.
std::optional<quint64> typeOther(plat::TEdit* edit, quint64 device, const QString& a, quint64 va, const QString& b,
                                 quint64 vb) {
    const bool first = va != device;
    typeInto(edit, first ? a : b);
    return first ? va : vb;
}

// The same typed over the selected text: an edit emptied first would refill
// itself.
std::optional<quint64> typeOver(plat::TEdit* edit, quint64 device, const QString& a, quint64 va, const QString& b,
                                quint64 vb) {
    const bool first = va != device;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, first ? a : b);
    return first ? va : vb;
}

// A click on a button of a value other than the device's, not ticked
// already and open to the user.
std::optional<quint64> clickOther(quint64 device, const std::vector<std::pair<QAbstractButton*, quint64>>& buttons) {
    for (const auto& [button, value] : buttons) {
        showTabsOf(button);
        if (value == device || button->isChecked() || !button->isVisible() || !button->isEnabled())
            continue;
        clickIndicator(button);
        return value;
    }
    return std::nullopt;
}

void clickSpin(plat::TSpinButton* spin, bool up) {
    QTest::mouseClick(up ? spin->UpButton() : spin->DownButton(), Qt::LeftButton);
}

// ---- QPSK modulators: registers 0x00..0x10, then the 10M interface.

Trip qpsk(const char* kindName, qint64 bandLowMhz) {
    Trip t;
    t.kindName = kindName;
    t.fields = {{"RF", 32}, {"symbol rate", 32}, {"attenuation", 32}, {"code rate", 32}, {"RF out", 32},
                {"10M interface", 8}};
    t.answers = [](const Values& v) {
        QByteArray block(32, '\0');
        for (int i = 0; i < 5; ++i)
            putBe(block, 8 + 4 * i, 4, v[std::size_t(i)]);
        block[28] = 1;
        block[29] = char(0x85);
        block[31] = char(v[5]);
        return std::vector<FakeRule>{FakeRule::exact(frames::ModulatorRegisterReadRequest(), kHeader + block),
                                     FakeRule::prefix(hexBytes("01 01"), kHeader)};
    };
    t.frames = 2;
    t.wire = [](const QList<QByteArray>& f) -> std::optional<Values> {
        if (f.size() != 2 || f[0].size() != 44 || f[1].size() != 9)
            return std::nullopt;
        Values v;
        for (int i = 0; i < 5; ++i)
            v.push_back(be(f[0], 4 + 8 * i + 4, 4));
        v.push_back(uint8_t(f[1][8]));
        return v;
    };
    t.change = [bandLowMhz](PageServices& frm, int field, quint64 device) -> std::optional<quint64> {
        QpskModulatorPage& p = frm.parts.devPages().qpskPage();
        const auto mhz = [bandLowMhz](int plus) { return QString::number(bandLowMhz + plus); };
        const auto hz = [bandLowMhz](int plus) { return quint64(bandLowMhz + plus) * 1'000'000; };
        switch (field) {
        case 0:
            return typeOther(p.qpsk1, device, mhz(1), hz(1), mhz(2), hz(2));
        case 1:
            return typeOther(p.qpsk2, device, "27500", 27500, "30000", 30000);
        case 2:
            return typeOther(p.qpsk3, device, "3", 30, "4", 40);
        case 3:
            return pickOther(p.qpsk4, device, [](int item) { return quint64(item); });
        case 4:
            return pickOther(p.qpsk5, device, [](int item) { return quint64(item == 0 ? 1 : 0); });
        default:
            return pickOther(p.ComboBoxIO, device, [](int item) { return quint64(item); });
        }
    };
    return t;
}

// ---- The QAM modulator's parameter block.

Trip qam() {
    Trip t;
    t.kindName = "QAM Modulator";
    // Byte offsets in the block and in the set frame alike.
    static const std::pair<int, int> at[] = {{0, 1}, {8, 2}, {10, 2}, {12, 2}, {14, 1}, {15, 3}, {18, 1}};
    t.fields = {{"version", 8}, {"order", 16}, {"symbol rate", 16}, {"IF", 16},
                {"port", 8},    {"RF", 24},    {"attenuation", 8}};
    t.answers = [](const Values& v) {
        QByteArray block(23, '\0');
        for (std::size_t i = 0; i < v.size(); ++i)
            putBe(block, at[i].first, at[i].second, v[i]);
        // The set frame starts with the version byte.
        return std::vector<FakeRule>{FakeRule::exact(hexBytes("01 02 00 04 03 FF 00 00"), kHeader + block),
                                     FakeRule::prefix(block.left(1) + hexBytes("01 00 0F"), kHeader)};
    };
    t.frames = 1;
    t.isSet = [](const QByteArray& r) { return r.size() == 19 && r.mid(1, 3) == hexBytes("01 00 0F"); };
    t.wire = [](const QList<QByteArray>& f) -> std::optional<Values> {
        if (f.size() != 1 || f[0].size() != 19)
            return std::nullopt;
        Values v;
        for (const auto& [offset, width] : at)
            v.push_back(be(f[0], offset, width));
        return v;
    };
    t.change = [](PageServices& frm, int field, quint64 device) -> std::optional<quint64> {
        QamModulatorPage& p = frm.parts.devPages().qamPage();
        // The spin buttons step 125 kHz and 0.5 dB from the shown value,
        // down where up stays.
        const auto spin = [device](plat::TSpinButton* s, quint64 step, quint64 top, quint64 mask) {
            const bool up = device != top;
            clickSpin(s, up);
            return (up ? device + step : device - step) & mask;
        };
        switch (field) {
        case 1:
            return pickOther(p.WQABox, device, [](int item) { return quint64(frames::kQamOrders[std::size_t(item)]); });
        case 2:
            return typeOther(p.WSREdit, device, "6875", 6875, "5000", 5000);
        case 3:
            return spin(p.SpinButton1, 125, 44000, 0xFFFF);
        case 4:
            return pickOther(p.ComboBox1, device, [](int item) {
                return quint64(item == 0 ? frames::kQamPortAsi : frames::kQamPortSpi);
            });
        case 5:
            return typeOther(p.Edit33, device, "474.125", 474125, "500", 500000);
        case 6:
            return spin(p.SpinButton2, 5, 200, 0xFF);
        default:
            return std::nullopt; // the version is the device's
        }
    };
    return t;
}

// ---- The DVB-T modulator's nine parameters.

Trip dvbt() {
    Trip t;
    t.kindName = "DVB-T Modulator";
    t.fields = {{"constellation", 8}, {"alpha", 8},   {"code rate", 8}, {"guard interval", 8}, {"carrier mode", 8},
                {"bandwidth", 8},     {"centre", 32}, {"RF", 32},       {"gain", 8}};
    t.answers = [](const Values& v) {
        modreplies::Identity i;
        i.constellation = uint8_t(v[0]);
        i.alpha = uint8_t(v[1]);
        i.codeRate = uint8_t(v[2]);
        i.guard = uint8_t(v[3]);
        i.mode = uint8_t(v[4]);
        i.bandwidth = uint8_t(v[5]);
        i.centre = uint32_t(v[6]);
        i.rf = uint32_t(v[7]);
        i.gain = uint8_t(v[8]);
        return modreplies::dvbtAnswers(modreplies::identityReply(i).bytes(), kHeader + kDone);
    };
    t.frames = 1;
    t.isSet = [](const QByteArray& r) { return r.startsWith(hexBytes("01 01 00 38 0D")); };
    t.wire = [](const QList<QByteArray>& f) -> std::optional<Values> {
        if (f.size() != 1 || f[0].size() != 60)
            return std::nullopt;
        Values v;
        for (int i = 0; i < 6; ++i)
            v.push_back(uint8_t(f[0][9 + 5 * i]));
        v.push_back(be(f[0], 39, 4));
        v.push_back(be(f[0], 47, 4));
        v.push_back(uint8_t(f[0][55]));
        return v;
    };
    t.change = [](PageServices& frm, int field, quint64 device) -> std::optional<quint64> {
        DvbtModulatorPage& p = frm.parts.devPages().dvbtPage();
        plat::TComboBox* lists[] = {p.TT1, nullptr, p.TT3, p.TT4, p.TT5, p.TT6};
        if (field < 6 && lists[field])
            return pickOther(lists[field], device, [](int item) { return quint64(item); });
        if (field == 7)
            return typeOther(p.TT8, device, "500000", 500000, "600000", 600000);
        if (field == 8)
            return pickOther(p.TT9, device, [](int item) { return quint64(item * 5); });
        return std::nullopt; // alpha is disabled, the centre frequency hidden
    };
    return t;
}

// ---- The H.264 encoder's parameter frame: its numbers (the names stay).

Trip h264() {
    Trip t;
    t.kindName = "H.264 HD Encoder";
    // Frame item, block offset, width.
    struct Item {
        int id, at, width;
    };
    static const Item items[] = {{0x00, 0, 1},  {0x01, 1, 1},  {0x02, 2, 1},  {0x03, 3, 4},  {0x04, 7, 1},
                                 {0x05, 8, 2},  {0x06, 10, 2}, {0x07, 12, 2}, {0x08, 14, 2}, {0x0A, 16, 1},
                                 {0x0B, 23, 4}, {0x0C, 19, 2}, {0x0D, 21, 2}, {0x10, 17, 2}};
    t.fields = {{"input", 8},    {"audio input", 8}, {"video mode", 8}, {"video rate", 32}, {"audio rate", 8},
                {"PMT PID", 16}, {"video PID", 16},  {"audio PID", 16}, {"PCR PID", 16},   {"SDT", 8},
                {"TS rate", 32}, {"network id", 16}, {"TS id", 16},     {"program", 16}};
    t.answers = [](const Values& v) {
        QByteArray b = h264block::block(0, 7, 0);
        for (std::size_t i = 0; i < v.size(); ++i)
            putBe(b, items[i].at, items[i].width, v[i]);
        return std::vector<FakeRule>{FakeRule::exact(frames::H264BlockRequest(), kHeader + QByteArray(8, '\0') + b),
                                     FakeRule::prefix(hexBytes("01 01 00 88"), kHeader + kDone),
                                     FakeRule::prefix(hexBytes("01 01 00 1C"), kHeader + kDone)};
    };
    t.frames = 1;
    t.isSet = [](const QByteArray& r) { return r.startsWith(hexBytes("01 01 00 88")); };
    t.wire = [](const QList<QByteArray>& f) -> std::optional<Values> {
        if (f.size() != 1)
            return std::nullopt;
        std::map<int, quint64> byId;
        for (int at = 4; at + 4 <= f[0].size();) {
            const int length = int(be(f[0], at + 2, 2));
            if (at + 4 + length > f[0].size())
                return std::nullopt;
            byId[uint8_t(f[0][at + 1])] = length <= 4 ? be(f[0], at + 4, length) : 0;
            at += 4 + length;
        }
        Values v;
        for (const Item& i : items) {
            if (!byId.count(i.id))
                return std::nullopt;
            v.push_back(byId[i.id]);
        }
        return v;
    };
    t.change = [](PageServices& frm, int field, quint64 device) -> std::optional<quint64> {
        H264EncoderPage& p = frm.parts.devPages().h264Page();
        p.PageControl46->SetActivePage(p.SystemParameterTab);
        const auto click = [device](const std::vector<std::pair<QAbstractButton*, quint64>>& buttons) {
            return clickOther(device, buttons);
        };
        plat::TEdit* pids[] = {p.h264B, p.h264C, p.h264D, p.h264E};
        switch (field) {
        case 0:
            return click({{p.h2641[0], 0}, {p.h2641[1], 1}, {p.h2641[2], 2}, {p.h2641[3], 3}});
        case 1:
            return click({{p.h2642[0], 1}, {p.h2642[1], 2}});
        case 2:
            return click({{p.h26481, 0}, {p.h26482, 1}});
        case 3:
            return typeOther(p.h2649, device, "8000", 8000, "9000", 9000);
        case 4:
            return pickOther(p.h264A, device, [](int item) { return quint64(item); });
        case 5:
        case 6:
        case 7:
        case 8:
            return typeOther(pids[field - 5], device, "0100", 0x100, "0200", 0x200);
        case 9: {
            const bool ticked = p.h2646->isChecked();
            clickIndicator(p.h2646);
            return quint64(ticked ? 1 : 0);
        }
        case 10:
            return typeOther(p.h2643, device, "30000", 30000, "31000", 31000);
        case 11:
            return typeOther(p.h2644, device, "0100", 0x100, "0200", 0x200);
        case 12:
            return typeOther(p.h2645, device, "0100", 0x100, "0200", 0x200);
        default:
            return typeOther(p.h264F, device, "0100", 0x100, "0200", 0x200);
        }
    };
    return t;
}

// ---- The QAM modulator 4 in 1: the output values, then per channel on,
// gain and NIT output.

Trip qam4() {
    Trip t;
    t.kindName = "QAM Modulator(4in1)";
    t.fields = {{"start", 32}, {"constellation", 8}, {"symbol rate", 32}, {"bandwidth", 8}, {"gain", 16}, {"mode", 8}};
    for (int n = 1; n <= 4; ++n)
        t.fields.insert(t.fields.end(), {{"channel on", 8}, {"channel gain", 16}, {"channel NIT", 8}});
    t.answers = [](const Values& v) {
        modreplies::Output o;
        o.mhz = uint16_t(v[0] >> 16);
        o.mhzFraction = uint16_t(v[0]);
        o.constellation = uint8_t(v[1]);
        o.mbaud = uint16_t(v[2] >> 16);
        o.thousandths = uint16_t(v[2]);
        o.bandwidth = uint8_t(v[3]);
        o.gain = uint8_t(v[4] >> 8);
        o.gainFraction = uint8_t(v[4]);
        o.mode = uint8_t(v[5]);
        modreplies::Channels c{};
        for (std::size_t n = 0; n < 4; ++n) {
            c[n].on = uint8_t(v[6 + 3 * n]);
            c[n].gain = uint8_t(v[7 + 3 * n] >> 8);
            c[n].gainFraction = uint8_t(v[7 + 3 * n]);
            c[n].nit = uint8_t(v[8 + 3 * n]);
        }
        return std::vector<FakeRule>{FakeRule::exact(modreplies::kGetOutput, modreplies::outputReply(o).bytes()),
                                     FakeRule::exact(modreplies::kGetChannels, modreplies::channelReply(c).bytes()),
                                     FakeRule::prefix(hexBytes("01 01 00 2A 0E"), kHeader + kDone),
                                     FakeRule::prefix(hexBytes("01 01 00 45 0E"), kHeader + kDone)};
    };
    t.frames = 2;
    t.wire = [](const QList<QByteArray>& f) -> std::optional<Values> {
        if (f.size() != 2 || f[0].size() != 46 || f[1].size() != 73)
            return std::nullopt;
        Values v{be(f[0], 9, 4), be(f[0], 17, 1), be(f[0], 22, 4), be(f[0], 30, 1), be(f[0], 35, 2), be(f[0], 41, 1)};
        for (int n = 0; n < 4; ++n) {
            const int at = 5 + 16 * n;
            v.insert(v.end(), {be(f[1], at + 4, 1), be(f[1], at + 9, 2), be(f[1], at + 15, 1)});
        }
        return v;
    };
    t.change = [](PageServices& frm, int field, quint64 device) -> std::optional<quint64> {
        Qam4ModulatorPage& p = frm.parts.devPages().qam4Page();
        if (field == 1)
            return pickOther(p.qam4o2, device, [](int item) { return quint64(1) << item; });
        if (field < 6)
            return std::nullopt; // the start, rate and band go through the corrections with each other
        const Qam4OutputChannel& ch = p.Qam4Channels[std::size_t((field - 6) / 3)];
        switch ((field - 6) % 3) {
        case 0:
            QTest::mouseClick(ch.enable, Qt::LeftButton, {}, QPoint(4, ch.enable->height() / 2));
            return ch.enable->Checked() ? 1 : 0;
        case 1:
            return pickOther(ch.gain, device, [](int item) { return quint64((item / 2) << 8 | (item % 2) * 5); });
        default:
            QTest::mouseClick(ch.nitEnable, Qt::LeftButton, {}, QPoint(4, ch.nitEnable->height() / 2));
            return ch.nitEnable->Checked() ? 0 : 255;
        }
    };
    return t;
}

// ---- The MPEG-2 encoders: a send of the changed fields only, each a
// register of the status block.

// A channel field: register and block offset of channel 1, width.
struct EncoderField {
    const char* name;
    int bits, reg, at, width;
};

const EncoderField kEncoderChannelFields[] = {
    {"video standard", 8, 0, 0, 1}, {"sampling", 8, 4, 4, 1},     {"GOP", 8, 8, 8, 1},
    {"brightness", 8, 12, 12, 1},   {"contrast", 8, 16, 16, 1},   {"saturation", 8, 20, 20, 1},
    {"hue", 32, 24, 24, 4},         {"resolution", 8, 28, 40, 1}, {"layer", 8, 32, 44, 1},
    {"audio rate", 8, 36, 48, 1},   {"channel rate", 32, 40, 52, 4}, {"audio mode", 8, 44, 68, 1},
    {"PMT PID", 32, 48, 72, 4},     {"video PID", 32, 52, 88, 4}, {"audio PID", 32, 56, 104, 4},
    {"PCR PID", 32, 60, 120, 4},    {"program", 16, 80, 323, 2},
};
constexpr int kEncoderChannelCount = int(std::size(kEncoderChannelFields));

// A field of the whole encoder: register, block offset, width.
struct EncoderWide {
    const char* name;
    int bits, reg, at, width;
};
const EncoderWide kEncoderWide[] = {{"SDT", 8, 68, 216, 1},       {"TS rate", 32, 69, 217, 4},
                                    {"TS id", 16, 71, 321, 2},    {"network id", 16, 0x60, 331, 2},
                                    {"mux select", 8, 70, 221, 1}};

// The window shows the sheet and the view of the control.
void reveal(PageServices& frm, QWidget* w) {
    for (auto& [name, page] : frm.frame.Pages)
        if (page->isAncestorOf(w)) {
            frm.frame.PageControl1->SetTabVisible(page, true);
            frm.frame.PageControl1->SetActivePage(page);
        }
    for (EncoderChannel& c : frm.parts.devPages().mpeg2Page().EncoderChannels)
        for (std::size_t v = 0; v < 3; ++v)
            if (c.Panels[v]->isAncestorOf(w) && c.Panels[v]->isHidden())
                clickIndicator(c.Views[v]);
}

Trip mpeg2(bool single) {
    Trip t;
    t.kindName = single ? "mpeg-2 Encoder" : "mpeg-2 Encoder(4 in 1)";
    // The single encoder's values lie in the second channel slot.
    const std::vector<int> channelSlots = single ? std::vector<int>{2} : std::vector<int>{1, 2, 3, 4};
    struct Place {
        int reg, at, width;
    };
    auto places = std::make_shared<std::vector<Place>>();
    for (int c : channelSlots)
        for (const EncoderField& f : kEncoderChannelFields) {
            const int step = f.reg == 80 ? 2 : f.width;
            t.fields.push_back({f.name, f.bits});
            places->push_back({f.reg + c - 1, f.at + (c - 1) * step, f.width});
        }
    for (const EncoderWide& w : kEncoderWide) {
        if (single && w.reg == 70)
            continue; // the single page always sends 2
        t.fields.push_back({w.name, w.bits});
        places->push_back({w.reg, w.at, w.width});
    }
    t.answers = [places](const Values& v) {
        QByteArray block(336, '\0');
        for (std::size_t i = 0; i < v.size(); ++i)
            putBe(block, (*places)[i].at, (*places)[i].width, v[i]);
        block[333] = 0x01;
        block[334] = 0x27;
        const QByteArray status = kHeader + QByteArray(6, '\0') + hexBytes("01 50") + block;
        return std::vector<FakeRule>{
            FakeRule::exact(hexBytes("01 02 00 04 02 FF 00 00"), status),
            FakeRule::computed(hexBytes("27"),
                               [](const QByteArray& pending) -> std::optional<testsupport::ComputedReply> {
                                   if (pending.size() < 9)
                                       return std::nullopt;
                                   return testsupport::ComputedReply{9, {{kHeader, 0}}};
                               }),
            FakeRule::computed(hexBytes("01 01"),
                               [](const QByteArray& pending) -> std::optional<testsupport::ComputedReply> {
                                   if (pending.size() < 4 || pending.size() < 4 + be(pending, 2, 2))
                                       return std::nullopt;
                                   return testsupport::ComputedReply{qsizetype(4 + be(pending, 2, 2)),
                                                                     {{kHeader + kDone, 0}}};
                               })};
    };
    t.frames = 0;
    t.wire = [](const QList<QByteArray>&) -> std::optional<Values> { return std::nullopt; };
    t.over = [places](const QList<QByteArray>& f, const Values& device) -> std::optional<Values> {
        // The last item of a register is what it holds (a PID passes
        // through a free one first).
        std::map<int, quint64> byReg;
        for (const QByteArray& frame : f)
            for (int at = 4; at + 4 <= frame.size();) {
                const int length = int(be(frame, at + 2, 2));
                if (uint8_t(frame[at]) != 0x02 || at + 4 + length > frame.size())
                    return std::nullopt;
                byReg[uint8_t(frame[at + 1])] = be(frame, at + 4, std::min(length, 4));
                at += 4 + length;
            }
        Values v = device;
        for (std::size_t i = 0; i < v.size(); ++i)
            if (const auto it = byReg.find((*places)[i].reg); it != byReg.end())
                v[i] = it->second;
        return v;
    };
    t.change = [single, channelSlots](PageServices& frm, int field, quint64 device) -> std::optional<quint64> {
        Mpeg2EncoderPage& p = frm.parts.devPages().mpeg2Page();
        const int perChannel = kEncoderChannelCount;
        const auto type = [&frm, device](plat::TEdit* e, const QString& a, quint64 va, const QString& b, quint64 vb) {
            reveal(frm, e);
            return typeOver(e, device, a, va, b, vb);
        };
        // A button not ticked whose code is not the device's.
        const auto click = [&frm, device](const std::vector<std::pair<plat::TRadioButton*, quint64>>& buttons)
            -> std::optional<quint64> {
            for (const auto& [button, value] : buttons) {
                if (value == device || button->Checked() || !button->isEnabled())
                    continue;
                reveal(frm, button);
                clickIndicator(button);
                return value;
            }
            return std::nullopt;
        };
        if (field < perChannel * int(channelSlots.size())) {
            EncoderChannel& ch = p.EncoderChannels[std::size_t(single ? 0 : field / perChannel + 1)];
            const auto indexed = [](const auto& group) {
                std::vector<std::pair<plat::TRadioButton*, quint64>> out;
                for (std::size_t i = 0; i < group.size(); ++i)
                    out.push_back({group[i], quint64(i)});
                return out;
            };
            switch (field % perChannel) {
            case 0: return click(indexed(ch.v_standard));
            case 1: return click(indexed(ch.audio_samp_rate));
            case 2: return click(indexed(ch.gop));
            case 3: return type(ch.luminance, "7", 7, "8", 8);
            case 4: return type(ch.contrast, "7", 7, "8", 8);
            case 5: return type(ch.chroma, "7", 7, "8", 8);
            case 6: return type(ch.hue, "-3", 0xFFFFFFFD, "4", 4);
            case 7: {
                reveal(frm, ch.resolution);
                const bool right = ch.resolution->Position() < 4;
                ch.resolution->setFocus();
                QTest::keyClick(ch.resolution, right ? Qt::Key_Right : Qt::Key_Left);
                return quint64(ch.resolution->Position());
            }
            // The audio choices that run no interlock: Layer2, 128Kbps,
            // a rate or mode other than Single Audio beside Layer2.
            case 8: return click({{ch.aud_lay[1], 1}});
            case 9:
                if (ch.audio_mode[0]->Checked())
                    return click({{ch.audio_rate[0], 0}});
                return click(indexed(ch.audio_rate));
            case 10: return type(ch.chan__ts_rate, "5000", 5000, "6000", 6000);
            case 11:
                if (ch.aud_lay[0]->Checked())
                    return std::nullopt;
                return click({{ch.audio_mode[1], 2}, {ch.audio_mode[2], 0}, {ch.audio_mode[3], 1}});
            case 12: return type(ch.pmt_pid, "0101", 0x101, "0102", 0x102);
            case 13: return type(ch.v_pid, "0103", 0x103, "0104", 0x104);
            case 14: return type(ch.au_pid, "0105", 0x105, "0106", 0x106);
            case 15: return type(ch.pcr_pid, "0107", 0x107, "0108", 0x108);
            default: return type(ch.Program_id, QStringLiteral("01%1").arg(field / perChannel + 1, 2, 10, QChar('0')),
                                 0x100 + quint64(field / perChannel + 1), "0ABC", 0xABC);
            }
        }
        switch (field - perChannel * int(channelSlots.size())) {
        case 0: {
            const auto& sdt = single ? p.d_std_in : p.std_in;
            return click({{sdt[0], 0}, {sdt[1], 1}}).value_or(device == 0 ? 1 : 0);
        }
        case 1: return type(single ? p.d_mux_ts_rate : p.mux_ts_rate, "30000", 30000, "31000", 31000);
        case 2: return type(single ? p.d_TS_ID : p.TS_ID, "0100", 0x100, "0200", 0x200);
        case 3: return type(single ? p.d_org_net_id : p.org_net_id, "0100", 0x100, "0200", 0x200);
        default: {
            // CH1's "YES" or "NO", whichever is not ticked: its bit flips.
            const auto& ch1 = p.mux_select[0];
            plat::TRadioButton* other = ch1[0]->Checked() ? ch1[1] : ch1[0];
            reveal(frm, other);
            clickIndicator(other);
            return device ^ 1;
        }
        }
    };
    return t;
}

// ---- The scrambling multiplexer's "Parameter" tab: its transport stream
// parameters and crypto period.

Trip scramblerMux() {
    Trip t;
    t.kindName = "Stand Alone Scrambler(Mux)";
    t.fields = {{"TS id", 16}, {"network id", 16}, {"rate", 32}, {"TDT", 8},          {"TOT", 8},
                {"crypto period", 16}, {"CA1 state", 8}, {"CA1 EMM mode", 8}, {"CA1 EMM PID", 16}};
    t.serve = [](FakeTcpDevice& dev, const Values& v) {
        QByteArray ts(12, '\0');
        putBe(ts, 0, 2, v[0]);
        putBe(ts, 2, 2, v[1]);
        putBe(ts, 4, 4, v[2]);
        ts[8] = char(v[3]);
        ts[9] = char(v[4]);
        ts[10] = 2; // version 2.1: no TS over IP
        ts[11] = 1;
        QByteArray period(11, '\0');
        putBe(period, 0, 2, v[5]);
        const QByteArray tsRequest = frames::ScramblerTsParametersRequest();
        const QByteArray periodRequest = frames::ScramblerCryptoPeriodRequest();
        dev.addRule(FakeRule::exact(tsRequest, kHeader + tsRequest + ts));
        dev.addRule(FakeRule::exact(periodRequest, kHeader + periodRequest + period));
        const QString ca1 = QStringLiteral("%1;10.0.0.5;5000;1;0B000001;%2;6000;6001;%3;9F01;")
                                .arg(v[6])
                                .arg(v[7])
                                .arg(v[8], 4, 16, QLatin1Char('0'));
        const QByteArray caRequest = frames::ScramblerCaSettingsRequest(0);
        dev.addRule(FakeRule::exact(caRequest, kHeader + caRequest + frames::CaSettingsBlock(ca1)));
        testsupport::ServeScramblerSettings(dev, std::make_shared<std::atomic<int>>(0x0201), 0, false);
    };
    t.script = [](ScriptedDialogs& dialogs) {
        dialogs.answer(plat::MsgResult::No);
        dialogs.allowUnusedAnswers();
    };
    static const QByteArray periodHead = hexBytes("01 01 00 06 0a ff 00 02 00 08");
    static const QByteArray tsHead = hexBytes("01 01 00 06 0a ff 00 02 00 06");
    static const QByteArray ca1Head = hexBytes("01 01 00 06 0a ff 00 02 00 07 00");
    t.frames = 3;
    t.isSet = [](const QByteArray& r) {
        return r.startsWith(periodHead) || r.startsWith(tsHead) || r.startsWith(ca1Head);
    };
    t.wire = [](const QList<QByteArray>& f) -> std::optional<Values> {
        if (f.size() != 3 || !f[0].startsWith(periodHead) || !f[1].startsWith(tsHead) || f[1].size() < 20 ||
            !f[2].startsWith(ca1Head) || f[2].size() < 31)
            return std::nullopt;
        const QByteArray& ts = f[1];
        const QByteArray& ca = f[2];
        return Values{be(ts, 10, 2),   be(ts, 12, 2),   be(ts, 14, 4),   uint8_t(ts[18]), uint8_t(ts[19]),
                      be(f[0], 10, 2), uint8_t(ca[11]), uint8_t(ca[24]), be(ca, 29, 2)};
    };
    t.change = [](PageServices& frm, int field, quint64 device) -> std::optional<quint64> {
        ScramblerMuxPage& p = frm.parts.devPages().scramblerMuxPage();
        const auto type = [device](plat::TEdit* e, const QString& a, quint64 va, const QString& b, quint64 vb) {
            return typeOver(e, device, a, va, b, vb);
        };
        const auto tick = [](plat::TCheckBox* box) {
            const bool ticked = box->isChecked();
            clickIndicator(box);
            return quint64(ticked ? 0 : 1);
        };
        switch (field) {
        case 0: return type(p.CAP1, "0100", 0x100, "0200", 0x200);
        case 1: return type(p.CAP2, "0100", 0x100, "0200", 0x200);
        case 2: return type(p.CAP4, "38000", 38000, "39000", 39000);
        case 3: return tick(p.CAP5);
        case 4: return tick(p.CAP6);
        case 5: return type(p.CAP3, "15", 15, "16", 16);
        case 6: return pickOther(p.CaTabs[0].stat, device, [](int item) { return quint64(item == 0 ? 1 : 0); });
        case 7: return pickOther(p.CaTabs[0].emmMode, device, [](int item) { return quint64(item == 0 ? 0 : 1); });
        default: return type(p.CaTabs[0].emmPid, "0100", 0x100, "0200", 0x200);
        }
    };
    return t;
}

// ---- The low-rate encoder 4 in 1: each channel's numbered fields, then
// the stream settings and the input interface (version 3.0: rate edit and
// interface).

Trip lowRate() {
    Trip t;
    t.kindName = "Low Rate Encoder(4 in 1)";
    // Block offset and width of a channel's numbered fields.
    // The names are their first four bytes (zeros after them).
    static const std::pair<int, int> at[] = {{0, 1},  {1, 1},  {2, 2},  {4, 2},  {6, 2},  {8, 2},  {10, 2},
                                             {16, 1}, {17, 1}, {68, 2}, {12, 1}, {13, 1}, {14, 1}, {15, 1},
                                             {18, 4}, {38, 4}, {58, 2}, {60, 2}, {62, 2}, {64, 2}, {66, 2}};
    static const char* const names[] = {"standard",   "coding",   "rate code",  "resolution", "bit mode",
                                        "GOP",        "aspect",   "audio format", "audio rate", "output",
                                        "brightness", "contrast", "saturation", "hue",        "name",
                                        "provider",   "program",  "PMT PID",    "video PID",  "PCR PID",
                                        "audio PID"};
    constexpr std::size_t kPer = std::size(at);
    for (int n = 0; n < 4; ++n)
        for (std::size_t i = 0; i < kPer; ++i)
            t.fields.push_back({names[i], 8 * at[i].second});
    t.fields.insert(t.fields.end(), {{"TS id", 16}, {"network id", 16}, {"TS rate", 24}, {"sampling", 8}, {"interface", 8}});
    t.answers = [](const Values& v) {
        std::vector<FakeRule> rules;
        for (int n = 0; n < 4; ++n) {
            QByteArray block(70, '\0');
            for (std::size_t i = 0; i < kPer; ++i)
                putBe(block, at[i].first, at[i].second, v[kPer * std::size_t(n) + i]);
            const QByteArray request = lowrate::ChannelReadRequest(n + 1);
            rules.push_back(FakeRule::exact(request, kHeader + request + block));
        }
        QByteArray ts(10, '\0');
        putBe(ts, 0, 2, v[4 * kPer]);
        putBe(ts, 2, 2, v[4 * kPer + 1]);
        putBe(ts, 4, 3, v[4 * kPer + 2]);
        putBe(ts, 7, 1, v[4 * kPer + 3]);
        ts[8] = 3;
        rules.push_back(FakeRule::exact(lowrate::TsConfigRequest(), kHeader + lowrate::TsConfigRequest() + ts));
        rules.push_back(FakeRule::exact(lowrate::NetConfigRequest(),
                                        kHeader + lowrate::NetConfigRequest() +
                                            hexBytes("C0 A8 01 0A FF FF FF 00 C0 A8 01 01 00 1A 2B 3C 4D 5E"
                                                     " EF 01 02 03 04 D2 00 11 22 33 44 55")));
        rules.push_back(FakeRule::exact(lowrate::InputInterfaceRequest(),
                                        kHeader + lowrate::InputInterfaceRequest() + char(v[4 * kPer + 4])));
        // Each set whole, then its header and eight bytes.
        for (auto [head, size] : {std::pair{"01 01 00 4B 0B", 79},
                                  {"01 01 00 04 0B FF 00 07", 16},
                                  {"01 01 00 04 0B FF 00 0B", 8},
                                  {"01 01 00 04 0B FF 00 09", 38},
                                  {"01 01 00 05 0B FF 00 0C", 9}})
            rules.push_back(FakeRule::computed(hexBytes(head), [size = size](const QByteArray& pending)
                                                                   -> std::optional<testsupport::ComputedReply> {
                if (pending.size() < size)
                    return std::nullopt;
                return testsupport::ComputedReply{size, {{kHeader + QByteArray(8, '\0'), 0}}};
            }));
        return rules;
    };
    t.frames = 6;
    t.isSet = [](const QByteArray& r) {
        return r.startsWith(hexBytes("01 01 00 4B 0B")) || r.startsWith(hexBytes("01 01 00 04 0B FF 00 07")) ||
               r.startsWith(hexBytes("01 01 00 05 0B FF 00 0C"));
    };
    t.wire = [](const QList<QByteArray>& f) -> std::optional<Values> {
        // The stream settings, the four channels, the interface.
        if (f.size() != 6 || f[0].size() != 16 || f[5].size() != 9)
            return std::nullopt;
        Values v;
        for (int n = 1; n <= 4; ++n) {
            if (f[n].size() != 79 || f[n][8] != char(n))
                return std::nullopt;
            for (const auto& [offset, width] : at)
                v.push_back(be(f[n], 9 + offset, width));
        }
        v.insert(v.end(), {be(f[0], 8, 2), be(f[0], 10, 2), be(f[0], 12, 3), be(f[0], 15, 1), be(f[5], 8, 1)});
        return v;
    };
    // Whether the first GOP button was ticked before a coding format click.
    auto gopShownFirst = std::make_shared<bool>(false);
    t.change = [gopShownFirst](PageServices& frm, int field, quint64 device) -> std::optional<quint64> {
        LowRateEncoderPage& p = frm.parts.devPages().lowRatePage();
        const auto pick = [device](plat::TComboBox* box, const std::function<quint64(int)>& valueOf) {
            showTabsOf(box);
            return pickOther(box, device, valueOf);
        };
        // An edit the page holds disabled (channel 4's picture beside SDI)
        // takes no keys.
        const auto type = [device](plat::TEdit* edit, const QString& a, quint64 va, const QString& b,
                                   quint64 vb) -> std::optional<quint64> {
            showTabsOf(edit);
            if (!edit->isEnabled())
                return std::nullopt;
            return typeOther(edit, device, a, va, b, vb);
        };
        switch (field - 4 * int(kPer)) {
        case 0:
            return type(p.g4ertsid, "0100", 0x100, "0200", 0x200);
        case 1:
            return type(p.g4enetid, "0100", 0x100, "0200", 0x200);
        case 2:
            return type(p.g4eraten, "60000", 60000, "70000", 70000);
        case 3:
            return clickOther(device, {{p.g4eK, 7}, {p.g4eL, 8}, {p.g4eM, 9}});
        case 4:
            return clickOther(device, {{p.scvbs, 0}, {p.ssdi, 1}});
        default:
            break;
        }
        const LowRateChannel& ch = p.Channels[std::size_t(field) / kPer];
        switch (field % int(kPer)) {
        case 0:
            // Standard 0 is the hidden "Auto", which a list item leaves on.
            if (device == 0)
                return std::nullopt;
            return pick(ch.standard, [](int item) { return quint64(item + 1); });
        case 1:
            *gopShownFirst = ch.gop[0]->Checked();
            return clickOther(device, {{ch.mpeg2, 0}, {ch.mpeg4, 1}});
        case 2:
            return pick(ch.rate, [](int item) { return quint64(item + 8); });
        case 3:
            return pick(ch.resolution, [](int item) { return quint64(7 - item); });
        case 4:
            return clickOther(device, {{ch.vbr, 0}, {ch.cbr, 1}});
        case 5:
            return clickOther(device, {{ch.gop[0], 1}, {ch.gop[1], 2}, {ch.gop[2], 3}, {ch.gop[3], 4}});
        case 6:
            return pick(ch.aspect, [](int item) { return quint64(item + 1); });
        case 7:
            return clickOther(device, {{ch.audioFormat[0], 2}, {ch.audioFormat[1], 4}, {ch.audioFormat[2], 8}});
        case 8: {
            std::vector<std::pair<QAbstractButton*, quint64>> rates;
            for (std::size_t i = 0; i < ch.audioRate.size(); ++i)
                rates.push_back({ch.audioRate[i], quint64(i)});
            return clickOther(device, rates);
        }
        case 9:
            return clickOther(device, {{ch.outputOn, 1}, {ch.outputOff, 0}});
        case 10:
        case 11:
        case 12:
            return type(ch.picture[std::size_t(field % int(kPer) - 10)], "7", 7, "8", 8);
        // The hue's edit takes 0 to 128: the device's own past it goes back
        // as it came (the untouched rows).
        case 13:
            return type(ch.picture[3], "4", 4, "5", 5);
        case 14:
            return type(ch.name, "Ab", 0x41620000, "Cd", 0x43640000);
        case 15:
            return type(ch.provide, "Ab", 0x41620000, "Cd", 0x43640000);
        case 16:
            return type(ch.no, "0ABC", 0xABC, "0ABD", 0xABD);
        default: {
            // A PID typed once stays booked in the output: each row types
            // one not typed before.
            static int fresh = 0;
            quint64 pid = 0x1A00 + quint64(fresh++ % 0x100);
            if (pid == device)
                pid = 0x1A00 + quint64(fresh++ % 0x100);
            const QString text = QStringLiteral("%1").arg(pid, 4, 16, QLatin1Char('0')).toUpper();
            plat::TEdit* pids[] = {ch.pmt, ch.video, ch.pcr, ch.audio};
            return type(pids[field % int(kPer) - 17], text, pid, text, pid);
        }
        }
    };
    // Names no text of the edits holds as they are: a ";" (the channel
    // text's own separator), blanks at the ends, a code page 936 pair, a
    // byte no character begins with.
    t.special = [](const Values& zero) {
        std::vector<Values> out;
        for (auto [name, provider] : {std::pair{0x413B4200ull, 0x20414220ull}, std::pair{0xD6D0B9FAull, 0x80FE3B3Bull}}) {
            Values v = zero;
            for (std::size_t n = 0; n < 4; ++n) {
                v[kPer * n + 14] = name;
                v[kPer * n + 15] = provider;
            }
            out.push_back(v);
        }
        return out;
    };
    // A coding format brings its own aspect list, MPEG-4 the first GOP
    // (a change only where it was not ticked); SDI ticks 48 kHz.
    t.knockOn = [gopShownFirst](PageServices& frm, int field, Values& expected) {
        LowRateEncoderPage& p = frm.parts.devPages().lowRatePage();
        if (field == 4 * int(kPer) + 4) {
            if (expected[std::size_t(field)] != 1)
                return;
            const plat::TRadioButton* sampling[] = {p.g4eK, p.g4eL, p.g4eM};
            for (int i = 0; i < 3; ++i)
                if (sampling[i]->Checked())
                    expected[4 * kPer + 3] = quint64(7 + i);
            return;
        }
        if (field >= 4 * int(kPer) || field % int(kPer) != 1)
            return;
        const LowRateChannel& ch = p.Channels[std::size_t(field) / kPer];
        const std::size_t first = std::size_t(field) - 1;
        expected[first + 6] = quint64(ch.aspect->ItemIndex() + 1);
        if (ch.mpeg4->Checked() && !*gopShownFirst)
            expected[first + 5] = 1;
    };
    return t;
}

// ---- The two-output multiplexer: input CH1 holds three programs, each in
// output 1, output 2, both or none; "Read out input" and "Refresh Output",
// then Send Setting: names, providers, selections and PID tables.

namespace twomuxtrip {

// CH1's programs: input PCR, video, audio and ECM PIDs as the input read
// stores them (a missing PID is 1FFF).
struct InputProgramPids {
    std::vector<quint64> pids; // PCR, video, audio..., ECM...
    int audio, ecm;
};
const InputProgramPids kInputs[3] = {{{0x101, 0x101, 0x102, 0x103}, 2, 0},
                                     {{0x111, 0x1FFF, 0x112, 0x201, 0x202}, 1, 2},
                                     {{0x1FFF, 0x1FFF}, 0, 0}};
constexpr int kPrograms = 3;

// Values: selections [o * 3 + p], names, providers, then per output and
// program its stream PIDs and its PMT PID; two checks of what the device
// derives (0 when the frames carry the device's bytes).
constexpr int kSel = 0, kName = 6, kProvider = 12, kPids = 18;
int streamCount(int p) { return int(kInputs[p].pids.size()); }
int pidsPerOutput() {
    int n = 0;
    for (int p = 0; p < kPrograms; ++p)
        n += streamCount(p) + 1;
    return n;
}
// Field of stream k (PMT: k == streamCount) of program p in output o.
int pidField(int o, int p, int k) {
    int at = kPids + o * pidsPerOutput();
    for (int q = 0; q < p; ++q)
        at += streamCount(q) + 1;
    return at + k;
}
const int kDerived = kPids + 2 * pidsPerOutput();

bool chosen(const Values& v, int o, int p) { return v[std::size_t(kSel + 3 * o + p)] != 0; }

QByteArray word16(quint64 v) {
    QByteArray b(2, '\0');
    putBe(b, 0, 2, v);
    return b;
}

// A name field: 0 an empty record, else its hexadecimal digits.
QByteArray nameText(quint64 v) { return v == 0 ? QByteArray() : QByteArray::number(v, 16).toUpper(); }

// Registers 0x10 (selection and PID counts), 0x18 (input PIDs) and 0x20
// (output pairs, then the PMT columns) of CH1 as the device holds them.
QByteArray selection(const Values& v) {
    QByteArray d(40, '\0');
    for (int o = 0; o < 2; ++o) {
        quint64 w = 0;
        for (int p = 0; p < kPrograms; ++p)
            if (chosen(v, o, p))
                w |= quint64(1) << p;
        putBe(d, 1 + 4 * o, 4, w);
    }
    for (int p = 0; p < kPrograms; ++p)
        if (chosen(v, 0, p) || chosen(v, 1, p))
            d[9 + p] = char(kInputs[p].audio + kInputs[p].ecm + 2);
    return d;
}
QByteArray inputTable(const Values& v) {
    QByteArray d;
    for (int p = 0; p < kPrograms; ++p)
        if (chosen(v, 0, p) || chosen(v, 1, p))
            for (quint64 pid : kInputs[p].pids)
                d += word16(0) + word16(pid);
    if (d.isEmpty())
        return (word16(0) + word16(0xFFFF)).repeated(256);
    return d + QByteArray(1024 - d.size(), char(0xFF));
}
QByteArray outputTable(const Values& v) {
    QByteArray d;
    std::vector<quint64> pmt[2];
    for (int p = 0; p < kPrograms; ++p) {
        if (!chosen(v, 0, p) && !chosen(v, 1, p))
            continue;
        for (int k = 0; k < streamCount(p); ++k)
            for (int o = 0; o < 2; ++o)
                d += word16(chosen(v, o, p) ? v[std::size_t(pidField(o, p, k))] : 0xFFFF);
        for (int o = 0; o < 2; ++o)
            if (chosen(v, o, p))
                pmt[o].push_back(v[std::size_t(pidField(o, p, streamCount(p)))]);
    }
    if (d.isEmpty())
        return QByteArray(1144, char(0xFF));
    d += QByteArray(1024 - d.size(), char(0xFF));
    for (std::size_t i = 0; i < std::max(pmt[0].size(), pmt[1].size()); ++i)
        for (int o = 0; o < 2; ++o)
            d += word16(i < pmt[o].size() ? pmt[o][i] : 0xFFFF);
    return d + QByteArray(1144 - d.size(), char(0xFF));
}
// The other inputs' registers: no program chosen.
QByteArray emptySelection(int c) {
    QByteArray d(40, '\0');
    d[0] = char(c - 1);
    return d;
}
QByteArray emptyInputTable(int c) { return (word16(quint64(c - 1)) + word16(0xFFFF)).repeated(256); }

// An output's name (or provider) records, slot by slot.
QByteArray records(const Values& v, int o, int first) {
    QByteArray d;
    for (int p = 0; p < kPrograms; ++p)
        if (chosen(v, o, p)) {
            const QByteArray text = nameText(v[std::size_t(first + 3 * o + p)]);
            d += text + QByteArray(30 - text.size(), char(0xFF));
        }
    return d + QByteArray(900 - d.size(), char(0xFF));
}

// A record back into its field; a text that is not one a field makes, or a
// length byte that is not the record's, reads as a value no field holds.
quint64 fieldOf(const QByteArray& record, int length) {
    QByteArray text = record;
    text.replace(char(0xFF), QByteArray());
    if (length != text.size())
        return 0x10000;
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const quint64 v = text.toULongLong(&ok, 16);
    return ok && nameText(v) == text ? v : 0x10000;
}

// The output tree's node of CH1 program p in output o, and its detail
// whose text starts with `label`.
plat::TTreeNode* programNode(TwoOutputMux& m, int o, int p) {
    plat::TTreeNode* output = m.TreeView3->Items.GetFirstNode()->Item(o);
    const QString number = QStringLiteral("Program No:%1").arg(0x65 + p, 4, 16, QLatin1Char('0')).toUpper();
    for (int i = 0; output && i < output->Count(); ++i)
        for (int d = 0; d < output->Item(i)->Count(); ++d)
            if (output->Item(i)->Item(d)->Text().toUpper() == number)
                return output->Item(i);
    return nullptr;
}
plat::TTreeNode* detail(plat::TTreeNode* program, const QString& label) {
    for (int d = 0; program && d < program->Count(); ++d)
        if (program->Item(d)->Text().startsWith(label))
            return program->Item(d);
    return nullptr;
}

// The user's double click on the node, the box answered with `text`.
void editNode(plat::TTreeView* tree, plat::TTreeNode* n, const QString& text) {
    tree->FullExpand();
    tree->scrollToItem(n);
    const QRect r = tree->visualItemRect(n);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    ScriptedDialogs box;
    box.answerInput(text);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, r.center());
}

// The input tree's top node clicked: Send Setting writes every input.
void everyInput(TwoOutputMux& m) {
    plat::TTreeNode* root = m.TreeView2->Items.GetFirstNode();
    m.TreeView2->scrollToItem(root);
    QTest::mouseClick(m.TreeView2->viewport(), Qt::LeftButton, {}, m.TreeView2->visualItemRect(root).center());
}

// Every PID node's text in output o.
QStringList outputPids(TwoOutputMux& m, int o) {
    QStringList out;
    plat::TTreeNode* output = m.TreeView3->Items.GetFirstNode()->Item(o);
    for (int i = 0; output && i < output->Count(); ++i)
        for (int d = 0; d < output->Item(i)->Count(); ++d) {
            plat::TTreeNode* n = output->Item(i)->Item(d);
            if (n->Text().contains(QStringLiteral("PID:")))
                out << n->Text().section(u':', 1);
            for (int s = 0; s < n->Count(); ++s)
                out << n->Item(s)->Text();
        }
    return out;
}

} // namespace twomuxtrip

Trip twoMux() {
    using namespace twomuxtrip;
    Trip t;
    t.kindName = "Two Separate Outputs Mux";
    for (int o = 0; o < 2; ++o)
        for (int p = 0; p < kPrograms; ++p)
            t.fields.push_back({"chosen", 1});
    for (int i = 0; i < 6; ++i)
        t.fields.push_back({"name", 16});
    for (int i = 0; i < 6; ++i)
        t.fields.push_back({"provider", 16});
    static const char* const streamNames[] = {"PCR", "video", "stream", "stream", "stream"};
    for (int o = 0; o < 2; ++o)
        for (int p = 0; p < kPrograms; ++p) {
            for (int k = 0; k < streamCount(p); ++k)
                t.fields.push_back({streamNames[k], 13});
            t.fields.push_back({"PMT", 13});
        }
    t.fields.push_back({"CH1 counts and input PIDs", 0});
    t.fields.push_back({"CH2-CH8", 0});
    // A program in neither output has nothing there.
    t.shape = [](Values v) {
        for (int o = 0; o < 2; ++o)
            for (int p = 0; p < kPrograms; ++p)
                if (!chosen(v, o, p)) {
                    v[std::size_t(kName + 3 * o + p)] = v[std::size_t(kProvider + 3 * o + p)] = 0;
                    for (int k = 0; k <= streamCount(p); ++k)
                        v[std::size_t(pidField(o, p, k))] = 0;
                }
        return v;
    };
    t.serve = [](FakeTcpDevice& dev, const Values& v) {
        testsupport::FakeTwoOutputMux fake(dev);
        fake.SetRegister(0x80, hexBytes("01 82"));
        fake.SetRegisterSeries(0x00, {programReply(threePrograms()), programReply({}), programReply({})});
        for (int r = 0x01; r <= 0x07; ++r)
            fake.SetRegisterSeries(r, {programReply({}), programReply({}), programReply({})});
        for (int r = 0x08; r <= 0x0F; ++r)
            fake.SetRegister(r, channelInfo({}));
        fake.SetRegister(0x10, selection(v));
        fake.SetRegister(0x18, inputTable(v));
        fake.SetRegister(0x20, outputTable(v));
        for (int c = 2; c <= 8; ++c) {
            fake.SetRegister(0x10 + c - 1, emptySelection(c));
            fake.SetRegister(0x18 + c - 1, emptyInputTable(c));
            fake.SetRegister(0x20 + c - 1, QByteArray(1144, char(0xFF)));
        }
        for (int o = 0; o < 2; ++o) {
            fake.SetRegisterSeries(0x30 + o, {records(v, o, kName), records(v, o, kProvider)});
            QByteArray numbers;
            for (int p = 0; p < kPrograms; ++p)
                if (chosen(v, o, p))
                    numbers += word16(quint64(0x65 + p));
            fake.SetRegister(0x70 + o, numbers + QByteArray(60 - numbers.size(), char(0xFF)));
        }
    };
    t.read = [](PageServices& frm) {
        TwoOutputMux& m = frm.parts.twoMux();
        QTest::mouseClick(m.BitBtn2, Qt::LeftButton);
        QTest::mouseClick(m.Button7, Qt::LeftButton);
        everyInput(m);
    };
    t.frames = 28;
    t.isSet = [](const QByteArray& r) { return r.startsWith(hexBytes("01 01")) && r.size() >= 8; };
    t.wire = [](const QList<QByteArray>& f) -> std::optional<Values> {
        if (f.size() != 28)
            return std::nullopt;
        QList<QByteArray> d;
        for (const QByteArray& frame : f)
            d << frame.mid(8);
        // 30/1, 30/2, 31/1, 31/2, then per input its selection and tables.
        if (d[4].size() != 40 || d[6].size() != 1144 || d[1].size() != 960 || d[3].size() != 960)
            return std::nullopt;
        Values v(std::size_t(kDerived + 2), 0);
        for (int o = 0; o < 2; ++o)
            for (int p = 0; p < kPrograms; ++p)
                v[std::size_t(kSel + 3 * o + p)] = (be(d[4], 1 + 4 * o, 4) >> p) & 1;
        for (int o = 0; o < 2; ++o) {
            int slot = 0;
            for (int p = 0; p < kPrograms; ++p) {
                if (!chosen(v, o, p))
                    continue;
                const QByteArray& provider = d[2 * o + 1];
                v[std::size_t(kName + 3 * o + p)] =
                    fieldOf(d[2 * o].mid(30 * slot, 30), uint8_t(provider[900 + slot]));
                v[std::size_t(kProvider + 3 * o + p)] =
                    fieldOf(provider.mid(30 * slot, 30), uint8_t(provider[930 + slot]));
                ++slot;
            }
        }
        int pair = 0;
        int pmt[2] = {0, 0};
        for (int p = 0; p < kPrograms; ++p) {
            if (!chosen(v, 0, p) && !chosen(v, 1, p))
                continue;
            for (int k = 0; k < streamCount(p); ++k, ++pair)
                for (int o = 0; o < 2; ++o)
                    if (chosen(v, o, p))
                        v[std::size_t(pidField(o, p, k))] = be(d[6], 4 * pair + 2 * o, 2);
            for (int o = 0; o < 2; ++o)
                if (chosen(v, o, p))
                    v[std::size_t(pidField(o, p, streamCount(p)))] = be(d[6], 1024 + 4 * pmt[o]++ + 2 * o, 2);
        }
        // What the device derives from the programs goes as it holds it.
        const bool same = d[4] == selection(v) && d[5] == inputTable(v) && d[6] == outputTable(v);
        v[std::size_t(kDerived)] = same ? 0 : 1;
        bool others = true;
        for (int c = 2; c <= 8; ++c)
            others = others && d[4 + 3 * (c - 1)] == emptySelection(c) && d[5 + 3 * (c - 1)] == emptyInputTable(c) &&
                     d[6 + 3 * (c - 1)] == QByteArray(1144, char(0xFF));
        v[std::size_t(kDerived + 1)] = others ? 0 : 1;
        return v;
    };
    // A field of a program in the output, whose PID no other stream of
    // the output shares (an edit renames those with it).
    t.canChange = [](int field, const Values& v) {
        if (field < kName || field >= kDerived)
            return false;
        if (field < kPids) {
            const int at = (field - kName) % 6;
            return chosen(v, at / 3, at % 3);
        }
        const int o = (field - kPids) / pidsPerOutput();
        int shared = 0, p = 0;
        for (int q = 0; q < kPrograms; ++q) {
            if (pidField(o, q, 0) <= field)
                p = q;
            if (chosen(v, o, q))
                for (int k = 0; k <= streamCount(q); ++k)
                    shared += v[std::size_t(pidField(o, q, k))] == v[std::size_t(field)] ? 1 : 0;
        }
        return chosen(v, o, p) && shared == 1;
    };
    t.change = [](PageServices& frm, int field, quint64 device) -> std::optional<quint64> {
        TwoOutputMux& m = frm.parts.twoMux();
        if (field < kName || field >= kDerived)
            return std::nullopt; // a selection brings its program's every value
        const auto typed = [device](const char* a, quint64 va, const char* b, quint64 vb) {
            return va != device ? std::pair{QString::fromLatin1(a), va} : std::pair{QString::fromLatin1(b), vb};
        };
        if (field < kPids) {
            const bool name = field < kProvider;
            const int at = field - (name ? kName : kProvider);
            plat::TTreeNode* node = detail(programNode(m, at / 3, at % 3),
                                           name ? frm.text.ProgramNameCaption : frm.text.ProviderCaption);
            if (!node)
                return std::nullopt;
            const auto [text, value] = typed("BEEF", 0xBEEF, "CAFE", 0xCAFE);
            editNode(m.TreeView3, node, text);
            everyInput(m);
            return value;
        }
        const int o = (field - kPids) / pidsPerOutput();
        int p = 0;
        while (p + 1 < kPrograms && pidField(o, p + 1, 0) <= field)
            ++p;
        const int k = field - pidField(o, p, 0);
        plat::TTreeNode* program = programNode(m, o, p);
        const QString old = QStringLiteral("%1").arg(device, 4, 16, QLatin1Char('0')).toUpper();
        // A PID the output's other streams share is renamed with them, as
        // the edit does: not one field alone.
        if (!program || outputPids(m, o).count(old) != 1)
            return std::nullopt;
        plat::TTreeNode* node = nullptr;
        const InputProgramPids& in = kInputs[p];
        if (k == streamCount(p))
            node = detail(program, QStringLiteral("PMT_PID:"));
        else if (k == 0)
            node = detail(program, QStringLiteral("PCR_PID:"));
        else if (k == 1)
            node = detail(program, frm.text.VideoPidCaption + ':');
        else if (k < 2 + in.audio)
            node = detail(program, frm.text.AudioPidCaption);
        else
            node = detail(program, QStringLiteral("ECM_PID"));
        if (node && k >= 2 && k < streamCount(p))
            node = node->Item(k < 2 + in.audio ? k - 2 : k - 2 - in.audio);
        if (!node)
            return std::nullopt;
        const auto [text, value] = typed("1ABC", 0x1ABC, "1ABD", 0x1ABD);
        editNode(m.TreeView3, node, text);
        // An edited PCR may draw the trees again, the first input selected.
        everyInput(m);
        return value;
    };
    return t;
}

// The round trips by kind: a kind of the table below without one fails.
const std::map<DeviceKind, Trip>& trips() {
    static const std::map<DeviceKind, Trip> all = {
        {DeviceKind::QpskModulator250, qpsk("QPSK Modulator(250-750M)", 250)},
        {DeviceKind::QpskModulator450, qpsk("QPSK Modulator(450-1000M)", 450)},
        {DeviceKind::QpskModulator950, qpsk("QPSK Modulator(950-2150M)", 950)},
        {DeviceKind::QpskModulator67, qpsk("QPSK Modulator(67-73M)", 67)},
        {DeviceKind::QpskModulator1700, qpsk("QPSK Modulator(950-1700M)", 950)},
        {DeviceKind::QamModulator, qam()},
        {DeviceKind::DvbtModulator, dvbt()},
        {DeviceKind::Qam4Modulator, qam4()},
        {DeviceKind::H264Encoder, h264()},
        {DeviceKind::Mpeg2Encoder4, mpeg2(false)},
        {DeviceKind::Mpeg2Encoder, mpeg2(true)},
        {DeviceKind::ScramblerMux, scramblerMux()},
        {DeviceKind::LowRateEncoderMux, lowRate()},
        {DeviceKind::TwoOutputMux, twoMux()},
    };
    return all;
}

// Pages of the kind table without a round trip here yet: each is listed
// until its round trip joins the table above.
const std::set<DeviceKind> kNotYetRoundTripped = {
};

// The kinds whose "Send Setting" writes what the page read ("Read Setting"
// or the page's own reads), from the kind table itself.
std::vector<DeviceKind> kindsThatSendWhatTheyRead() {
    std::vector<DeviceKind> out;
    for (int code = 1; code < 2000; ++code) {
        const DeviceKind kind = devkind::FromCode(QString::number(code));
        if (kind == DeviceKind::None || devkind::Code(kind) != QString::number(code))
            continue;
        // A page with Send Setting alone has read nothing to send back.
        const KindPage& page = PageOfKind(kind);
        if (page.send && page.tools != KindTools::SendOnly)
            out.push_back(kind);
    }
    return out;
}

class RoundTripFixture : public MainWindowFixture {
protected:
    FakeTcpDevice dev;
    std::mt19937_64 random{143};

    void SetUp() override {
        MainWindowFixture::SetUp();
        dev.setGreeting(kHeader);
        dev.start();
    }
    void openOn(const Trip& t) {
        writeTree({"F", QLatin1Char('\t') + QString::fromLatin1(t.kindName), "\t\tD"});
        set("system", "language", "0");
        openShown();
        frm->link.IdTCPClient.setReadTimeout(200);
        set("D", "IP Address", dev.address());
    }
    // The devices of a page: all zero, all ones, then random mixtures of
    // zero, all ones and a random value per field.
    std::vector<Values> devices(const Trip& t, int mixtures) {
        std::vector<Values> out(2);
        for (const Field& f : t.fields) {
            out[0].push_back(0);
            out[1].push_back(top(f));
        }
        for (int m = 0; m < mixtures; ++m) {
            Values v;
            for (const Field& f : t.fields) {
                const quint64 r = random() & top(f);
                const int kind = int(random() % 3);
                v.push_back(kind == 0 ? 0 : kind == 1 ? top(f) : r);
            }
            out.push_back(v);
        }
        if (t.shape)
            for (Values& v : out)
                v = t.shape(v);
        return out;
    }
    static quint64 top(const Field& f) { return f.bits >= 64 ? ~quint64(0) : (quint64(1) << f.bits) - 1; }
    // The device holds `device`: the tree click, then "Read Setting".
    void read(const Trip& t, const Values& device) {
        dev.rules().clear();
        if (t.serve)
            t.serve(dev, device);
        else
            for (const FakeRule& rule : t.answers(device))
                dev.addRule(rule);
        frm->tree.ShownDeviceName.clear();
        clickNode("D");
        if (t.read)
            t.read(*frm);
        else
            frm->frame.ReadButton->trigger();
    }
    std::optional<Values> send(const Trip& t, const Values& device) {
        dev.clearReceived();
        ScriptedDialogs dialogs;
        if (t.script)
            t.script(dialogs);
        // A click on a node whose page reads by its own buttons leaves the
        // tool button off: the menu's handler, as the menu item runs it.
        if (frm->frame.SendButton->isEnabled())
            frm->frame.SendButton->trigger();
        else
            frm->parts.devPages().N5Click();
        const auto setFrames = [&] {
            QList<QByteArray> out;
            for (const QByteArray& r : dev.requests())
                if (t.isSet(r))
                    out << r;
            return out;
        };
        plat::pumpUntil([&] { return setFrames().size() >= t.frames; }, 10000); // a hang guard only
        const std::optional<Values> out = t.over ? t.over(setFrames(), device) : t.wire(setFrames());
        if (!out) {
            QStringList frames;
            for (const QByteArray& f : dev.requests())
                frames << QString::fromLatin1(f.left(48).toHex(' ')) + (f.size() > 48 ? QStringLiteral(" … (%1 bytes)").arg(f.size()) : QString());
            ADD_FAILURE() << "boxes: " << dialogs.texts().join('|').toStdString()
                          << "; requests: " << frames.join(" | ").toStdString();
        }
        return out;
    }
    static QString describe(const Trip& t, const Values& v) {
        QStringList out;
        for (std::size_t i = 0; i < v.size(); ++i)
            out << QString::fromLatin1(t.fields[i].name) + "=" + QString::number(v[i], 16);
        return out.join(' ');
    }
    int rows = 0;

    // The round trips of the walked kinds that `ran` takes.
    void walk(const std::function<bool(DeviceKind)>& ran) {
        const std::vector<DeviceKind> kinds = kindsThatSendWhatTheyRead();
        ASSERT_FALSE(kinds.empty());
        for (const DeviceKind kind : kinds) {
            if (!ran(kind))
                continue;
            const auto it = trips().find(kind);
            if (it == trips().end()) {
                EXPECT_TRUE(kNotYetRoundTripped.count(kind)) << "no round trip for kind " << devkind::Code(kind).toStdString();
                continue;
            }
            EXPECT_FALSE(kNotYetRoundTripped.count(kind)) << devkind::Code(kind).toStdString();
            const Trip& t = it->second;
            SCOPED_TRACE(t.kindName);
            ASSERT_EQ(devkind::OfKindName(QString::fromLatin1(t.kindName)), kind);
            openOn(t);
            std::vector<Values> untouched = devices(t, 4);
            if (t.special)
                for (const Values& v : t.special(untouched[0]))
                    untouched.push_back(v);
            for (const Values& device : untouched) {
                SCOPED_TRACE(describe(t, device).toStdString());
                read(t, device);
                const std::optional<Values> sent = send(t, device);
                ASSERT_TRUE(sent.has_value());
                EXPECT_EQ(describe(t, *sent), describe(t, device));
                ++rows;
            }
            // One control changed per row, on a device of all ones and a random one.
            const std::vector<Values> changed = devices(t, 1);
            for (const Values& device : {changed[1], changed[2]}) {
                for (std::size_t field = 0; field < t.fields.size(); ++field) {
                    if (t.canChange && !t.canChange(int(field), device))
                        continue;
                    SCOPED_TRACE(std::string(t.fields[field].name) + " changed, " + describe(t, device).toStdString());
                    read(t, device);
                    const std::optional<quint64> typed = t.change(*frm, int(field), device[field]);
                    if (!typed)
                        continue;
                    ASSERT_NE(*typed, device[field]);
                    Values expected = device;
                    expected[field] = *typed;
                    if (t.knockOn)
                        t.knockOn(*frm, int(field), expected);
                    const std::optional<Values> sent = send(t, device);
                    ASSERT_TRUE(sent.has_value());
                    EXPECT_EQ(describe(t, *sent), describe(t, expected));
                    ++rows;
                }
            }
            frm.reset();
        }
        // Every kind of the table's list has its rows or is listed as not yet.
        for (const DeviceKind kind : kNotYetRoundTripped) {
            if (ran(kind)) {
                EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << devkind::Code(kind).toStdString();
            }
        }
        RecordProperty("rows", rows);
    }
};

// The kinds with the most rows, run apart from the others.
const std::set<DeviceKind> kLongTrips = {DeviceKind::LowRateEncoderMux, DeviceKind::TwoOutputMux};

} // namespace
} // namespace roundtrip

