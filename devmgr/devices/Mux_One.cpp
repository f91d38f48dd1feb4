/*
 * Runs the window of a multiplexer with eight inputs and one output: it reads the channels' tables
 * into the editor, starts programme searches and writes the output's configuration. Datagrams wait
 * in CommandQueue and go one at a time; the one sent stays in InFlight until HandleDatagram
 * accepts an answer and sends the next. Segments gather in CaptureArea, and a capture that came
 * whole is parsed into the editor's lists, while Parsed owns the records. WriteConfig goes the
 * other way, from those lists to one image, provided OutputWhole or OutputEdited says there is an
 * output to send.
 */
#include "devmgr/devices/Mux_One.h"

#include "devmgr/core/Glob.h"
#include "devmgr/core/Icons.h"
#include "devmgr/core/StateFrame.h"
#include "common/ContinuityCounters.h"
#include "common/MuxControlTables.h"
#include "devmgr/devices/MuxOneCapture.h"
#include "devmgr/devices/MuxOneDatagrams.h"
#include "devmgr/devices/MuxOneImage.h"
#include "devmgr/devices/Mux_One_Type.h"
#include "common/SectionLimit.h"
#include "common/UploadPlan.h"
#include "devmgr/psi/PsiUpload.h"
#include "devmgr/psi/SectionHelpers.h"
#include "common/HexText.h"
#include "devmgr/tseditors/ChannelSections.h"
#include "devmgr/tseditors/TSClass.h"
#include "devmgr/tseditors/TSForm_Unit.h"
#include "platform/Codepage.h"
#include "platform/Controls.h"
#include "platform/TreeView.h"
#include "sectora/Sectora.h"

#include <algorithm>

namespace {

// The output's place behind inputs 0 to 7 in the captures, the parsed records and the editor's
// lists. Datagrams name it kOutputChannel (0x30) instead, so code that crosses between the two has
// to convert.
constexpr int kOutputIndex = 8;
// "搜索完成" in code page 936: the device's search has finished.
const QByteArray kSearchDone = QByteArray::fromHex("CBD1CBF7CDEAB3C9");

} // namespace

TFromMux_One::TFromMux_One(QWidget* parent) : TBaseForm(parent) {
    WindowTexts.add({
        {"MuxOneCaption", QString::fromUtf8("单路复用器"), "Single Channel Mux"},
        {"TabSheet1", QString::fromUtf8("ASI参数"), "ASI Parameter"},
        {"searched", QString::fromUtf8("系统正在搜索节目中，通常不允许继续操作，是否要强制进行继续操作？"),
         "The system is searching programs now, and it forbids to do any operation now, Will it be forced to "
         "continue operation?"},
        {"havecmd", QString::fromUtf8("有其它操作正在进行，是否取消其它操作再进行当前操作？"),
         "Other Operation is in Progress, Please hold on..."},
        {"ReadCh", QString::fromUtf8("读取通道信息会清除复用信息，需要重新生成复用信息，是否继续？"),
         "The Read All Channel  Program will clear multiplexing information, will it continue?"},
        {"ReadChOne", QString::fromUtf8("读取当前通道信息会清除当前通道的复用信息，是否继续？"),
         "Reading the channel information will clear the channel multiplexing information, will it continue?"},
        {"SearchALL", QString::fromUtf8("搜索节目将会清除复用信息，是否继续？"),
         "The search program will clear multiplexing information, will it continue?"},
        {"ReadP", QString::fromUtf8("读取参数..."), "Read Parameter..."},
        {"ReadChannel", QString::fromUtf8("读取%s通道..."), "Read Channel %s ..."},
        {"InputChannel", QString::fromUtf8("输入"), "Input"},
        {"OutChannel", QString::fromUtf8("输出"), "Out"},
        {"Searching", QString::fromUtf8("搜索 %s..."), "Searching %s ..."},
        {"SearchYes", QString::fromUtf8("搜索完成！"), "Searching Complete!"},
        {"SendIng1", QString::fromUtf8("正在发送配置..."), "Sending Config..."},
        {"SendOK", QString::fromUtf8("操作成功!"), "Operate Success!"},
        {"ConOK", QString::fromUtf8("连接成功！"), "Connection is Success!"},
        {"ConDis", QString::fromUtf8("连接中断！"), "Connection  failed!"},
        {"ConError", QString::fromUtf8("保存失败！"), "Save failed!"},
        {"CaptureFull", QString::fromUtf8("通道 %s 的数据超过 20000 字节，已停止读取。"),
         "Channel %s sent more than 20000 bytes: its read stopped."},
    });
    WindowTexts.bindWindowTitle(this, "MuxOneCaption");
}

TFromMux_One::~TFromMux_One() {
    // The editor's lists still name the records: nothing runs between.
    for (ParsedRecords& r : Parsed)
        r.Free(TsClass ? &TsClass->Editor()->KeptCopies : nullptr);
    // The pointer is null before the deletion starts, so code reached from the editor's
    // destruction finds no TsClass. The records went first because KeptCopies lives in the editor.
    delete std::exchange(TsClass, nullptr);
}

namespace {

template <class T>
bool isKept(const std::vector<T*>& kept, const T* record) {
    return std::find(kept.begin(), kept.end(), record) != kept.end();
}

} // namespace

// Frees the records of one channel except those named in kept, which the editor still uses. Taking
// each list with std::exchange empties it first, so a second call finds nothing to free twice.
// Records are compared by address, not by content.
void TFromMux_One::ParsedRecords::Free(const TKeptCopies* kept) {
    static const TKeptCopies none;
    const TKeptCopies& k = kept ? *kept : none;
    for (TPatInfo* p : std::exchange(PatEntries, {}))
        if (!isKept(k.PatEntries, p))
            delete p;
    for (TCatInfo* c : std::exchange(CaRecords, {}))
        if (!isKept(k.CaRecords, c)) {
            // The records of a CAT are listed one by one, so the link is cut before freeing;
            // FreeCatList would otherwise run on into records this loop handles itself, or into a
            // kept one.
            c->next = nullptr;
            FreeCatList(c);
        }
    for (TPmtInfo* p : std::exchange(Pmts, {}))
        if (!isKept(k.Pmts, p))
            FreePmt(p);
    for (TServiceInfo* s : std::exchange(Services, {}))
        if (!isKept(k.Services, s)) {
            FreeDescriptorList(s->descriptors);
            delete s;
        }
    // The table goes without its services: they are entries of their own in Services and were
    // dealt with just above.
    for (TSdtInfo* s : std::exchange(Sdts, {}))
        if (!isKept(k.Sdts, s))
            delete s;
    for (TNitInfo* n : std::exchange(Nits, {}))
        if (!isKept(k.Nits, n))
            FreeNit(n);
}

// The order matters: the editor's lists let go of the records first, then the records are freed.
// The other way round the editor would hold pointers to freed memory. An index outside the parsed
// channels, or a window without content, does nothing.
void TFromMux_One::ClearChannel(int index) {
    if (!TsClass || index < 0 || index >= int(Parsed.size()))
        return;
    TsClass->ClearChannelTables(index);
    Parsed[std::size_t(index)].Free(&TsClass->Editor()->KeptCopies);
}

// Eight inputs and one output give channel indices 0 to 7 and 8, which the rest of the window
// counts on; the counts are set before the channel tree is built. The last call notes the still
// empty output as the state from which user edits are told.
void TFromMux_One::CreateContent() {
    PageControl1 = AddPageControl(QStringLiteral("PageControl1"));
    TabSheet1 = AddTabSheet(PageControl1, QStringLiteral("TabSheet1"));
    TsClass = new TTS_Class(TabSheet1, TreeNode, TreeDate);
    TTSForm* editor = TsClass->Editor();
    editor->InputCount = 8;
    editor->OutputCount = 1;
    editor->ReadButton->OnClick = [this] { ReadProgramsClick(); };
    editor->SearchButton->OnClick = [this] { SearchProgramsClick(); };
    editor->ScrambleSelect = false;
    TsClass->BuildChannelTree();
    OutputFilledByWindow();
}

// ---- operations ----

bool TFromMux_One::Ask(const QString& key, plat::MsgIcon icon) {
    return plat::messageBox(WindowTexts.text(key), Glob ? Glob->GetSelfCaption() : QString(), icon,
                            plat::MsgButtons::YesNo, this) == plat::MsgResult::Yes;
}

// True means the new operation must not start. A running search and a filled queue are asked about
// separately, and a No to either keeps everything as it is. After a Yes to the second, queue and
// InFlight go together, so a late segment of the dropped read matches no request.
bool TFromMux_One::Busy() {
    if (SearchCountdown != -1 && !Ask(QStringLiteral("searched"), plat::MsgIcon::Warning))
        return true;
    if (!CommandQueue.IsEmpty()) {
        if (!Ask(QStringLiteral("havecmd"), plat::MsgIcon::Question))
            return true;
        CommandQueue.Clear();
        InFlight.clear();
    }
    // A read given up, or still waiting for its last answer, is over: a
    // channel it left open was not read, whatever comes of it later.
    CaptureArea.EndRead();
    return false;
}

void TFromMux_One::LogText(const QString& key, const QString& arg) {
    Log(WindowTexts.text(key).replace(QLatin1String("%s"), arg));
}

// Goes through HandleDeviceMessage as a SendNextEvent, called directly rather than posted, so the
// datagram is sent before this returns and the base class sees the event too.
void TFromMux_One::SendNextDatagram() {
    TMessage m;
    m.WParam = SendNextEvent;
    m.LParam = TreeDate ? TreeDate->DeviceId : 0;
    HandleDeviceMessage(m);
}

void TFromMux_One::SendHead() {
    // A device to be removed is sent nothing more.
    if (CommandQueue.IsEmpty() || !Glob || !TreeDate || RemovalPending())
        return;
    // The datagram leaves the queue on sending and lives on in InFlight, where answers are matched
    // against it and from where it can be sent again. The next one waits for HandleDatagram, so
    // one request is open at a time.
    InFlight = CommandQueue.TakeFirst().value_or(QString());
    Glob->SendUdp(TreeDate->IP(), TreeDate->Port, TreeDate->DeviceId, InFlight);
}

void TFromMux_One::SendInFlightAgain() {
    // The head of the queue is the next step by now: sending it would skip
    // the one whose answer went wrong.
    if (InFlight.isEmpty() || !Glob || !TreeDate || RemovalPending())
        return;
    Glob->SendUdp(TreeDate->IP(), TreeDate->Port, TreeDate->DeviceId, InFlight);
}

void TFromMux_One::ClearPmtPidSums(int ch) {
    if (ch >= 0 && ch < 8)
        PmtPidSums[std::size_t(ch)].clear();
}

// Takes the channel number of the datagrams: 0 to 7 for an input, 0x30 for the output. Other
// numbers give null, which the caller must test.
QByteArray* TFromMux_One::CaptureOf(int ch) {
    if (ch == muxone::kOutputChannel)
        return &ChannelCaptures[kOutputIndex];
    if (ch >= 0 && ch < 8)
        return &ChannelCaptures[std::size_t(ch)];
    return nullptr;
}

// Empties the channel in the editor and queues the request for its segment 0; TakeSegment asks for
// the rest once the answer tells how many there are. Because the tables go now, a read that fails
// leaves the channel empty instead of showing old content. The raw capture in ChannelCaptures is
// left to the caller to clear.
void TFromMux_One::QueueChannelRead(int ch) {
    // Reads are queued when an operation starts: what an earlier one left
    // unread no longer counts.
    ChannelLeftOut = false;
    ClearPmtPidSums(ch);
    const int index = ch == muxone::kOutputChannel ? kOutputIndex : ch;
    // From here until the output came whole or the user builds one, WriteConfig has nothing it may
    // send.
    if (index == kOutputIndex)
        OutputWhole = OutputEdited = false;
    ClearChannel(index);
    if (TsClass)
        TsClass->RemoveChannelTableNodes(index);
    // Announces the channel to the capture area, so that the end of the read can tell a channel
    // that never came.
    CaptureArea.Expect(index);
    CommandQueue.Add(muxone::ChannelReadDatagram(ch));
}

void TFromMux_One::QueueSegmentRequest(int ch, int segment, int last) {
    // Put at the head, before the reads of other channels: with channel 0 half read and channels 1
    // to 7 queued, its next segment must come first, or the segments of two channels would mix in
    // the capture area.
    CommandQueue.Insert(0, muxone::SegmentRequestDatagram(ch, segment, last));
}

void TFromMux_One::QueueInputReads() {
    for (int ch = 0; ch < 8; ++ch) {
        ChannelCaptures[std::size_t(ch)].clear();
        QueueChannelRead(ch);
    }
}

// Keeps the user's send flags and rate across a search. The bits are those ParsePrivateTables
// reads back, 0x80 for the NIT and 0x40 for the SDT. Without an editor flags 0 and rate 1 go out.
void TFromMux_One::QueueOutputReset() {
    uint8_t flags = 0;
    uint8_t rate = 1;
    if (TsClass) {
        const TTSForm* editor = TsClass->Editor();
        const bool nit = !editor->SendNit.empty() && editor->SendNit[0];
        const bool sdt = !editor->SendSdt.empty() && editor->SendSdt[0];
        flags = uint8_t((nit ? 0x80 : 0) | (sdt ? 0x40 : 0));
        const TRateS rates = editor->GetRates();
        // Clamped before the cast, so the rate always fits the byte; the fraction is dropped, 38.7
        // becoming 38.
        if (rates.size() > std::size_t(kOutputIndex))
            rate = uint8_t(std::clamp<long double>(rates[kOutputIndex], 1, 100));
    }
    CommandQueue.Add(muxone::OutputResetDatagram(flags, rate, OutputVersion));
}

// The sum is taken while the input's PMT is at hand and kept by program number, for
// ServiceMapRecords to look up when the output is written.
void TFromMux_One::AddPmtPidSum(int ch, const TPmtInfo* pmt) {
    if (ch >= 0 && ch < 8 && pmt)
        PmtPidSums[std::size_t(ch)].push_back({PsiGet16(pmt->program_number), muxone::PmtPidSumOf(*pmt)});
}

// Fills the editor's lists for one channel from its raw capture. It clears the channel first, then
// lets the walker bring the sections one by one: each is parsed by table_id, its record put in the
// editor's list and, for freeing, in Parsed. The tree is redrawn once, after the last section.
// Takes the datagram's channel number, not the index.
void TFromMux_One::ParseChannelCapture(int ch) {
    const QByteArray* capture = CaptureOf(ch);
    if (!TsClass || !capture)
        return;
    const int i = ch == muxone::kOutputChannel ? kOutputIndex : ch;
    ClearChannel(i);
    TTSForm* e = TsClass->Editor();
    if (i >= e->ChannelCount())
        return;
    ParsedRecords& owned = Parsed[std::size_t(i)];
    // Services are listed apart from their table because the merge of SDT sections below moves
    // them from one table to another; each still has exactly one owner entry.
    const auto ownSdt = [&](TSdtInfo* sdt) {
        if (!sdt)
            return;
        owned.Sdts.push_back(sdt);
        for (TServiceInfo* s = sdt->services; s; s = s->next)
            owned.Services.push_back(s);
    };
    // Each parse leaves the channel's version as its section's.
    int32_t version = int32_t(e->Versions[std::size_t(i)]);
    // Shares the bytes until one side changes, so the views handed to the callback stay valid even
    // if the stored capture is cleared or replaced meanwhile.
    const QByteArray copy = *capture;
    muxone::WalkCaptureSections(copy, [&](int pid, QByteArrayView run, uint8_t table, QByteArrayView section) {
        // On the null PID, table_ids 0 and 1 are the device's own settings and maps, not a PAT or
        // CAT. They must be taken out before the switch, and they leave the channel's version
        // alone. The whole run goes along because ParsePrivateTables counts from the packet
        // header.
        if (pid == 0x1FFF && table <= 0x01) {
            ParsePrivateTables(run, ch);
            return;
        }
        std::vector<uint8_t> s = psi::SectionWithParseRoom(section);
        switch (table) {
        case 0x00: {
            TPatInfo* list = nullptr;
            int32_t tsId = 0;
            ParsePAT(&version, s.data(), &list, &tsId);
            e->PatLists[i].push_back(list);
            // Pushed together with the list even when the PAT gave no entries, so both vectors
            // keep the same positions.
            e->PatTsIds[i].push_back(uint32_t(tsId));
            for (TPatInfo* p = list; p; p = p->next)
                owned.PatEntries.push_back(p);
            e->SetChannelImage(i, 1);
            break;
        }
        case 0x01: {
            TCatInfo* list = nullptr;
            psi::ParseCatSection(version, section, list);
            e->CatLists[i].push_back(list);
            for (TCatInfo* c = list; c; c = c->next)
                owned.CaRecords.push_back(c);
            break;
        }
        case 0x02: {
            // PMTs of one run come one by one.
            TPmtInfo* pmt = nullptr;
            ParsePMT(&version, s.data(), &pmt);
            // A PMT that did not parse is stored as null; SentPmts passes over such places.
            e->PmtLists[i].push_back(pmt);
            if (pmt)
                owned.Pmts.push_back(pmt);
            if (i < 8)
                AddPmtPidSum(i, pmt);
            break;
        }
        case 0x40:
        case 0x41: {
            TNitInfo* nit = nullptr;
            ParseNIT(&version, s.data(), &nit);
            (table == 0x40 ? e->NitActual : e->NitOther)[i].push_back(nit);
            if (nit)
                owned.Nits.push_back(nit);
            break;
        }
        case 0x42: {
            // Byte 7 is last_section_number, so a value other than 0 marks a table of several
            // sections. It is read from the section as it came, since SdtAsWholeTable sets it to 0
            // in its copy.
            const bool multi = section.size() > 7 && section[7] != 0;
            const QByteArray whole = muxone::SdtAsWholeTable(section);
            s = psi::SectionWithParseRoom(whole);
            TSdtInfo* sdt = nullptr;
            // A section that does not parse gives the table no record, so a
            // merge only ever joins records that exist.
            if (!ParseSDT(&version, s.data(), &sdt) || !sdt)
                break;
            PSDT_INFOS& list = e->SdtActual[i];
            list.push_back(sdt);
            ownSdt(sdt);
            // Merging after each further section keeps the list at one element, so two elements
            // are all it has to join. Three sections with 4, 4 and 2 services give one record with
            // 8 after the second and 10 after the third, in the order they came.
            if (multi && list.size() > 1) {
                // The sections of one table become one record: the services
                // of element 0, then those of element 1.
                std::vector<TServiceInfo*> services;
                for (TSdtInfo* part : {list[0], list[1]})
                    for (TServiceInfo* sv = part ? part->services : nullptr; sv; sv = sv->next)
                        services.push_back(sv);
                // Relinks the chain across the table border and ends it at the last service.
                for (std::size_t k = 0; k < services.size(); ++k)
                    services[k]->next = k + 1 < services.size() ? services[k + 1] : nullptr;
                TSdtInfo* head = list[0] ? list[0] : list[1];
                // The second table gives up its services so that they hang on one table. It leaves
                // the editor's list but stays in Parsed, which frees it with the channel.
                if (list[1])
                    list[1]->services = nullptr;
                list.resize(1);
                list[0] = head;
                head->services = services.empty() ? nullptr : services[0];
                if (services.empty())
                    list.clear();
            }
            break;
        }
        case 0x46: {
            TSdtInfo* sdt = nullptr;
            ParseSDT(&version, s.data(), &sdt);
            e->SdtOther[i].push_back(sdt);
            ownSdt(sdt);
            break;
        }
        default:
            // Leaves the callback instead of the switch, so a table not handled here does not
            // touch the channel's version.
            return;
        }
        e->Versions[std::size_t(i)] = uint32_t(version);
    });
    TsClass->ShowChannelTables(i);
}

// Restores the editor's output settings from the device's private tables: table 0 holds flags,
// rate and PID words, table 1 the EMM and service maps. For an input, table 0 brings its rate and
// PID list. The size check guarantees the table byte read below.
void TFromMux_One::ParsePrivateTables(QByteArrayView buffer, int ch) {
    if (!TsClass || buffer.size() < 6)
        return;
    TTSForm* e = TsClass->Editor();
    const bool output = ch == muxone::kOutputChannel;
    const int i = output ? kOutputIndex : ch;
    if (i < 0 || i >= e->ChannelCount() || e->PidMaps.empty() || e->ProgramMaps.empty())
        return;
    // Skips the 4-byte packet header and the pointer field, which is taken to be 0.
    const QByteArrayView section = buffer.sliced(5);
    if (uint8_t(section[0]) == 0x00) {
        const mux_one_type::TAllPIDList settings = mux_one_type::ReadAllPidList(section, output);
        if (output) {
            e->SendNit[0] = (settings.Flags & 0x80) != 0;
            e->SendSdt[0] = (settings.Flags & 0x40) != 0;
            e->ShowSendFlags();
        }
        TRateS rates = e->GetRates();
        if (i < int(rates.size()))
            rates[std::size_t(i)] = settings.Rate;
        e->SetRates(rates);
        for (const mux_one_type::TPID& p : settings.PIDs) {
            if (!output) {
                // An input's words are plain PIDs; 0x1FFF and anything above it are not listed.
                if (p.Word < 0x1FFF)
                    e->PidLists[std::size_t(i)].append(p.PID);
                continue;
            }
            // Bit 29 is not a field.
            if ((p.Word & 0xDFFFFFFFu) == 0)
                continue;
            // Indexed by the two code bits, the reverse of PidMapWord. A PMT entry written while
            // its sending was off went out as code 0 and therefore comes back as PidKindOther.
            static constexpr uint8_t kinds[4] = {PidKindOther, PidKindUser, PidKindPmt, PidKindEcm};
            // Code (2 bits), bit 29, input channel (3), input PID (13), output PID (13).
            const QString bits = TGlobClass::IntToBin(p.Word, 32);
            // The word 0x48200200 splits into code 01, channel 2 (digits 3 to 5), input PID 0x100
            // (6 to 18) and output PID 0x200 (19 to 31). The output PID is passed before the input
            // PID.
            e->AddPidMapping(TGlobClass::BinToInt(bits.mid(3, 3)), 0, false, kinds[TGlobClass::BinToInt(bits.left(2))],
                             QString(), hd::ToHex(TGlobClass::BinToInt(bits.mid(19, 13)), 4),
                             hd::ToHex(TGlobClass::BinToInt(bits.mid(6, 13)), 4));
        }
    } else if (uint8_t(section[0]) == 0x01) {
        const mux_one_type::TMuxMap map = mux_one_type::ReadMuxMap(section);
        for (const mux_one_type::TmpEcM_PID& emm : map.Emms) {
            // PidMapWord has no code for EMM, so such an entry returns from table 0 without a name
            // and with the wrong kind. It is found again here by channel and both PIDs, then
            // completed. This needs table 0 to be parsed before table 1; in the other order the
            // PID would be entered twice.
            const auto same = [&](const TPID& t) {
                return t.InputChannel == emm.InputChannel && t.Name.isEmpty() &&
                       hd::ToHex(PsiGet16(t.InputPid), 4) == emm.InputPid &&
                       hd::ToHex(PsiGet16(t.OutputPid), 4) == emm.OutputPid;
            };
            TPIDS& entries = e->PidMaps[0];
            if (const auto it = std::find_if(entries.begin(), entries.end(), same); it != entries.end()) {
                it->OutputOrdinal = 0;
                it->Name = emm.CaSystemId;
                it->Kind = PidKindEmm;
            } else {
                e->AddPidMapping(emm.InputChannel, 0, false, PidKindEmm, emm.CaSystemId, emm.OutputPid, emm.InputPid);
            }
        }
        TProgramMap& programs = e->ProgramMaps[0];
        for (const mux_one_type::TProgram& p : map.Programs) {
            const int count = ProgramMapCount(programs);
            if (count >= ProgramMapEntries)
                break;
            // The map starts with a two-byte count, followed by five bytes a program: channel,
            // input number, output number, high bytes first. With two programs present the third
            // starts at 2 + 5 × 2 = 12.
            const int at = 2 + 5 * count;
            const uint16_t in = uint16_t(p.InputProgram.toUInt(nullptr, 16));
            const uint16_t out = uint16_t(p.OutputProgram.toUInt(nullptr, 16));
            programs[std::size_t(at)] = p.InputChannel;
            programs[std::size_t(at + 1)] = uint8_t(in >> 8);
            programs[std::size_t(at + 2)] = uint8_t(in);
            programs[std::size_t(at + 3)] = uint8_t(out >> 8);
            programs[std::size_t(at + 4)] = uint8_t(out);
            // The count goes in after the entry is complete, and the next round reads it back from
            // the map.
            programs[0] = uint8_t((count + 1) >> 8);
            programs[1] = uint8_t(count + 1);
        }
    }
}

// Sends the greeting alone. Its answer turns the tree icon and the log to connected, and
// HandleDatagram does not report it as a finished operation.
void TFromMux_One::ConnectUdp() {
    TBaseForm::ConnectUdp();
    if (Busy())
        return;
    CommandQueue.Add(muxone::HelloDatagram());
    SendNextDatagram();
}

void TFromMux_One::FormShow() {
    TBaseForm::FormShow();
}

// Reads the eight inputs, then the output. The content is built first because queueing a read
// already clears the editor's tables. Clearing FirstShowPending is what opens WriteConfig, even if
// the user then stops this read at Busy's question.
void TFromMux_One::ReadConfig() {
    TBaseForm::ReadConfig();
    BuildContent();
    FirstShowPending = false;
    if (Busy())
        return;
    const WindowFill fill(*this);
    Log(WindowTexts.text(QStringLiteral("ReadP")));
    QueueInputReads();
    ChannelCaptures[kOutputIndex].clear();
    QueueChannelRead(muxone::kOutputChannel);
    SendNextDatagram();
}

// Refuses to run before the first ReadConfig. The steps depend on one another: the version is set
// before the plan and the tables, which carry it; the plan fixes the left-out programs before the
// first table is built, so PAT, SDT, PMTs and maps agree; the continuity counters come last, over
// the joined image.
void TFromMux_One::WriteConfig() {
    TBaseForm::WriteConfig();
    if (FirstShowPending || Busy())
        return;
    BuildContent();
    const WindowFill fill(*this);
    // One image replaces the device's whole configuration: without the
    // output as read or as the user made it, nothing goes.
    if (SendableItems(
            {kOutputIndex}, [this](int) { return OutputWhole || OutputEdited; },
            [this](int) { return WindowTexts.text(QStringLiteral("OutChannel")); })
            .empty())
        return;
    const TTSForm* e = TsClass->Editor();
    const uint32_t read = e->Versions.size() > std::size_t(kOutputIndex) ? e->Versions[kOutputIndex] : 0;
    // A table's version has five bits, so 31 is followed by 0. Receivers notice a changed table by
    // this number.
    OutputVersion = read + 1 > 31 ? 0 : int(read + 1);
    Log(WindowTexts.text(QStringLiteral("SendIng1")));
    // The image's plan first: every table below takes its programs.
    QStringList texts;
    const std::optional<std::set<uint16_t>> plan = PlanOutputPrograms(texts);
    // Without a plan no consistent image exists: the reasons are shown and nothing is queued, so
    // the device keeps its configuration.
    if (!plan) {
        TellText(texts.join(QLatin1Char('\n')), plat::MsgIcon::Error);
        return;
    }
    const std::set<uint16_t>& leftOut = *plan;
    QStringList withoutPat;
    // The PID map comes before the EMM map because ParsePrivateTables, reading the output back,
    // completes entries of the first from the second.
    QByteArray image = BuildSettingsSection(BuildPidMapWords(leftOut)) + BuildEmmMapSection() +
                       MakeOutputPat(leftOut) + MakeOutputCat() + MakeOutputSdt(leftOut) +
                       MakeOutputPmts(withoutPat, leftOut) + BuildServiceMapSection(leftOut) + MakeOutputNit();
    // What was left out, named once in one box; the rest of the image goes.
    if (!withoutPat.isEmpty())
        texts << WindowTexts.text(QStringLiteral("PmtNoPat"))
                     .replace(QLatin1String("%s"), withoutPat.join(QStringLiteral(", ")));
    if (!leftOut.empty()) {
        QStringList names;
        for (uint16_t n : leftOut)
            names << QString::number(n);
        texts << hd::ProgramsLeftOutMessage(names).text(WindowTexts.isChinese());
    }
    if (!texts.isEmpty())
        TellText(texts.join(QLatin1Char('\n')), plat::MsgIcon::Information);
    // Tables built apart run on per PID, so a demultiplexer keeps every packet.
    hd::ContinuityCounters counters;
    counters.Stamp(image);
    CommandQueue.AddStrings(muxone::WriteDatagrams(image));
    SendNextDatagram();
}

// ---- the pieces of the settings image ----

const TPIDS& TFromMux_One::OutputPidMap() const {
    static const TPIDS none;
    const TTSForm* e = TsClass->Editor();
    return e->PidMaps.empty() ? none : e->PidMaps[0];
}

// Gives a static empty map when the editor has none, so callers can hold the reference and loop
// over zero entries without a test. OutputPidMap does the same.
const TProgramMap& TFromMux_One::OutputProgramMap() const {
    static const TProgramMap none{};
    const TTSForm* e = TsClass->Editor();
    return e->ProgramMaps.empty() ? none : e->ProgramMaps[0];
}

// PlanOutputPrograms has tried sections of the same lengths before, so during a write the message
// box is a last resort; the piece is then empty and the image goes on without it.
QByteArray TFromMux_One::PrivatePiece(const char* table, const QByteArray& section) {
    // A table the device's buffer cannot hold is left out; the rest goes.
    const auto packets = muxone::PrivateSectionPackets(section);
    if (packets)
        return *packets;
    plat::messageBox(WindowTexts.text(QStringLiteral("input")) + QStringLiteral(" (") + QLatin1String(table) +
                         QLatin1Char(')'),
                     Glob ? Glob->GetSelfCaption() : QString(), plat::MsgIcon::Error, plat::MsgButtons::OK, this);
    return {};
}

// Map entries that go with the left-out programs are dropped with the help of the output's PAT and
// PMTs. The check box decides whether PMT PIDs get code 10 or 00, so toggling it changes the words
// without changing an entry.
std::vector<uint32_t> TFromMux_One::BuildPidMapWords(const std::set<uint16_t>& leftOut) const {
    const TTSForm* e = TsClass->Editor();
    std::vector<const TPmtInfo*> pmts;
    if (e->PmtLists.size() > std::size_t(kOutputIndex))
        pmts.assign(e->PmtLists[kOutputIndex].begin(), e->PmtLists[kOutputIndex].end());
    return muxone::PidMapWords(chsect::PidMapWithout(OutputPidMap(), OutputPat(), pmts, leftOut),
                               e->CheckBox4->isChecked());
}

// Bit 15 is the NIT flag, bit 14 the SDT flag, and the low byte the whole part of the rate, held
// to 1 to 100. NIT on, SDT off and 38.7 give 0x8026. Without a rate of its own the output counts
// as 1.
uint16_t TFromMux_One::FlagsAndRate() const {
    const TTSForm* e = TsClass->Editor();
    const bool nit = !e->SendNit.empty() && e->SendNit[0];
    const bool sdt = !e->SendSdt.empty() && e->SendSdt[0];
    const TRateS rates = e->GetRates();
    const long double rate = rates.size() > std::size_t(kOutputIndex) ? rates[kOutputIndex] : 1;
    return uint16_t((nit ? 0x8000 : 0) | (sdt ? 0x4000 : 0) | int(std::clamp<long double>(rate, 1, 100)));
}

QByteArray TFromMux_One::BuildSettingsSection(const std::vector<uint32_t>& words) {
    return PrivatePiece("PID map",
                        singlemux::BuildWordTableSection(FlagsAndRate(), uint8_t(OutputVersion), 0, 0, words));
}

// Joins what a write would carry, with no program left out and nothing cut into private packets.
// The records are used directly instead of through PrivatePiece, so taking a fingerprint never
// opens a message box, even for tables too large to send. The names of PMTs without a PAT entry
// are dropped here.
QByteArray TFromMux_One::OutputFingerprint() const {
    if (!TsClass)
        return {};
    const uint16_t flags = FlagsAndRate();
    QByteArray f(reinterpret_cast<const char*>(&flags), sizeof flags);
    for (const uint32_t w : BuildPidMapWords())
        f.append(reinterpret_cast<const char*>(&w), sizeof w);
    QStringList withoutPat;
    return f + muxone::EmmMapRecords(OutputPidMap()) + muxone::ServiceMapRecords(OutputProgramMap(), PmtPidSums) +
           MakeOutputPat() + MakeOutputCat() + MakeOutputSdt() + MakeOutputPmts(withoutPat) + MakeOutputNit();
}

// Compares the output with its state after the window's last own filling; a difference must come
// from the user. The flag sticks once set, even if the edit is undone, until a read of the output
// is queued.
void TFromMux_One::NoteUserEdits() {
    if (!OutputEdited && OutputFingerprint() != OutputAsFilled)
        OutputEdited = true;
}

void TFromMux_One::OutputFilledByWindow() {
    OutputAsFilled = OutputFingerprint();
}

QByteArray TFromMux_One::BuildEmmMapSection() {
    return PrivatePiece("EMM map", singlemux::BuildByteTableSection(uint8_t(OutputVersion), 0, 1,
                                                                    muxone::EmmMapRecords(OutputPidMap())));
}

// Leaves out the same programs as the PAT and the PMTs. A program whose input PMT was not read
// gets a sum of 0.
QByteArray TFromMux_One::BuildServiceMapSection(const std::set<uint16_t>& leftOut) {
    return PrivatePiece("service map", singlemux::BuildByteTableSection(
                                           uint8_t(OutputVersion), 1, 1,
                                           muxone::ServiceMapRecords(chsect::ProgramMapWithout(OutputProgramMap(), leftOut),
                                                                     PmtPidSums)));
}

namespace {

QByteArray bytesOf(const QString& hex) {
    return QByteArray::fromHex(hex.toLatin1());
}

} // namespace

// The first PAT read stands for the output; null when there is none or it did not parse.
const TPatInfo* TFromMux_One::OutputPat() const {
    const TTSForm* e = TsClass->Editor();
    return e->PatLists.size() > std::size_t(kOutputIndex) && !e->PatLists[kOutputIndex].empty()
               ? e->PatLists[kOutputIndex][0]
               : nullptr;
}

// Program 0 of a PAT names the network PID, not a program, so its PID is looked up apart and
// 0x0010, the standard NIT PID, serves when the entry is missing. No PAT gives no bytes, and
// SentPmts then sends no PMT either.
QByteArray TFromMux_One::MakeOutputPat(const std::set<uint16_t>& leftOut) const {
    const TPatInfo* pat = OutputPat();
    if (!pat)
        return {};
    const TTSForm* e = TsClass->Editor();
    int networkPid = 0x0010;
    for (const TPatInfo* p = pat; p; p = p->next)
        if (PsiGet16(p->program_number) == 0) {
            networkPid = PsiGet16(p->pid) & 0x1FFF;
            break;
        }
    const auto& ids =
        e->PatTsIds.size() > std::size_t(kOutputIndex) ? e->PatTsIds[kOutputIndex] : std::vector<uint32_t>{};
    // Works on a copy because the list belongs to Parsed and the editor still shows it; the copy
    // is freed once its bytes exist.
    TPatInfo* sent = psi::CopyPatListWithout(pat, leftOut);
    const QByteArray bytes =
        bytesOf(psi::CreatePatHex(sent, uint8_t(OutputVersion), ids.empty() ? 0 : int(ids[0] & 0xFFFF), networkPid));
    FreePatList(sent);
    return bytes;
}

QByteArray TFromMux_One::MakeOutputCat() const {
    const TTSForm* e = TsClass->Editor();
    QByteArray cat;
    if (e->CatLists.size() > std::size_t(kOutputIndex) && !e->CatLists[kOutputIndex].empty() &&
        e->CatLists[kOutputIndex][0])
        psi::BuildCatPacket(cat, e->CatLists[kOutputIndex][0], 0, uint8_t(OutputVersion));
    return cat;
}

QByteArray TFromMux_One::MakeOutputSdt(const std::set<uint16_t>& leftOut) const {
    const TTSForm* e = TsClass->Editor();
    if (e->SdtActual.size() <= std::size_t(kOutputIndex) || e->SdtActual[kOutputIndex].empty() ||
        !e->SdtActual[kOutputIndex][0])
        return {};
    TSdtInfo* sdt = psi::CopySdtWithout(e->SdtActual[kOutputIndex][0], leftOut);
    const QByteArray bytes = bytesOf(psi::CreateSdtHex(sdt, uint8_t(OutputVersion)));
    FreeSdt(sdt);
    return bytes;
}

// Names the first of the two program-dependent tables that would not fit, or gives null when both
// do. The sections are built with flags, rate and version 0: these fields have fixed widths, so
// the size is the same as in the real image.
const char* TFromMux_One::ProgramTableWithoutRoom(const std::set<uint16_t>& leftOut) const {
    if (!muxone::PrivateSectionPackets(singlemux::BuildWordTableSection(0, 0, 0, 0, BuildPidMapWords(leftOut))))
        return "PID map";
    const QByteArray records = muxone::ServiceMapRecords(chsect::ProgramMapWithout(OutputProgramMap(), leftOut), PmtPidSums);
    if (!muxone::PrivateSectionPackets(singlemux::BuildByteTableSection(0, 1, 1, records)))
        return "service map";
    return nullptr;
}

// Decides which programs must stay out so that the tables of the image fit. No value means that
// even leaving programs out does not help; reasons then holds the cause. Otherwise the set may be
// empty, and reasons lists what led to the programs in it. Nothing is shown or sent here, so the
// caller decides what to do with the texts.
std::optional<std::set<uint16_t>> TFromMux_One::PlanOutputPrograms(QStringList& reasons) const {
    // The programs whose PMT goes, as MakeOutputPmts builds them.
    const TPatInfo* pat = OutputPat();
    QStringList withoutPat;
    const std::vector<const TPmtInfo*> pmts = SentPmts(withoutPat);
    std::vector<int> sizes(pmts.size(), 0);
    // The plan counts in places within pmts, the tables in program numbers; this converts from one
    // to the other.
    const auto numbers = [&](const std::vector<size_t>& places) {
        std::set<uint16_t> out;
        for (size_t k : places)
            out.insert(PsiGet16(pmts[k]->program_number));
        return out;
    };
    // A table the device's buffer cannot hold, in the window's own words.
    const auto tooLarge = [this](const char* table) {
        return WindowTexts.text(QStringLiteral("input")) + QStringLiteral(" (") + QLatin1String(table) + QLatin1Char(')');
    };
    // The EMM map belongs to no program: without room for it no image holds
    // together.
    if (!muxone::PrivateSectionPackets(singlemux::BuildByteTableSection(0, 0, 1, muxone::EmmMapRecords(OutputPidMap())))) {
        reasons << tooLarge("EMM map");
        return std::nullopt;
    }
    QStringList noRoom;
    // The trial gets the places still to be sent and reports what stands in the way. With places
    // 0, 1 and 2 and a PMT at 1 too long, it reports 1 as never fitting; if 0 and 2 are then tried
    // and the service map has no room, it names 2 as the one to give up.
    const hd::TUploadPlan plan = hd::PlanUpload(pmts.size(), [&](const std::vector<size_t>& sent) {
        hd::TPlanTrial trial;
        std::optional<size_t> last;
        for (size_t k : sent) {
            if (psi::CreateUploadPmtHex(pat, pmts[k], uint8_t(OutputVersion)).isEmpty()) {
                // Has to be read right after the failed build, before building the next PMT. A
                // size above 0 later marks this program as left out for its length.
                sizes[k] = LastSectionSize();
                trial.neverFit.push_back(k);
            } else {
                last = k;
            }
        }
        // Room is judged for a set whose PMTs can all be built; a program that drops out anyway
        // would take space in the maps and might cost another its place.
        if (!trial.neverFit.empty())
            return trial;
        // Those not tried are left out of the PID map and the service map;
        // while these have no room, the last program goes.
        std::vector<size_t> out;
        for (size_t k = 0; k < pmts.size(); ++k)
            if (std::find(sent.begin(), sent.end(), k) == sent.end())
                out.push_back(k);
        if (const char* table = ProgramTableWithoutRoom(numbers(out))) {
            // Repeats with every trial that fails on the same table, which is why duplicates are
            // removed before returning.
            noRoom << tooLarge(table);
            trial.lastWithoutRoom = last;
        }
        return trial;
    });
    const std::set<uint16_t> leftOut = numbers(plan.leftOut);
    // The words of no program (EMM, passed through) alone past the buffer.
    if (const char* table = ProgramTableWithoutRoom(leftOut)) {
        reasons << tooLarge(table);
        return std::nullopt;
    }
    for (size_t k : plan.leftOut)
        if (sizes[k] > 0)
            reasons << hd::SectionTooLongMessage(QStringLiteral("PMT"), sizes[k]).text(WindowTexts.isChinese());
    reasons << noRoom;
    reasons.removeDuplicates();
    return leftOut;
}

// Picks the output's PMTs that are to be sent. The plan and MakeOutputPmts both use it, so the
// programs weighed are those that go out. A PMT drops out when it is null, when its input's PMT
// sending is switched off, or when the PAT has no entry for it; the last case is reported in
// withoutPat.
std::vector<const TPmtInfo*> TFromMux_One::SentPmts(QStringList& withoutPat) const {
    const TTSForm* e = TsClass->Editor();
    const TProgramMap& programs = OutputProgramMap();
    const TPatInfo* pat = OutputPat();
    std::vector<const TPmtInfo*> sent;
    if (e->PmtLists.size() <= std::size_t(kOutputIndex))
        return sent;
    for (const TPmtInfo* pmt : e->PmtLists[kOutputIndex]) {
        if (!pmt)
            continue;
        // A program without an entry of the map is in the PAT: its PMT goes too.
        bool send = true;
        const int number = PsiGet16(pmt->program_number);
        for (int i = 0; i < std::min(ProgramMapCount(programs), ProgramMapEntries); ++i) {
            const TProgramMapEntry m = ProgramMapEntry(programs, i);
            // The first map entry with this output number decides. If it names input 3 and
            // SendPmt[3] is off, the PMT stays out, though the program keeps its PAT entry.
            if (m.OutputNumber == number) {
                send = m.InputChannel < int(e->SendPmt.size()) && e->SendPmt[std::size_t(m.InputChannel)];
                break;
            }
        }
        if (!send)
            continue;
        // Without a PAT entry the PMT would go out on PID 0, over the PAT.
        const TPatInfo* entry = pat;
        while (entry && PsiGet16(entry->program_number) != number)
            entry = entry->next;
        if (!entry) {
            withoutPat << QString::number(number);
            continue;
        }
        sent.push_back(pmt);
    }
    return sent;
}

// withoutPat grows by what SentPmts reports; programs in leftOut are skipped silently because the
// plan has already given their reasons.
QByteArray TFromMux_One::MakeOutputPmts(QStringList& withoutPat, const std::set<uint16_t>& leftOut) const {
    QByteArray pmts;
    for (const TPmtInfo* pmt : SentPmts(withoutPat))
        if (!leftOut.count(PsiGet16(pmt->program_number)))
            pmts += bytesOf(psi::CreateUploadPmtHex(OutputPat(), pmt, uint8_t(OutputVersion)));
    return pmts;
}

// Unlike the CAT and the SDT, where the first table counts, every NIT of the output is sent, each
// under its own network_id.
QByteArray TFromMux_One::MakeOutputNit() const {
    const TTSForm* e = TsClass->Editor();
    QByteArray nits;
    if (e->NitActual.size() > std::size_t(kOutputIndex))
        for (const TNitInfo* n : e->NitActual[kOutputIndex])
            if (n)
                nits += bytesOf(psi::CreateNitHex(n, uint8_t(OutputVersion), PsiGet16(n->network_id)));
    return nits;
}

// A selection of -2 means the inputs together, -3 or 8 and above the output, 0 to 7 a single
// input, and -1 nothing. Reading inputs asks first because it costs the output its programs; a No
// leaves the tables untouched. Reading the output replaces only the output and does not ask.
void TFromMux_One::ReadProgramsClick() {
    if (!TsClass)
        return;
    const WindowFill fill(*this);
    if (Busy())
        return;
    const int selected = TsClass->Editor()->GetSelectedChannel();
    const QString input = WindowTexts.text(QStringLiteral("InputChannel"));
    const QString output = WindowTexts.text(QStringLiteral("OutChannel"));
    if (selected == -1)
        return;
    if (selected == -2) {
        if (!Ask(QStringLiteral("ReadCh"), plat::MsgIcon::Question))
            return;
        ClearChannel(kOutputIndex);
        TsClass->RemoveChannelTableNodes(kOutputIndex);
        LogText(QStringLiteral("ReadChannel"), input);
        QueueInputReads();
    } else if (selected == -3 || selected >= kOutputIndex) {
        LogText(QStringLiteral("ReadChannel"), selected == -3 ? output : output + QLatin1Char('1'));
        ChannelCaptures[kOutputIndex].clear();
        QueueChannelRead(muxone::kOutputChannel);
    } else {
        if (!Ask(QStringLiteral("ReadChOne"), plat::MsgIcon::Question))
            return;
        ChannelCaptures[std::size_t(selected)].clear();
        LogText(QStringLiteral("ReadChannel"), input + QString::number(selected + 1));
        // Must run before QueueChannelRead, which clears the input's tables: the output's entries
        // are taken away while the programs they refer to still exist.
        TsClass->RemoveInputProgramsFromOutput(selected, kOutputIndex);
        QueueChannelRead(selected);
    }
    SendNextDatagram();
}

// A countdown other than -1 marks a search in progress, and Busy asks before another operation
// disturbs it. The old tables stay until the device reports the search finished.
void TFromMux_One::SearchProgramsClick() {
    if (Busy() || !Ask(QStringLiteral("SearchALL"), plat::MsgIcon::Question))
        return;
    LogText(QStringLiteral("Searching"), QString());
    CommandQueue.Add(muxone::SearchAllDatagram());
    SearchCountdown = 9;
    SendNextDatagram();
}

// ---- replies ----

void TFromMux_One::HandleDeviceMessage(TMessage& message) {
    TBaseForm::HandleDeviceMessage(message);
    // A datagram that cannot be read has no further effect.
    try {
        int commands = -1;
        int polls = 0;
        switch (message.WParam) {
        case DeviceData:
            if (const auto text = ReplyList.TakeFirst())
                HandleDatagram(*text);
            break;
        case DeviceDisconnected:
            // Cleared before the event is handled further, so nothing queued for the lost
            // connection goes out when the device returns, and no old request is left for a late
            // answer to match.
            CommandQueue.Clear();
            InFlight.clear();
            HandleConvention(message, commands, polls);
            break;
        case DeviceLoggedIn:
        case DeviceError:
            HandleConvention(message, commands, polls);
            break;
        case SendNextEvent:
            SendHead();
            break;
        default:
            break;
        }
    } catch (const std::exception&) {
    }
}

void TFromMux_One::DeviceLoggedInDone() {
    SearchCountdown = -1;
}

// A lost connection ends the search as far as the window knows; a countdown left standing would
// make Busy ask about it for ever. DeviceLoggedInDone resets it for the same reason.
void TFromMux_One::DeviceDisconnectedDone() {
    SearchCountdown = -1;
}

// The step that drives the queue: check the datagram, match it with the request in flight, use its
// content, send the next request. A datagram with a foreign head makes the request go out again,
// while a truncated or unexpected one is dropped and the queue waits. When the queue runs empty
// the operation is over and its success may be logged.
void TFromMux_One::HandleDatagram(const QString& text) {
    // The device counts as connected from its first datagram.
    if (TreeNode && TreeNode->ImageIndex() == TreeImageOffline) {
        ShowLinkInTree(TreeImageOnline);
        if (StateTile)
            StateTile->SetLamp(TFormStates::LampOnline);
        Log(WindowTexts.text(QStringLiteral("ConOK")));
    }
    const WindowFill fill(*this);
    const QByteArray d = QByteArray::fromHex(text.left(4000).toLatin1());
    if (d.size() < 2 || uint8_t(d[0]) != 0x20 || uint8_t(d[1]) != 0x12) {
        SendInFlightAgain();
        return;
    }
    // A datagram cut short of its own head or count is no answer: nothing is
    // taken from it and the queue waits, as for a datagram that got none.
    if (muxone::IsCutShort(d))
        return;
    const auto segment = muxone::ReadDataSegment(d);
    // Filled by AskedSegment and compared from segment 1 on. The first request goes out with last
    // 0, since the number of segments is unknown until the answer: asked 0 of 0, the device may
    // answer 0 of 3, and the request for segment 1 then carries 3, which its answer must repeat.
    int last = 0;
    const auto asked = AskedSegment(last);
    // A segment other than the one in flight asks for (a repeat, a late one
    // of a read given up, another channel's) is no answer: nothing is taken
    // from it and the queue waits for the answer.
    if (segment && (!asked || asked->first != segment->channel || asked->second != segment->segment ||
                    (segment->segment > 0 && segment->last != last)))
        return;
    // Cleared before the content is used, so a repeat of this segment matches nothing and cannot
    // be taken twice.
    InFlight.clear();
    if (segment) {
        TakeSegment(segment->channel, segment->segment, segment->last, segment->payload);
    } else if (const auto message = muxone::ReadTextMessage(d)) {
        DeviceMessage = *message;
        if (*message == kSearchDone) {
            Log(WindowTexts.text(QStringLiteral("SearchYes")));
            // The output is reset before the inputs are read again, because its maps refer to
            // programs found before the search. The queue then holds the reset followed by eight
            // reads.
            QueueOutputReset();
            ClearChannel(kOutputIndex);
            if (TsClass)
                TsClass->RemoveChannelTableNodes(kOutputIndex);
            LogText(QStringLiteral("ReadChannel"), WindowTexts.text(QStringLiteral("InputChannel")));
            QueueInputReads();
        } else if (*message != "Completed") {
            LogText(QStringLiteral("Searching"), plat::fromCp936(*message));
        }
    }
    if (!CommandQueue.IsEmpty()) {
        SendHead();
    } else if (text.compare(muxone::HelloDatagram(), Qt::CaseInsensitive) != 0) {
        // The read ends here: a channel whose capture is still open or never
        // came was not read.
        if (!CaptureArea.EndRead())
            ChannelLeftOut = true;
        // Each answer that leaves the queue empty takes one off the running search's countdown;
        // until it reaches -1 the success line is held back.
        if (SearchCountdown != -1)
            --SearchCountdown;
        // A read that left a channel out ended on that channel's line.
        if (SearchCountdown == -1 && !std::exchange(ChannelLeftOut, false))
            Log(WindowTexts.text(QStringLiteral("SendOK")));
    }
}

// Reads our own request with the parser for answers, as both have the same 13-byte head. 20 12 02
// 01 02 00 06 00 90 00 02 01 03 gives channel 2, segment 1 and last 3. A greeting, a search or a
// write chunk is of another kind and gives nothing, so no data segment is accepted while one of
// these is open.
std::optional<std::pair<int, int>> TFromMux_One::AskedSegment(int& last) const {
    // The request in flight has the head of a data segment: channel, segment, last.
    const auto request = muxone::ReadDataSegment(QByteArray::fromHex(InFlight.toLatin1()));
    if (!request)
        return std::nullopt;
    last = request->last;
    return std::pair{request->channel, request->segment};
}

// Adds one segment to the capture area and asks for the following one until last is reached. The
// request is placed at the head of the queue, and HandleDatagram sends it right after this
// returns.
void TFromMux_One::TakeSegment(int ch, int segment, int last, const QByteArray& payload) {
    const int index = ch == muxone::kOutputChannel ? kOutputIndex : ch;
    if (index < 0 || index > kOutputIndex)
        return;
    // Segment 0 starts the channel's capture afresh.
    const qsizetype held = segment == 0 ? 0 : CaptureArea.HeldBytes();
    if (held + payload.size() > kCaptureBytes) {
        // The rest of this channel is not asked for; the next read goes on.
        LogText(QStringLiteral("CaptureFull"), QString::number(ch, 16));
        // Keeps the success line from being logged for this read. No further segment is queued, so
        // the next channel's request is at the head again.
        ChannelLeftOut = true;
        CaptureArea.Clear();
        return;
    }
    // last is a number counted from 0, the capture area wants the count of segments: last 3 means
    // four.
    CaptureArea.Take(index, segment, last + 1, payload);
    if (last != segment)
        QueueSegmentRequest(ch, segment + 1, last);
}

// Stores the bytes before parsing, because ParseChannelCapture takes them from ChannelCaptures,
// and turns the index back into the device's channel number. With OutputWhole set, WriteConfig may
// send the output even if the user changed nothing.
void TFromMux_One::CaptureCameWhole(int index, QByteArrayView capture) {
    ChannelCaptures[std::size_t(index)] = capture.toByteArray();
    ParseChannelCapture(index == kOutputIndex ? muxone::kOutputChannel : index);
    if (index == kOutputIndex)
        OutputWhole = true;
}

void TFromMux_One::CaptureNotWhole(int index) {
    // Nothing of it is kept: its tables stay as its read left them (cleared).
    ChannelCaptures[std::size_t(index)].clear();
    // An incomplete output must not be written back, since the image would replace the device's
    // configuration with a partial one.
    if (index == kOutputIndex)
        OutputWhole = false;
}
