#pragma once
// The NIT, SDT and service-list trees of the device pages and the NIT kept
// as keys of a device's section (the key groups are in NitKeys.h).
#include "hubdesk/Subsystem.h"

#include <QString>

class NitEditors : public Subsystem {
public:
    using Subsystem::Subsystem;

    // The scrambling multiplexer page's input NIT tree, both channels.
    void BuildInputNitTreeScrambler(int channels);
    // Empty single-channel multiplexer program, NIT and SDT keys of that device.
    void ResetDeviceTables(const QString& name);
};
