#pragma once
// NIT reset, import and export as files of transport-stream packets, and
// NIT sending to the devices.
#include "hubdesk/Subsystem.h"

class NitStore : public Subsystem {
public:
    using Subsystem::Subsystem;
};
