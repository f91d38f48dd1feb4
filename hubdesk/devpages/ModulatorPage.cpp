// What the two NIT-carrying modulator pages share on the link: section
// fetches, the program read, the NIT reads and the NIT download.
#include "hubdesk/devpages/ModulatorPage.h"
#include "hubdesk/SectionScratch.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/SectionRecords.h"
#include "platform/Controls.h"
#include <functional>
#include <cstdint>
#include "hubdesk/nit/NitSections.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/singlemux/SingleMux.h"

#include <algorithm>

namespace {

// Carries out the exchanges behind a modulator page: reading an input's programs, reading NITs
// into the settings, and downloading a NIT. Reads go through the page's virtual routines, which
// give raw sections or chunks; these are placed in the window's shared section buffer, parsed into
// shared records, and then shown or stored. That buffer, its records and LastLength are
// overwritten by each step, so a section must be parsed before the next one is put there. Visible
// lists and stored keys change after the fetching has succeeded, while a download carries on past
// unanswered frames and notes them.
constexpr int kFetchAttempts = 10;

// The section from its table_id byte in the window's section buffer, 0xFF
// behind it.
void putSection(const PageServices& frm, const QByteArray& section) {
    // The fill clears what a longer earlier section left behind; a section larger than the buffer
    // is cut to its size.
    frm.sections.SectionBuffer.fill(0xFF);
    std::copy_n(section.constData(), std::min<qsizetype>(section.size(), qsizetype(frm.sections.SectionBuffer.size())),
                reinterpret_cast<char*>(frm.sections.SectionBuffer.data()));
}

void addPidRow(plat::TListView* list, const QString& caption, const QString& pid) {
    plat::TListItem* item = list->Items.Add();
    item->SetCaption(caption);
    item->SubItems.Add(QStringLiteral("0x") + pid);
}

} // namespace

// Link is kept as a reference, not a copy, so the row passed in must outlive the page.
ModulatorPage::ModulatorPage(const PageServices& f, const modtables::ModulatorLink& link) : DevicePage(f), Link(link) {}

void ModulatorPage::AddProgramColumns(const ProgramView& view) {
    // The columns are created without captions; binding them to the language keys below supplies
    // the text. The bindings go by column index, so the order of these calls matters.
    view.programs->Columns.Add(QString(), 110);
    view.programs->Columns.Add(QString(), 160);
    view.pids->Columns.Add(QString(), 110);
    view.pids->Columns.Add(QString(), 90);
    frm.text.Lang.add({{QStringLiteral("ModProgramNo"), QStringLiteral("Program No"), QStringLiteral("节目号")},
                  {QStringLiteral("ModProgramName"), QStringLiteral("Program Name"), QStringLiteral("节目名称")},
                  {QStringLiteral("ModPidType"), QStringLiteral("PID Type"), QStringLiteral("PID类型")},
                  {QStringLiteral("ModPid"), QStringLiteral("PID"), QStringLiteral("PID")}});
    frm.text.Lang.bindColumn(view.programs, 0, QStringLiteral("ModProgramNo"));
    frm.text.Lang.bindColumn(view.programs, 1, QStringLiteral("ModProgramName"));
    frm.text.Lang.bindColumn(view.pids, 0, QStringLiteral("ModPidType"));
    frm.text.Lang.bindColumn(view.pids, 1, QStringLiteral("ModPid"));
}

// ---- Frames on the link

std::optional<QByteArray> ModulatorPage::ReadReplyFrame(int buffer) {
    // Plain reads: a reply that does not come raises on the link's read
    // time-out, without an alarm row.
    frm.link.IdTCPClient.read(4); // reply header, not examined
    // The first four bytes of the frame give the length of the rest. All of it is read before the
    // size is judged, since bytes left on the link would be taken for the start of the next reply.
    QByteArray frame = frm.link.IdTCPClient.read(4);
    const int length = modtables::FrameLength(frame);
    const QByteArray rest = frm.link.IdTCPClient.read(std::size_t(length));
    // Longer than the buffer it is read into: taken off the link, not used.
    if (4 + length > buffer)
        return std::nullopt;
    return frame + rest;
}

int ModulatorPage::RequestTable(uint8_t address, const modtables::TableRequest& request) {
    return SendAcknowledged(modtables::TableRequestFrame(Link, address, request));
}

int ModulatorPage::ReadTableData(uint8_t address, QByteArray& block) {
    // Cleared before the exchange, so that a reply which yields no section, or a read that raises,
    // does not leave the previous section's length behind.
    frm.sections.LastLength = 0;
    frm.link.IdTCPClient.write(modtables::GetFrame(Link.deviceClass, address, Link.dataCommand));
    const std::optional<QByteArray> frame = ReadReplyFrame(modtables::kDataReplyBuffer);
    if (!frame)
        return 0;
    // The section is still used when its own CRC checks.
    if (!modtables::FrameCrcChecks(*frame))
        SayCrcError(*frame);
    const std::optional<QByteArray> section = modtables::SectionOfDataFrame(*frame);
    if (!section)
        return 0;
    // Written only once a section has been found, so the caller's block is untouched when 0 is
    // returned.
    block = *section;
    return frm.sections.LastLength = int32_t(section->size());
}

std::optional<QByteArray> ModulatorPage::FetchSection(uint8_t address, const modtables::TableRequest& request) {
    for (int attempt = 0; attempt < kFetchAttempts; ++attempt) {
        // The request is repeated for every attempt, not just the data read. A refusal ends the
        // fetch at once, while a bad reply uses up one of the ten attempts.
        if (PageRequestTable(address, request) != 0) {
            ShowPlain(QStringLiteral("Error"));
            return std::nullopt;
        }
        QByteArray block;
        if (PageReadTableData(address, block) > 0)
            return block;
    }
    ShowPlain(QStringLiteral("CRC Error"));
    return std::nullopt;
}

// ---- Programs

bool ModulatorPage::ReadPrograms(uint8_t address, const ProgramView& view, modtables::ProgramListTexts& texts) {
    SingleMux& single = frm.parts.singleMux();
    const auto step = [&] { view.bar->SetPosition(view.bar->Position() + 1); };
    const std::optional<QByteArray> pat = FetchSection(address, modtables::PatRequest());
    if (!pat)
        return false;
    putSection(frm, *pat);
    single.ParsePatSection(frm.sections.PatTable);
    // The entry count is LastLength as it stands after ParsePatSection, so no other fetch may come
    // between the two. Clamping keeps the loop inside the table.
    const int entries = std::clamp<int>(frm.sections.LastLength, 0, int(frm.sections.PatTable.size()));
    view.bar->SetPosition(0);
    // The bar takes one step for the PAT, one per program and one after the PMTs. Five entries,
    // one of them numbered 0, give 1 + 4 + 1 = 6, which equals entries + 1.
    view.bar->SetMax(entries + 1);
    step();

    // Results are collected in a local object, so each early return below leaves the caller's
    // texts and the lists as they were.
    modtables::ProgramListTexts read;
    for (int i = 0; i < entries; ++i) {
        const PAT& entry = frm.sections.PatTable[std::size_t(i)];
        // In a PAT, program number 0 points to the network PID and not to a program, so there is
        // no PMT to fetch for it.
        if (entry.program_number == QLatin1String("0"))
            continue;
        step();
        read.programNumbers << entry.program_number;
        read.pmtPids << entry.PID;
        // An empty name holds the place, keeping all the lists the same length with index i
        // meaning the same program throughout.
        read.serviceNames << QString();
        // The PAT entry holds its PID as hex text but its program number as decimal text, hence
        // the two different conversions.
        const std::optional<QByteArray> pmt =
            FetchSection(address, modtables::PmtRequest(uint16_t(SettingsStore::HexToInt(entry.PID)),
                                             uint16_t(entry.program_number.toUInt())));
        if (!pmt)
            return false;
        putSection(frm, *pmt);
        // A PMT that does not parse gives empty entries, not the last program's.
        frm.sections.PmtRecord = PMT();
        single.ParsePmtSection(frm.sections.PmtRecord);
        const modtables::PmtPids pids = modtables::PidsOfPmt(frm.sections.PmtRecord);
        read.pcrPids << pids.pcr;
        read.videoPids << pids.video;
        read.audioPids << pids.audio;
    }
    step();

    frm.sections.SdtRecord = SDT();
    if (read.Count() > 0) {
        const std::optional<QByteArray> first =
            FetchSection(address, modtables::SdtRequest(uint16_t(frm.sections.PatTransportStreamId), 0));
        if (!first)
            return false;
        QList<QByteArray> sections{*first};
        // Byte 7 of a section is its last_section_number: a value of 2 means sections 1 and 2 are
        // still to be fetched. A section too short to have that byte counts as the only one.
        const int last = first->size() > 7 ? uint8_t(first->at(7)) : 0;
        for (int s = 1; s <= last; ++s) {
            const std::optional<QByteArray> next =
                FetchSection(address, modtables::SdtRequest(uint16_t(frm.sections.PatTransportStreamId), uint8_t(s)));
            if (!next)
                return false;
            sections << *next;
        }
        // Each section parsed on its own, the services of all in section
        // order: a name in a later section is found too.
        std::size_t kept = 0;
        for (const QByteArray& section : sections) {
            putSection(frm, section);
            SDT parsed;
            if (!single.ParseSdtSection(parsed))
                continue;
            // The ids are taken over as long as no service has been kept, so a first section
            // without named services gives way to the next one that parses.
            if (kept == 0) {
                frm.sections.SdtRecord.transport_stream_id = parsed.transport_stream_id;
                frm.sections.SdtRecord.original_network_id = parsed.original_network_id;
            }
            // Empty entries are skipped and the rest closed up, so the services of several
            // sections lie without gaps in the record. Once the record is full, further names are
            // dropped.
            for (const QString& service : parsed.services)
                if (!service.isEmpty() && kept < frm.sections.SdtRecord.services.size())
                    frm.sections.SdtRecord.services[kept++] = service;
        }
    }
    modtables::NameServices(frm.sections.SdtRecord, read);

    // From here on nothing is fetched any more, so the lists can be emptied without the risk of a
    // failed read leaving them blank.
    view.programs->Items.Clear();
    view.pids->Items.Clear();
    for (int i = 0; i < read.Count(); ++i) {
        plat::TListItem* item = view.programs->Items.Add();
        item->SetCaption(read.programNumbers[i]);
        item->SubItems.Add(read.serviceNames[i]);
    }
    if (read.Count() > 0) {
        // No row is selected after the refill, so the first program's PIDs are shown;
        // ShowProgramPids replaces them when a program is selected.
        addPidRow(view.pids, QStringLiteral("PMT PID"), read.pmtPids[0]);
        addPidRow(view.pids, QStringLiteral("PCR PID"), read.pcrPids[0]);
        addPidRow(view.pids, frm.text.VideoPidCaption, read.videoPids[0]);
        for (const QString& pid : modtables::AudioPids(read.audioPids[0]))
            addPidRow(view.pids, frm.text.AudioPidCaption, pid);
    }
    // Handed over together with the new rows, because ShowProgramPids uses a row's index to look
    // up these texts.
    texts = read;
    view.bar->SetPosition(0);
    return true;
}

void ModulatorPage::ShowProgramPids(const ProgramView& view, const modtables::ProgramListTexts& texts) {
    if (view.programs->Items.Count() == 0 || !view.programs->Selected())
        return;
    const int i = view.programs->ItemIndex();
    view.pids->Items.Clear();
    addPidRow(view.pids, QStringLiteral("PMT PID"), texts.pmtPids.value(i));
    addPidRow(view.pids, QStringLiteral("PCR PID"), texts.pcrPids.value(i));
    const QString video = texts.videoPids.value(i);
    // An empty or zero video PID means there is no video stream to list, as with a radio program.
    if (!video.isEmpty() && video != QLatin1String("0000"))
        addPidRow(view.pids, frm.text.VideoPidCaption, video);
    for (const QString& pid : modtables::AudioPids(texts.audioPids.value(i)))
        addPidRow(view.pids, frm.text.AudioPidCaption, pid);
}

void ModulatorPage::ClearProgramView(const ProgramView& view, modtables::ProgramListTexts& texts) {
    view.programs->Items.Clear();
    view.pids->Items.Clear();
    view.bar->SetPosition(0);
    texts = {};
}

// ---- NIT reads

std::optional<QByteArray> ModulatorPage::ReadNitChunk(uint8_t address, uint8_t command) {
    frm.link.IdTCPClient.write(modtables::GetFrame(Link.deviceClass, address, command));
    const std::optional<QByteArray> frame = ReadReplyFrame(Link.nitReplyBuffer);
    if (!frame)
        return std::nullopt;
    if (!modtables::FrameCrcChecks(*frame))
        SayCrcError(*frame);
    // The frame must hold its head, a full chunk and the four bytes behind it. A shorter chunk
    // would shift everything ReadOutputNit appends after it.
    if (frame->size() < modtables::kFrameDataOffset + Link.nitChunkBytes + 4)
        return std::nullopt;
    frm.sections.LastLength = Link.nitChunkBytes;
    return frame->mid(modtables::kFrameDataOffset, Link.nitChunkBytes);
}

bool ModulatorPage::ReadOutputNit(uint8_t address, int section, const std::function<void()>& resetKeys,
                                  const std::function<void()>& rebuild) {
    QByteArray area;
    for (int i = 0; i < Link.nitReadChunks; ++i) {
        // Chunks are addressed by consecutive commands from firstNitCommand, the same numbering
        // SendNitDownload writes with. One missing chunk ends the read before any key is touched.
        const std::optional<QByteArray> chunk = PageReadNitChunk(address, uint8_t(Link.firstNitCommand + i));
        if (!chunk)
            return false;
        area += *chunk;
    }
    const modtables::OutputNit found = modtables::JoinOutputNit(area, frm.sections.SectionBuffer);
    frm.sections.NitRecord = NIT();
    // There are three outcomes: a broken NIT fails, a joined one must also parse, and anything
    // else counts as no NIT. The last still goes on to StoreReadNit, where the keys are reset and
    // nothing is stored in their place.
    if (found == modtables::OutputNit::Broken ||
        (found == modtables::OutputNit::Joined && !frm.parts.singleMux().ParseNitSection(frm.sections.NitRecord))) {
        frm.sections.NitRecord = NIT();
        SayNitNotWhole();
        return false;
    }
    return StoreReadNit(section, false, found == modtables::OutputNit::Joined, resetKeys, rebuild);
}

bool ModulatorPage::ReadInputNit(uint8_t address, int section, const std::function<void()>& rebuild) {
    const std::optional<QByteArray> first = FetchSection(address, modtables::NitRequest(0));
    if (!first)
        return false;
    // Every section is fetched; their transport-stream loops are joined
    // behind the first one's, so no stream of a later section is lost.
    nitsections::NitMerge merge(frm.sections.SectionBuffer);
    bool more = merge.Add(*first);
    // A reply too short to hold a section number has no further sections.
    if (merge.IsNit())
        for (int s = 1, last = first->size() > 7 ? uint8_t(first->at(7)) : 0; s <= last; ++s) {
            const std::optional<QByteArray> next = FetchSection(address, modtables::NitRequest(uint8_t(s)));
            if (!next)
                return false;
            // Once Add has returned false no further section is added, though the remaining ones
            // are still fetched, and a failed fetch still ends the read.
            if (more)
                more = merge.Add(*next);
        }
    frm.sections.NitRecord = NIT();
    // Finish has to come before the parse, as it completes the joined section in the buffer that
    // NitMerge was given. A first section that is no NIT skips both and is stored as having none.
    if (merge.IsNit() && (!merge.Finish() || !frm.parts.singleMux().ParseNitSection(frm.sections.NitRecord))) {
        frm.sections.NitRecord = NIT();
        SayNitNotWhole();
        return false;
    }
    return StoreReadNit(section, true, merge.IsNit(), [] {}, rebuild);
}

bool ModulatorPage::StoreReadNit(int section, bool input, bool hasNit, const std::function<void()>& resetKeys,
                                 const std::function<void()>& rebuild) {
    frm.store.OpenSettings();
    {
        // The reset and the new values share one batch, so discarding it after a failed store also
        // takes back the reset, and the old keys remain.
        plat::IniBatch batch(frm.store.SettingsPath);
        resetKeys();
        if (hasNit) {
            NitEditors& nit = frm.parts.nit();
            const bool stored = input ? nit.StoreInputNitRecord(section) : nit.StoreNitRecordInSection(section);
            if (!stored) {
                batch.discard();
                SayNitNotStored();
                return false;
            }
        }
        batch.commit();
    }
    // Runs after the batch is committed and its scope closed, so that the tree is rebuilt from the
    // new keys.
    rebuild();
    return true;
}

// ---- NIT download

int ModulatorPage::SendNitChunkTo(uint8_t address, uint8_t command, const QByteArray& data) {
    return SendAcknowledged(modtables::NitPacketFrame(Link.deviceClass, address, command, uint16_t(data.size() + 4), data));
}

int ModulatorPage::CloseNitDownloadTo(uint8_t address, int packets) {
    const QByteArray data = Link.closingLead + modtables::NitPacketTable(packets, Link.packetSlots);
    return SendAcknowledged(
        modtables::NitPacketFrame(Link.deviceClass, address, modtables::ClosingCommand(Link), uint16_t(data.size() + 4), data));
}

bool ModulatorPage::SendNitDownload(uint8_t address, const QByteArray& nit, const QString& step) {
    int packets = 0;
    // The packet count is filled in even when the NIT does not fit, since the message below
    // reports it.
    const std::optional<QByteArray> buffer = modtables::LayNitPackets(nit, Link.packetSlots, packets);
    if (!buffer) {
        // A NIT cut to the buffer would fail its CRC in every receiver.
        frm.text.Say(QStringLiteral("The NIT takes %1 packets of 188 bytes; the modulator holds %2. %3 was not sent.")
                    .arg(packets)
                    .arg(Link.packetSlots)
                    .arg(step),
                QStringLiteral("NIT共%1个包（每包188字节），调制器只能容纳%2个，%3未发送。")
                    .arg(packets)
                    .arg(Link.packetSlots)
                    .arg(step));
        return false;
    }
    // The modulator takes the next frame whether or not the completion of
    // the last came; a lost link raises at the next frame.
    const auto unanswered = [&](uint8_t command) {
        // Upper case is applied before the prefix is added, so command 10 is noted as 0x0A with a
        // small x.
        const QString hex = QString::number(command, 16).rightJustified(2, QLatin1Char('0')).toUpper();
        Unanswered.Note(step + QStringLiteral(" 0x") + hex);
    };
    uint8_t command = Link.firstNitCommand;
    // Position and command advance together, which ties each command to a fixed place in the
    // packet area. The loop must not skip a chunk without also counting its command.
    for (qsizetype at = 0; at < buffer->size(); at += Link.nitChunkBytes, ++command)
        if (PageSendNitChunk(address, command, buffer->mid(at, Link.nitChunkBytes)) != 0)
            unanswered(command);
    // The closing frame carries the packet table and goes out after all the chunks. The result is
    // true even if some frames went unanswered, so a caller has to consult Unanswered to learn of
    // those.
    if (PageCloseNitDownload(address, packets) != 0)
        unanswered(modtables::ClosingCommand(Link));
    return true;
}
