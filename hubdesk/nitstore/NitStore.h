#pragma once
// NIT reset, import and export as files of transport-stream packets, and
// NIT sending to the devices.
#include "hubdesk/Subsystem.h"

#include <QString>
#include <QStringList>

class NitStore : public Subsystem {
public:
    using Subsystem::Subsystem;

    // ===== NIT key resets (NitResets.cpp) =====
    // The selected device's output NIT keys emptied: four sections of 40
    // slots for the QAM modulator 4 in 1, one section for the others.
    void ResetNitSettings();
    void ResetNitSettingsOneSection();
    // Its input NIT keys, one section; the input LCN list stays.
    void ResetInputNitSettings();
    // The n-th network descriptor of section 1 other than network_name, as
    // stored, without its bar; empty when there is none.
    QString GetNetUserDescriptor(int n);
    // 1 when program `position` (from 0) of channel `channel` (from 0) is
    // not ticked in the scrambling multiplexer's output tree, else 0; the
    // selection flags are collected from the tree first.
    int IsProgramNotSelectedScrambler(int channel, int position);

private:
    void WriteEmptyNit(const QStringList& networkKeys, const QStringList& listKeys, const QString& emptyList);
};
