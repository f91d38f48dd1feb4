// NIT files: the NIT of the selected device saved as a short run of
// transport-stream packets and read back into the device's keys.
#include "hubdesk/demod/Demod6Page.h"
#include "hubdesk/SectionScratch.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include <QMainWindow>
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/DeviceKind.h"
#include "hubdesk/SectionRecords.h"
#include "platform/Controls.h"
#include <cstdint>
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nit/NitRecordStore.h"
#include "hubdesk/nit/NitEditDialogs.h"
#include "hubdesk/nitstore/NitStore.h"
#include "hubdesk/singlemux/SectionAssembly.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/twomux/MuxValues.h"

#include "common/DeliveryDescriptors.h"
#include "common/HexText.h"
#include "common/SectionLimit.h"
#include "platform/Codepage.h"
#include "platform/IniFile.h"
#include "platform/WholeFile.h"

#include <QFile>

namespace {

constexpr int kPacket = singlemux::kPacketSize;

QByteArray nullPackets(int n) {
    return singlemux::NullPacket().repeated(n);
}

// "0010" → "16"; empty for a text that is not hexadecimal.
QString decimalOfHex(const QString& hex) {
    // At most four digits are accepted, the width of a 16-bit id.
    const auto v = hd::ParseHex(hex, 4);
    return v ? QString::number(*v) : QString();
}

// The file name rule: ".bin" added unless the name ends in a three-letter
// extension.
QString withExtension(const QString& name) {
    // Only the place of the dot counts: "nit.dat" stays as it is, while "nit.ts" becomes
    // "nit.ts.bin".
    if (name.size() >= 4 && name[name.size() - 4] == u'.')
        return name;
    return name + QStringLiteral(".bin");
}

} // namespace

namespace nitfile {

// Cuts one section into packets and fills the run up to kLayout1Packets. An empty result means
// that the section does not fit.
QByteArray PackLayout1(const QByteArray& section) {
    QByteArray out;
    int at = 0;
    // The test for k == 0 gives even an empty section one packet.
    for (int k = 0; at < section.size() || k == 0; ++k) {
        QByteArray packet;
        if (k == 0)
            packet = QByteArray::fromHex("4740101000");
        else
            packet = QByteArray::fromHex("470010") + char(0x10 + (k & 0x0F));
        // The first head is one byte longer than the others, so its packet carries one byte less.
        // The room is worked out from the actual head for that reason.
        const int take = std::min<int>(kPacket - int(packet.size()), int(section.size()) - at);
        packet += section.mid(at, take);
        at += take;
        // The rest of the last packet is filled with FF bytes, so each packet has the full size.
        packet += QByteArray(kPacket - packet.size(), char(0xFF));
        out += packet;
    }
    // The size is a whole number of packets here, so the division below is exact.
    if (out.size() > kLayout1Packets * kPacket)
        return {};
    return out + nullPackets(kLayout1Packets - int(out.size()) / kPacket);
}

QByteArray PackLayout2(const QByteArray& packets) {
    if (packets.size() > kLayout2Bytes)
        return {};
    QByteArray out = nullPackets(kLayout2Bytes / kPacket);
    // The packets overwrite the start of the run of null packets, so the length of the file does
    // not depend on the length of the NIT.
    out.replace(0, packets.size(), packets);
    return out;
}

} // namespace nitfile

// Builds the whole file in memory first and writes it as the last step, so a NIT that fails to
// build or to fit leaves an existing file untouched. Layout 1 takes the hex text of the two-output
// multiplexer, the other layout the packets of the single multiplexer; output matters to layout 1
// only.
bool NitStore::WriteNitBinFile(const QString& fileName, int layout, int output) {
    QByteArray bytes;
    if (layout == 1) {
        QString hex;
        try {
            frm.parts.twoMux().BuildNitHex(output, hex);
        } catch (const twomux::NotDecimalError&) {
            return false; // a key that is no number: the export ends, nothing written
        } catch (const twomux::ValueError& e) {
            frm.text.Say(e.english + QStringLiteral(" Nothing was saved."), e.chinese + QStringLiteral("未保存。"));
            return false;
        }
        bytes = nitfile::PackLayout1(QByteArray::fromHex(hex.toLatin1()));
    } else {
        SingleMux& single = frm.parts.singleMux();
        QByteArray block;
        if (!single.BuildNit(1, 1, 0, block)) {
            // This failure ends without a message, so the caller sees only the false.
            if (single.LastBuildFailure == SingleMux::BuildFailure::NotANumber)
                return false; // as above
            // A refused size above 0 means that the section was too long, which has its own
            // message; any other failure shows the builder's error text.
            if (single.LastRefusedSize > 0) {
                const hd::SectionMessage m = hd::SectionTooLongMessage(QStringLiteral("NIT"), single.LastRefusedSize);
                frm.text.Say(m.english + QStringLiteral(" Nothing was saved."), m.chinese + QStringLiteral("未保存。"));
            } else {
                frm.text.Say(QStringLiteral("The NIT could not be built (%1). Nothing was saved.").arg(single.LastBuildError),
                        QStringLiteral("NIT无法生成（%1），未保存。").arg(single.LastBuildError));
            }
            return false;
        }
        // Only the first LastLength bytes of the block are used. The length is shared state in
        // frm.sections, so it is read straight after the build.
        bytes = nitfile::PackLayout2(block.left(frm.sections.LastLength));
    }
    // The packers answer a NIT that is too large with an empty array; one that fits comes back
    // filled up with null packets.
    if (bytes.isEmpty()) {
        frm.text.Say(QStringLiteral("The NIT takes more packets than a NIT file holds. Nothing was saved: delete entries "
                               "or shorten the network name."),
                QStringLiteral("NIT超出NIT文件的容量，未保存：请删除条目或缩短网络名称。"));
        return false;
    }
    if (!plat::writeWholeFile(fileName, bytes)) {
        frm.text.Say(QStringLiteral("The file %1 could not be written.").arg(fileName),
                QStringLiteral("文件%1无法写入。").arg(fileName));
        return false;
    }
    return true;
}

// Gives 0 when the record was read, 1 for a file that is too large and 2 for one that cannot be
// opened or holds no valid NIT. The result itself goes to frm.sections.NitRecord; no settings key
// is written here.
int NitStore::ReadNitBinFile(const QString& fileName, int layout) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        frm.text.Say(QStringLiteral("The file %1 could not be read.").arg(fileName),
                QStringLiteral("文件%1无法读取。").arg(fileName));
        return 2;
    }
    // The size is checked before readAll, so a large file is not loaded. Both layouts share this
    // limit.
    if (file.size() > nitfile::kLayout2Bytes) {
        frm.text.Say(QStringLiteral("File oversize!"), QStringLiteral("文件太大！"));
        return 1;
    }
    const QByteArray capture = file.readAll();
    if (!frm.parts.singleMux().ReadCapturedNit(capture, int(capture.size()), layout == 2, frm.sections.NitRecord)) {
        frm.text.Say(QStringLiteral("The file holds no valid NIT (no NIT section, or a section with a bad CRC). Nothing was "
                               "read."),
                QStringLiteral("文件中没有有效的NIT（缺少NIT段或段的CRC错误），未读取。"));
        return 2;
    }
    return 0;
}

// The kind of device decides the layout, and ImportNitFile must choose the same one for a kind or
// the file could not be read back. Other kinds return before the dialog opens.
void NitStore::ExportNitFile() {
    int layout = 0, output = 1;
    switch (frm.tree.DeviceTypeCode) {
    case DeviceKind::TwoOutputMux:
        layout = 1;
        // Only this device has two outputs to choose from; the others keep output 1.
        output = frm.parts.twoMux().td1->Checked() ? 1 : 2;
        break;
    case DeviceKind::QpskDemodulator6:
        layout = 1;
        break;
    case DeviceKind::SingleMux:
    case DeviceKind::ScramblerMux:
    case DeviceKind::LowRateEncoderMux:
        layout = 2;
        break;
    default:
        return;
    }
    OpenDialog1.Kind = plat::FileDialogKind::Save;
    OpenDialog1.Filter = QStringLiteral("*.bin|*.bin|");
    if (!OpenDialog1.Execute(&frm.window))
        return;
    // The build works from stored keys, so what the three edits show is stored first. This comes
    // after the dialog, so cancelling it changes no key.
    if (frm.tree.DeviceTypeCode == DeviceKind::TwoOutputMux) {
        const TwoOutputMux& mux = frm.parts.twoMux();
        TMyIniFile ini(frm.store.SettingsPath);
        // The batch ends with this block, before the NIT is built.
        const plat::IniBatch batch(frm.store.SettingsPath);
        ini.WriteString(nitedit::SystemSection, QStringLiteral("pgver"), mux.pgver->Text());
        ini.WriteString(nitedit::SystemSection, QStringLiteral("net_id"), mux.net_id->Text());
        ini.WriteString(nitedit::SystemSection, QStringLiteral("net_name"), mux.net_name->Text());
    }
    WriteNitBinFile(withExtension(OpenDialog1.FileName), layout, output);
}

void NitStore::ImportNitFile() {
    // The import runs only while a certain tab of the device's page is active; otherwise, and for
    // kinds without a case below, it returns without a message.
    const DeviceKind kind = frm.tree.DeviceTypeCode;
    TwoOutputMux& mux = frm.parts.twoMux();
    DemodPages& demod = frm.parts.demod();
    bool active = false;
    switch (kind) {
    case DeviceKind::QpskDemodulator6:
        active = demod.PageControl4->ActivePageIndex() == 3;
        break;
    case DeviceKind::TwoOutputMux:
        active = mux.PageControl2->ActivePageIndex() == 3;
        break;
    case DeviceKind::ScramblerMux:
        active = frm.parts.mux().PageControl7->ActivePageIndex() == 2;
        break;
    case DeviceKind::SingleMux:
        active = frm.parts.singleMux().PageControl6->ActivePageIndex() == 1;
        break;
    default:
        break;
    }
    if (!active)
        return;
    const int layout = kind == DeviceKind::QpskDemodulator6 || kind == DeviceKind::TwoOutputMux ? 1 : 2;
    OpenDialog1.Kind = plat::FileDialogKind::Open;
    OpenDialog1.Filter = QStringLiteral("*.bin|*.bin|");
    if (!OpenDialog1.Execute(&frm.window))
        return;
    // ReadNitBinFile has already told the user what was wrong, and up to here the device's keys
    // are unchanged.
    if (ReadNitBinFile(OpenDialog1.FileName, layout) != 0)
        return;

    if (kind == DeviceKind::QpskDemodulator6 || kind == DeviceKind::TwoOutputMux) {
        // The second output is meant only when the device has two and td1 is not checked.
        const int output = kind == DeviceKind::TwoOutputMux && !mux.td1->Checked() ? 2 : 1;
        {
            TMyIniFile ini(frm.store.SettingsPath);
            // The emptying and the import share one batch, which ends with the block, before the
            // lists are read again below.
            const plat::IniBatch batch(frm.store.SettingsPath);
            // The import replaces items one at a time, so old lists must be emptied first: with
            // five old entries and two new ones, entries 3 to 5 would otherwise remain.
            for (const QString& key : QStringList{"net_id", "net_name"} +
                                          nitedit::EntryKeys(QStringLiteral("qam"), output) +
                                          nitedit::EntryKeys(QStringLiteral("qpsk"), output))
                ini.WriteString(nitedit::SystemSection, key, QString());
            ImportNitRecordIntoSystemKeys(output);
        }
        TMyIniFile ini(frm.store.SettingsPath);
        if (kind == DeviceKind::QpskDemodulator6) {
            // Only the lists: the network edits keep what they show.
            nitedit::RefillNitLists(ini, demod.NitTarget(1));
        } else {
            nitedit::RefillNitLists(ini, mux.NitTarget());
            mux.net_id->SetText(ini.ReadString(nitedit::SystemSection, QStringLiteral("net_id"), QString()));
            mux.net_name->SetText(ini.ReadString(nitedit::SystemSection, QStringLiteral("net_name"), QString()));
            // The import does not write pgver, so this shows the number stored before.
            mux.pgver->SetText(ini.ReadString(nitedit::SystemSection, QStringLiteral("pgver"), QString()));
        }
        return;
    }
    // The device's own keys are emptied only for a record the store takes.
    const nitrecord::StoreKind store =
        kind == DeviceKind::SingleMux ? nitrecord::StoreKind::SingleMuxOutput : nitrecord::StoreKind::Output;
    // Nothing has been emptied yet when the plan is made, so a refused record leaves the device's
    // NIT as it was.
    if (!nitrecord::PlanNitStore(frm.sections.NitRecord, store)) {
        frm.text.Say(QStringLiteral("The NIT of the file holds a descriptor that cannot be stored. Nothing was read."),
                QStringLiteral("文件中的NIT含有无法保存的描述符，未读取。"));
        return;
    }
    if (kind == DeviceKind::ScramblerMux) {
        // The order matters: the old NIT is emptied, the record is stored, and the tree is built
        // last so that it shows the new state.
        frm.parts.nit().ClearOutputNit();
        frm.parts.nit().StoreNitRecord();
        frm.parts.nit().BuildNitTreeScrambler();
    } else {
        frm.parts.nit().ClearOutputNitSingleMux();
        StoreNitRecordSingleMux();
    }
}

// Puts value at item n of a key's comma-ended list and keeps the other items. Item n - 1 must
// already be there; the import meets this by counting up from 1 within each list.
void NitStore::SetSystemNitKey(const QString& key, int n, const QString& value) {
    TMyIniFile ini(frm.store.SettingsPath);
    // These two keys hold one plain text, not a list, so a comma inside a network name must not be
    // taken as a separator.
    if (key == QLatin1String("net_id") || key == QLatin1String("net_name")) {
        ini.WriteString(nitedit::SystemSection, key, value);
        return;
    }
    const QString old = ini.ReadString(nitedit::SystemSection, key, QString());
    QString text;
    if (n <= 1) {
        const qsizetype comma = old.indexOf(u',');
        // An empty list becomes "5,", and "3,4," becomes "5,4," because the rest is kept from its
        // first comma on.
        text = comma < 0 ? value + old + u',' : value + old.mid(comma);
    } else {
        // The commas tell whether item n exists. Setting item 2 to 5 turns "3,4," into "3,5,",
        // where the old comma is kept, and "3," into "3,5,", where a new one is added.
        const int nth = int(old.count(u','));
        text = old.left(SettingsStore::FindNthSeparator(old, QStringLiteral(","), n - 1)) + value +
               (nth >= n ? old.mid(SettingsStore::FindNthSeparator(old, QStringLiteral(","), n) - 1)
                         : QStringLiteral(","));
    }
    ini.WriteString(nitedit::SystemSection, key, text);
}

// Turns the record into the keys behind the NIT lists. The entry lists are written from item 1, so
// the caller has to empty them first.
void NitStore::ImportNitRecordIntoSystemKeys(int output) {
    const NIT& record = frm.sections.NitRecord;
    const plat::IniBatch batch(frm.store.SettingsPath);
    // The record holds the id as hex text and the key takes decimal, so "0010" is stored as "16".
    // A text that is not hex is stored as empty.
    SetSystemNitKey(QStringLiteral("net_id"), 1, decimalOfHex(record.network_id));

    // Network names run together, in the code page the builder writes.
    QByteArray name;
    for (int i = 0; i < 40; ++i) {
        const QString& d = record.descriptors[size_t(i)];
        if (SettingsStore::GetField(d, u',', 1) != QLatin1String("64"))
            continue;
        const int length = SettingsStore::GetField(d, u',', 2).toInt();
        // Each byte is followed by a dot, so the split would end in an empty part, which is
        // skipped.
        const QStringList bytes = SettingsStore::GetField(d, u',', 3).split(u'.', Qt::SkipEmptyParts);
        // Both limits are needed, since the stated length and the number of bytes in the text may
        // differ; the smaller one wins.
        for (int b = 0; b < length && b < bytes.size(); ++b)
            name += char(bytes[b].toInt(nullptr, 16));
    }
    // The bytes of all names are decoded together, so a two-byte character split between two
    // descriptors still comes out whole.
    SetSystemNitKey(QStringLiteral("net_name"), 1, plat::fromCp936(name));

    const bool chinese = frm.text.Chinese();
    // Cable and satellite entries go to separate keys, so each kind has its own numbering.
    int cables = 0, satellites = 0;
    for (const QString& ts : record.transport_streams) {
        if (ts.isEmpty())
            continue;
        const QString tsId = SettingsStore::GetField(ts, u',', 1);
        // The lists hold decimal ids, as the entry dialog stores them.
        const QString onId = decimalOfHex(SettingsStore::GetField(ts, u',', 2));
        // The stream id is already decimal in the record and is only checked, while the network id
        // was converted from hex. A stream with either one unusable is left out completely.
        if (!hd::ParseDecimal(tsId, 0xFFFF) || onId.isEmpty())
            continue;
        // The first two fields are the ids, so the items start at field 3, and only those ended by
        // a comma are read.
        for (int k = 3; k <= int(ts.count(u',')); ++k) {
            const std::optional<nitrecord::StreamItem> item = nitrecord::ParseStreamItem(SettingsStore::GetField(ts, u',', k));
            // An item that is too short or holds no number is skipped.
            if (!item || (item->tag != 68 && item->tag != 67) || item->bytes.size() < hd::DeliveryPayloadLength)
                continue;
            // The length check above has to come before this, as the decoders get a bare pointer
            // without a size. The pointer stays valid only as long as item does.
            const auto* p = reinterpret_cast<const uint8_t*>(item->bytes.constData());
            QStringList values; // ts_id, net_id, rf, symbol_rate, parameter
            if (item->tag == 68) {
                const hd::CableDeliveryFields f = hd::DecodeCableDeliveryFields(p);
                // The list starts with the mode of value 1, so value 3 gives index 2. Value 0
                // gives -1, which value() answers with an empty text, where operator[] would not
                // be allowed.
                const int mode = (f.modulation & 0x0F) - 1;
                const auto rf = nitrecord::PointedDigits(f.frequency, 4);
                const auto rate = nitrecord::PointedDigits(f.symbolRate, 3);
                if (!rf || !rate)
                    continue;
                // A modulation the list does not name leaves only that item
                // empty, so that the items of the five keys stay paired.
                values = {tsId, onId, *rf, *rate, nitedit::CableModes().value(mode)};
            } else {
                const hd::SatelliteDeliveryFields f = hd::DecodeSatelliteDeliveryFields(p);
                const auto rf = nitrecord::PointedDigits(f.frequency, 3);
                const auto rate = nitrecord::PointedDigits(f.symbolRate, 3);
                if (!rf || !rate)
                    continue;
                // The mask keeps two bits, so the index lies in 0 to 3. The text depends on the
                // language in use at the time of the import.
                values = {tsId, onId, *rf, *rate, nitedit::SatelliteModes(chinese)[f.polarization & 3]};
            }
            const bool cable = item->tag == 68;
            // The number is raised only after the values were found usable. Counting a skipped
            // item would leave a gap that SetSystemNitKey cannot fill.
            const int n = cable ? ++cables : ++satellites;
            // The five keys must come in the order of values: stream id, network id, frequency,
            // symbol rate, mode.
            const QStringList keys = nitedit::EntryKeys(cable ? QStringLiteral("qam") : QStringLiteral("qpsk"), output);
            for (int i = 0; i < 5; ++i)
                SetSystemNitKey(keys[i], n, values[i]);
        }
    }
}

// Stores the record and then rebuilds the tree from it. Emptying the old NIT is left to the
// caller, as ImportNitFile does just before.
void NitStore::StoreNitRecordSingleMux() {
    frm.parts.nit().StoreSingleMuxNitRecord();
    frm.parts.singleMux().RebuildOutputNitTreeSingleMux();
}
