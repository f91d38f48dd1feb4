#pragma once
// The start and end of the device-management program.
#include <QString>

namespace plat {
class SingleInstance;
}

// The lock that keeps one copy of the program running.
inline const QString InstanceLockName = QStringLiteral("Hubdesk_By_VQ");

// Takes the lock. When another copy holds it, shows the running-program
// message in the language of [Setting] Lag and returns false: the program
// then ends without a window.
bool startSingleInstance(plat::SingleInstance& lock);

// After the message loop: when a device window asked for a restart, starts
// the program's own executable again. Returns whether it did.
bool restartIfAsked();
