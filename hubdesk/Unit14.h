#pragma once
// Plain procedures of the device pages. They work on the one main window
// (FrmMain) and on the section of the device selected in its tree.
#include <QString>
#include <QStringList>

// ---- Time-table targets and equipment tree helpers (devpages/TreeHelpers.cpp)
void BuildTdtTargetList();
void RestoreTreeSelection();
bool IsNotTwoOutputMux(const QString& name);
bool IsNotScramblerMux(const QString& name);

// ---- Alarm poll (mainwin/AlarmList.cpp)
// Reads the alarm word of the connected two-output multiplexer and adds a
// row per alarm; a reply without the 01 06 00 00 header adds none.
void PollMuxAlarms(const QString& name);

// ---- Device key initialisers (devpages/DeviceKeys.cpp)
void InitDeviceKeys();
void InitQam4DeviceKeys();

// ---- Multiplexer program keys (mux/ScramblerReset.cpp)
void ResetScramblerSettings();
// The per-program keys of a scrambling multiplexer, both channels.
const QStringList& ScramblerProgramKeys();

// ---- Shared by the resetters: writes `value` under every key.
class TMyIniFile;
void WriteKeys(TMyIniFile& ini, const QString& section, const QStringList& keys, const QString& value);
