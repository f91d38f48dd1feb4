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
// Nodes of the QAM modulator 4 in 1 page's NIT tree: 1 output, 0 input.
void ClearQam4NitTree(int flag);

// ---- Demodulator pages (demod/DemodPages.cpp)
// Empty program keys of a six- or seven-channel demodulator.
void ResetDemodProgramKeys(const QString& name, int channels);

// ---- Scrambling and encoder multiplexer trees (mux/MuxTrees.cpp)
void BuildInputTreeScrambler(int channel);
void BuildPmtCatTreeScrambler();
void ClearEncoderMuxTrees();
void SetChannelNodeImages(int channel);

// ---- NIT trees and table keys (nit/NitTrees.cpp)
void BuildInputNitTreeScrambler(int channels);
// Empty single-channel multiplexer program, NIT and SDT keys of that device.
void ResetDeviceTables(const QString& name);

// ---- Scrambler console and single multiplexer trees (scrconsole/ConsolePages.cpp)
void ShowAcTable();
void ClearMuxTreeNodes();

// ---- Multiplexer program keys (mux/ScramblerReset.cpp)
void ResetScramblerSettings();
// The per-program keys of a scrambling multiplexer, both channels.
const QStringList& ScramblerProgramKeys();

// ---- Shared by the resetters: writes `value` under every key.
class TMyIniFile;
void WriteKeys(TMyIniFile& ini, const QString& section, const QStringList& keys, const QString& value);
