#pragma once
// NIT reset, import and export as files of transport-stream packets, and
// NIT sending to the devices.
#include "hubdesk/SectionScratch.h"
#include "hubdesk/Subsystem.h"
#include "platform/FileDialogs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace nitfile {
// Layout 1: one NIT section packed in 18 packets; layout 2: the packets the
// single-channel multiplexer's NIT builder makes, in 24.
inline constexpr int kLayout1Packets = 18;
inline constexpr int kLayout2Bytes = 24 * 188;
// The file's bytes; empty when the NIT needs more packets than the layout has.
QByteArray PackLayout1(const QByteArray& section);
QByteArray PackLayout2(const QByteArray& packets);
} // namespace nitfile

class NitStore : public Subsystem {
public:
    using Subsystem::Subsystem;

    // ===== NIT user descriptors and the scrambler's selection (NitResets.cpp) =====
    // The n-th network descriptor of section 1 other than network_name, as
    // stored, without its bar; empty when there is none.
    QString GetNetUserDescriptor(int n);
    // 1 when program `position` (from 0) of channel `channel` (from 0) is
    // not ticked in the scrambling multiplexer's output tree, else 0; the
    // selection flags are collected from the tree first.
    int IsProgramNotSelectedScrambler(int channel, int position);

    // ===== NIT files (NitFiles.cpp) =====
    // Writes the NIT as a file: layout 1 the two-output multiplexer's NIT of
    // the output (1 or 2), layout 2 the selected device's output NIT keys.
    // The file is replaced whole or not at all; false after a message when
    // the NIT cannot be built, does not fit the layout or the file cannot be
    // written, and false without one when a value read as a number is none.
    bool WriteNitBinFile(const QString& fileName, int layout, int output);
    // The file's NIT into frm.sections.NitRecord: section 0 (layout 1) or every
    // section joined (layout 2). 0 read; 1 the file is larger than 4512
    // bytes; 2 it cannot be read or holds no valid NIT. Each refusal shows
    // its message and leaves the record as it was.
    int ReadNitBinFile(const QString& fileName, int layout);
    // "Save Equipment Parameters" > "NIT Table" and "Read Equipment
    // Parameters" > "NIT Table" for the selected device.
    void ExportNitFile();
    void ImportNitFile();
    // frm.sections.NitRecord into the [system] keys of the output (emptied before):
    // net_id in decimal, the network names, and the cable and satellite
    // entries in order, their original network ids in decimal as the NIT
    // builder reads them; an item whose frequency or symbol rate cannot be
    // read is skipped, a modulation the list does not name leaves only the
    // entry's parameter item empty.
    void ImportNitRecordIntoSystemKeys(int output);
    // net_id and net_name whole; of a list, item n (n from 1).
    void SetSystemNitKey(const QString& key, int n, const QString& value);
    // frm.sections.NitRecord into section 1 of the selected single-channel
    // multiplexer's output NIT keys, and its output tree's NIT branch.
    void StoreNitRecordSingleMux();
    // The file dialog of the NIT files; it keeps the last name chosen.
    plat::TOpenDialog OpenDialog1;

};
