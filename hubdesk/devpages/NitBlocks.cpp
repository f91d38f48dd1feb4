// The output NIT sent to a multiplexer in 1024-byte blocks, and a NIT read
// back section by section into one section, parsed and stored.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/devpages/EncoderMuxPage.h"
#include "hubdesk/SectionScratch.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "platform/SocketError.h"
#include "hubdesk/SectionRecords.h"
#include <functional>
#include <cstdint>
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/nit/NitSections.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/singlemux/SectionAssembly.h"
#include "hubdesk/singlemux/SingleMux.h"

#include <vector>

namespace {

constexpr int kNitPid = 0x0010;
constexpr int kNitTableId = 0x40;
constexpr int kSectionNumbers = 256;

} // namespace

bool MuxLinkPage::SendNitBlocks() {
    SingleMux& single = frm.parts.singleMux();
    // The scrambler's send goes on after a NIT left out.
    const QString step = QStringLiteral("NIT");
    const std::optional<QByteArray> built = BuildNitPackets(0, 1, 0, step);
    if (!built)
        return false;
    const QByteArray& packets = *built;
    const int count = frm.sections.LastLength;

    // Every block is made before the first goes out, so a section that
    // does not fit sends nothing at all.
    std::vector<QByteArray> blocks;
    for (int i = 0; i < kSectionNumbers; ++i) {
        QByteArray filtered;
        const int kept = single.FilterTsSection(packets, count, kNitPid, kNitTableId, i, 0, filtered);
        const int declared = singlemux::DeclaredSectionLength(filtered, kept);
        QByteArray section;
        single.AssembleSection(filtered, kept, section);
        std::optional<QByteArray> block;
        if (declared <= nitsections::kBlockBytes)
            block = nitsections::NitBlock(section, RenumbersNitSections());
        if (!block) {
            SayNitTooLong(declared, step);
            return false;
        }
        blocks.push_back(*block);
        if (uint8_t(block->at(7)) <= uint8_t(block->at(6)))
            break;
    }

    // A block the device does not acknowledge does not keep the next back.
    bool done = true;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (SendNitBlock(int(i), blocks[i]) != 0)
            done = false;
    return done;
}

bool MuxLinkPage::ReadWholeNit(const std::function<void(int, QByteArray&)>& readSection, int inputSection) {
    nitsections::NitMerge merge(NitSectionBuffer);
    for (int i = 0;; ++i) {
        QByteArray section;
        readSection(i, section);
        if (!merge.Add(section))
            break;
    }
    frm.sections.NitRecord = NIT();
    if (!merge.IsNit())
        return true; // the device holds no NIT there
    if (!merge.Finish() || !frm.parts.singleMux().ParseNitSection(NitSectionBuffer.data(), frm.sections.NitRecord)) {
        frm.sections.NitRecord = NIT();
        return false;
    }
    NitEditors& editors = frm.parts.nit();
    return inputSection == 0 ? editors.StoreNitRecord() : editors.StoreInputNitRecord(inputSection);
}

namespace {

// A NIT that came but cannot be taken is a reply gone wrong: the read fails
// as it does when the device stops answering.
void NitReadOrThrow(bool taken) {
    if (!taken)
        throw plat::SocketError(plat::SocketError::Kind::Other, "NIT read from the device cannot be decoded");
}

} // namespace

void ScramblerMuxPage::ReadScramblerChannelNit(int channel) {
    NitReadOrThrow(
        ReadWholeNit([&](int i, QByteArray& section) { ReadScramblerChannelNit(channel, i, section); }, channel + 1));
}

void ScramblerMuxPage::ReadScramblerOutputNit() {
    NitReadOrThrow(ReadWholeNit([&](int i, QByteArray& section) { ReadScramblerOutputNit(i, section); }, 0));
}

void EncoderMuxPage::ReadEncoderMuxNit() {
    const int rows = frm.alarms.ListView1->Items.Count();
    const bool taken = ReadWholeNit([&](int i, QByteArray& section) { ReadEncoderMuxNit(i, section); }, 0);
    if (!taken)
        ReportReadFailure(frm.link.DeviceSection(), rows); // the row of a reply that never came whole
    NitReadOrThrow(taken);
}

int ScramblerMuxPage::SendNitBlock(int block, const QByteArray& data1024) {
    return SendScramblerNitBlock(block, data1024);
}

int EncoderMuxPage::SendNitBlock(int block, const QByteArray& data1024) {
    return SendEncoderMuxNitBlock(block, data1024);
}
