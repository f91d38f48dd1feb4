/*
 * Builds the settings entries a new device starts with and tests whether a name can serve as its
 * section's name. KindOfNode reduces a device kind to one of the three multiplexers or Other, and
 * Keys turns that into a list, the address and flag first, then the kind's own values. Nothing is
 * stored here: the caller gets the list, in which an empty section means the device's own.
 */
#include "hubdesk/mainwin/NewDeviceKeys.h"
#include "hubdesk/DeviceKind.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitKeys.h"
#include "hubdesk/twomux/TwoOutputMux.h"

namespace newdevice {

Kind KindOfNode(DeviceKind nodeKind) {
    switch (nodeKind) {
    case DeviceKind::TwoOutputMux:
        return Kind::TwoOutputMux;
    case DeviceKind::SingleMux:
        return Kind::SingleMux;
    case DeviceKind::ScramblerMux:
        return Kind::ScramblerMux;
    default:
        return Kind::Other;
    }
}

bool IsUsableName(const QString& name) {
    // Whole names are compared, without regard to case: "SYSTEM" is refused, "system2" passes.
    for (const char* own : {"system", "Mux_Descriptor"})
        if (name.compare(QLatin1String(own), Qt::CaseInsensitive) == 0)
            return false;
    for (QChar c : name)
        if (c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r'))
            return false;
    // An empty name passes this test, so a caller that needs one must check for it. The isEmpty
    // test also keeps front() and back() from being called on an empty string.
    return name.isEmpty() || (!name.front().isSpace() && !name.back().isSpace());
}

namespace {

const QString kBs = QStringLiteral("\\");

QString commas(int n) {
    return QString(n, QLatin1Char(','));
}

void put(QList<Value>& out, const QStringList& keys, const QString& value) {
    for (const QString& k : keys)
        out.append({QString(), k, value});
}

void put(QList<Value>& out, const QList<QPair<QString, QString>>& values) {
    for (const auto& [key, value] : values)
        out.append({QString(), key, value});
}

// The delivery lists without their private descriptor lists.
QStringList withoutPrivate(const QStringList& keys) {
    // Drops keys by their ending, so the order of the others stays as it was.
    QStringList out;
    for (const QString& k : keys)
        if (!k.endsWith(QLatin1String("_ts_private_des")))
            out << k;
    return out;
}

// The NIT values: one network section per "\" (sections output, inputs
// input sections), a slot per "," (40 a delivery list, 80 a descriptor list).
void putNit(QList<Value>& out, const QStringList& delivery, int inputs) {
    put(out, nitkeys::Network(), kBs.repeated(4));
    // The four output sections differ in shape from the input ones: here all 40 commas come first
    // and the four "\" follow, while the input lists repeat 40 commas and one "\" per input. Two
    // inputs give 80 commas in two groups, each closed by its "\".
    put(out, delivery, commas(40) + kBs.repeated(4));
    put(out, nitkeys::InputNetwork(), kBs.repeated(inputs));
    put(out, nitkeys::In(nitkeys::QamQpsk()), (commas(40) + kBs).repeated(inputs));
    put(out, nitkeys::DescriptorLists(), commas(80) + kBs.repeated(4));
}

} // namespace

QList<Value> Keys(Kind kind, const QString& ip) {
    QList<Value> out{{QString(), QStringLiteral("IP Address"), ip}, {QString(), QStringLiteral("flag"), QStringLiteral("1")}};
    switch (kind) {
    case Kind::TwoOutputMux:
        put(out, TwoOutputMux::NewDeviceValues());
        break;
    case Kind::SingleMux:
        put(out, {"port"}, QStringLiteral("5849"));
        put(out, MuxPrograms::NewDeviceValues(DeviceKind::SingleMux));
        putNit(out, nitkeys::QamQpsk() + nitkeys::Cofdm(), 8);
        // The one entry that names a section, so it goes to the shared [Mux_Descriptor] and not to
        // the device's own.
        out.append({QStringLiteral("Mux_Descriptor"), QStringLiteral("pdes"), QString()});
        break;
    case Kind::ScramblerMux:
        put(out, MuxPrograms::NewDeviceValues(DeviceKind::ScramblerMux));
        // This kind has two inputs where the single multiplexer has eight, and its delivery lists
        // carry no private descriptor or Cofdm keys.
        putNit(out, withoutPrivate(nitkeys::QamQpsk()), 2);
        break;
    case Kind::Other:
        break;
    }
    return out;
}

} // namespace newdevice
