/*
 * Converts between the texts a settings page holds and the numbers in the device's frame.
 * ParametersFrame neither clamps nor scales, so its caller passes the frequency through
 * FitRfFrequency and the gain through GainTenths before joining the nine fields. ListItem works
 * the other way, from a device value to a list index. No state is kept between calls.
 */
#include "hubdesk/devpages/DvbtValues.h"

#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/DeviceFrames.h"
#include "hubdesk/devpages/Qam4Values.h"

#include <algorithm>

namespace dvbt {

namespace {

constexpr uint8_t kClass = 0x0D;
constexpr int kFields = 9;
// Items 6 and 7 are 32 bits wide, the others one byte.
constexpr bool wide(int command) { return command == 6 || command == 7; }
// Indexed by command number, which is also the field's place in the text and what wide() tests, so
// the three must change together.
const char* const kFieldNames[kFields] = {"constellation", "alpha",     "code rate",        "guard interval",
                                          "carrier mode",  "bandwidth", "centre frequency", "RF Out frequency",
                                          "Out gain"};

} // namespace

QByteArray ParametersFrame(const QString& text) {
    const QStringList f = frames::EndedItems(text, QLatin1Char(';'));
    if (f.size() != kFields)
        throw frames::BadValue(QStringLiteral("parameters"), text);
    // The body size does not depend on the values: 1 + 7 * 5 + 2 * 8 = 52 bytes.
    QByteArray body(1, char(kClass));
    for (int command = 0; command < kFields; ++command) {
        const QString name = QString::fromLatin1(kFieldNames[command]);
        body.append(char(0x00));
        body.append(char(command));
        if (wide(command)) {
            frames::AppendBe16(body, 4);
            frames::AppendBe32(body, frames::Dec32(f[command], name));
        } else {
            frames::AppendBe16(body, 1);
            body.append(char(frames::Dec8(f[command], name)));
        }
    }
    return frames::ChecksummedDeviceFrame(0x01, 0x0038, body);
}

QString FitRfFrequency(const QString& khz) {
    const std::optional<qint64> thousandths = ScaledDecimal(khz, 3);
    if (!thousandths)
        throw frames::BadValue(QStringLiteral("RF Out frequency"), khz);
    qint64 v = *thousandths / 1000;
    // Both limits are multiples of 250, so flooring after the clamp cannot leave the range:
    // "474100.9" gives 474100, then 474000.
    v = std::clamp<qint64>(v, 48000, 862000);
    return QString::number(v - v % 250);
}

QString GainTenths(const QString& gain) {
    const std::optional<qint64> tenths = ScaledDecimal(gain, 1);
    if (!tenths)
        throw frames::BadValue(QStringLiteral("Out gain"), gain);
    return QString::number(*tenths);
}

int ListItem(const QString& value, int divisor, int count) {
    bool ok = false;
    const int v = value.toInt(&ok);
    if (!ok || v < 0)
        return -1;
    // Rounds down: with divisor 5, both 35 and 37 tenths give item 7, "3.5" in the gain list.
    const int item = v / divisor;
    return item < count ? item : -1;
}

QStringList GainItems() { return qam4::GainItems(20); }

} // namespace dvbt
