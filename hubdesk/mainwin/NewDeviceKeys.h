#pragma once
// What a device's section of Setting.vqs holds when the device is added to
// the equipment tree: "IP Address", "flag" and, for the three multiplexing
// kinds, every list key of the kind in its empty shape, so the device pages
// find each key with its full delimiter structure.
#include "hubdesk/DeviceKind.h"

#include <QList>
#include <QString>

namespace newdevice {

enum class Kind { Other, TwoOutputMux, SingleMux, ScramblerMux };

// What the kind a kind node names adds (Other for every other kind).
Kind KindOfNode(DeviceKind nodeKind);

struct Value {
    QString section; // empty: the device's own section
    QString key;
    QString value;
};

// A device name is its section's name: never one of the program's own
// sections ([system], [Mux_Descriptor], in any case), no "[", "]", tab or
// line break, no blank at either end.
bool IsUsableName(const QString& name);

// The keys of a new device of that kind with the given address.
QList<Value> Keys(Kind kind, const QString& ip);

} // namespace newdevice
