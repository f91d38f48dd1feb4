// The IP-to-QAM unit's program read, search and save behind its channel
// editor's buttons, and the input table parts the device answers with,
// put together and parsed into the editor's channel lists.
#include "devmgr/devices/IP_QAM.h"

#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/devices/InputMuxFrame.h"
#include "devmgr/psi/SectionBuffers.h"
#include "devmgr/tseditors/TSClass12.h"
#include "platform/Controls.h"
#include "platform/TreeView.h"

namespace {

// Outputs are numbered behind the inputs in the editor, so output o is channel InputCount + o.
// With 8 inputs, output 2 is channel 10.
constexpr int kOutputs = 12;

} // namespace

// Replaces "%s" wherever it stands in the text found under the key; a text without it comes back
// unchanged.
QString TForm_12_IP_QAM::Formatted(const char* key, const QString& argument) const {
    return WindowTexts.text(QString::fromLatin1(key)).replace(QLatin1String("%s"), argument);
}

// The length field counts the bytes behind it: two for the parameter, two for the channel count
// and one a channel. "0101" with 0x1012 and channel 2 gives 0101 0005 1012 0001 02.
QString TForm_12_IP_QAM::ChannelRequest(const char* op, int parameterId, const std::vector<int>& channels) {
    const int n = int(channels.size());
    QString text = QString::fromLatin1(op) + hd::ToHex(n + 4, 4) + hd::ToHex(parameterId, 4) + hd::ToHex(n, 4);
    for (int c : channels)
        text += hd::ToHex(c, 2);
    return text;
}

// More than a text builder: it marks the output's stores as awaiting new data, so call it only
// when the three commands are really queued. Callers add 3 to OutstandingCount for them.
QStringList TForm_12_IP_QAM::OutputReadBacks(int output) {
    QamReadBackArea.Expect(output);
    QamProgramTables.Expect(output);
    // Dropped as the read is asked for, so a mark from an earlier read cannot vouch for this one.
    PidMapsWhole[size_t(output)] = false;
    const QString o = hd::ToHex(output, 2);
    return {"0103000510230001" + o, "0103000510210001" + o, "0103000510130001" + o};
}

// Takes an input or an output channel. Pass withPrograms when an input is emptied while the
// outputs stay, since they may still carry its programs; it is not needed when the outputs are
// cleared too, or for an output itself.
void TForm_12_IP_QAM::ClearEditorChannel(int channel, bool withPrograms) {
    TTSForm12* editor = TsClass->Editor();
    // Counted before the tables go; a different count afterwards is how the end of this method
    // learns that associations were removed.
    const size_t associations = editor->CaAssociations.size();
    if (withPrograms)
        for (int o = 0; o < kOutputs; ++o)
            TsClass->RemoveInputProgramsFromOutput(channel, editor->InputCount + o);
    TsClass->ClearChannelTables(channel);
    TsClass->RemoveChannelTableNodes(channel);
    // The records parsed for an input go with its lists.
    if (channel < editor->InputCount)
        ParsedInputs.Free(channel, editor->KeptCopies);
    // An output's associations went with its tables: the list is no longer
    // the device's until it is read again.
    if (editor->IsOutputChannel(channel)) {
        const int o = channel - editor->InputCount;
        if (editor->CaAssociations.size() != associations)
            CaAssociationBlocks.Lost(o);
    }
}

// The common gate of the read, search and save buttons; an empty result means the click ends
// there. As the handlers use it, selected is a channel from 0, -1 for no choice, -2 for a group of
// eight inputs and -3 for the outputs together.
std::optional<TForm_12_IP_QAM::TEditorPick> TForm_12_IP_QAM::EditorPick() {
    if (!TsClass || Busy())
        return std::nullopt;
    if (IpTable.IpTableChanged) {
        Tell(QStringLiteral("IN_Info_Change"), plat::MsgIcon::Information);
        return std::nullopt;
    }
    TEditorPick pick;
    pick.inputs = TsClass->Editor()->InputCount;
    // The call also fills pick.group through its argument, which the handlers need when selected
    // is -2.
    pick.selected = TsClass->Editor()->GetSelectedChannel(pick.group);
    return pick;
}

namespace {

// A null sender counts as not the button, so the handler goes on by the selection.
bool isAllButton(QObject* sender, const char* name) {
    return sender && sender->objectName().toUpper() == QString::fromLatin1(name).toUpper();
}

bool answeredNo(QWidget* owner, const QString& text) {
    return plat::messageBox(text, Glob ? Glob->GetSelfCaption() : QString(), plat::MsgIcon::Question,
                            plat::MsgButtons::YesNo, owner) == plat::MsgResult::No;
}

// The range (8, 8) gives 8 to 15; a count of 0 gives an empty list.
std::vector<int> channelRange(int first, int count) {
    std::vector<int> out;
    for (int c = first; c < first + count; ++c)
        out.push_back(c);
    return out;
}

} // namespace

// Each branch that reads empties the lists concerned, then sets OutstandingCount to the number of
// commands it queues. Inputs of one request share a command, while an output takes three.
void TForm_12_IP_QAM::EditorReadClick(QObject* sender) {
    const auto pick = EditorPick();
    if (!pick)
        return;
    // These names bind by the order of TEditorPick's members, not by name; reordering that struct
    // would swap the numbers without an error.
    const auto [inputs, group, selected] = *pick;
    // Adds 1 + 12 * 3 = 37 to OutstandingCount and does not reset it, so the caller must set the
    // starting value first.
    const auto queueOutputReads = [&] {
        // Its length says 5 for the four bytes that follow; the device
        // takes it so.
        CaAssociationBlocks.Emptied();
        CommandQueue.Add(QStringLiteral("0103000510330000"));
        ++OutstandingCount;
        for (int o = 0; o < kOutputs; ++o) {
            CommandQueue.AddStrings(OutputReadBacks(o));
            OutstandingCount += 3;
        }
    };
    if (isAllButton(sender, "ReadAllButton")) {
        for (int c = 0; c < inputs + kOutputs; ++c)
            ClearEditorChannel(c, false);
        // One for the input request; the output reads bring it to 38.
        OutstandingCount = 1;
        CommandQueue.Add(ChannelRequest("0102", 0x1012, channelRange(0, inputs)));
        queueOutputReads();
        LogKey("ReadALL");
        return;
    }
    if (selected == -3) {
        for (int o = 0; o < kOutputs; ++o)
            ClearEditorChannel(inputs + o, false);
        OutstandingCount = 0;
        queueOutputReads();
        Log(Formatted("ReadChannel", WindowTexts.text("OutChannel") + "1---" + QString::number(kOutputs)));
        return;
    }
    // The group counts from 0. Group 1 is shown to the user as 9---16, while the request carries
    // channels 8 to 15.
    if (selected == -2) {
        const QString range = QString::number(8 * group + 1) + "---" + QString::number(8 * group + 8);
        if (answeredNo(this, Formatted("ReadCh", range)))
            return;
        for (int c = 8 * group; c < 8 * group + 8; ++c)
            ClearEditorChannel(c, true);
        OutstandingCount = 1;
        CommandQueue.Add(ChannelRequest("0101", 0x1012, channelRange(8 * group, 8)));
        Log(Formatted("ReadChannel", WindowTexts.text("InputChannel") + range));
        return;
    }
    if (selected == -1) {
        Tell(QStringLiteral("selectno"), plat::MsgIcon::Information);
        return;
    }
    if (selected < inputs) {
        if (answeredNo(this, Formatted("ReadCh", QString::number(selected + 1))))
            return;
        ClearEditorChannel(selected, true);
        OutstandingCount = 1;
        CommandQueue.Add(ChannelRequest("0101", 0x1012, {selected}));
        Log(Formatted("ReadChannel", WindowTexts.text("InputChannel") + QString::number(selected + 1)));
        return;
    }
    // What is left here is an output: the negative choices and the inputs have returned above.
    ClearEditorChannel(selected, false);
    OutstandingCount = 0;
    CommandQueue.AddStrings(OutputReadBacks(selected - inputs));
    OutstandingCount += 3;
    Log(Formatted("ReadChannel", WindowTexts.text("OutChannel") + QString::number(selected - inputs + 1)));
}

// Inputs alone can be searched. The lists are emptied after the user agrees and before the request
// is queued, so a refused question leaves the editor as it was.
void TForm_12_IP_QAM::EditorSearchClick(QObject* sender) {
    const auto pick = EditorPick();
    if (!pick)
        return;
    const auto [inputs, group, selected] = *pick;
    const auto withNumbers = [this](const char* key, std::initializer_list<int> numbers) {
        return WithNumbers(WindowTexts.text(QString::fromLatin1(key)), numbers);
    };
    // One request carries the whole channel list, hence a count of 1. The part from "|" on is
    // appended after the length was worked out and is not counted in it.
    const auto start = [&](const std::vector<int>& channels, const QString& what) {
        ProgramSearchRunning = true;
        OutstandingCount = 1;
        CommandQueue.Add(ChannelRequest("0101", 0x1010, channels) + "|60000");
        Log(Formatted("Searching", WindowTexts.text("InputChannel") + what));
    };
    if (isAllButton(sender, "SearchAllButton")) {
        if (answeredNo(this, withNumbers("SearchALL1", {1, inputs})))
            return;
        // The outputs are emptied as well, so there is no need to take the inputs' programs out of
        // them one by one.
        for (int c = 0; c < inputs + kOutputs; ++c)
            ClearEditorChannel(c, false);
        start(channelRange(0, inputs), "1---" + QString::number(inputs));
        return;
    }
    if (selected == -2) {
        if (answeredNo(this, withNumbers("SearchALL1", {8 * group + 1, 8 * group + 8})))
            return;
        for (int c = 8 * group; c < 8 * group + 8; ++c)
            ClearEditorChannel(c, true);
        start(channelRange(8 * group, 8), QString::number(8 * group + 1) + "---" + QString::number(8 * group + 8));
        return;
    }
    if (selected == -1) {
        Tell(QStringLiteral("selectno"), plat::MsgIcon::Information);
        return;
    }
    // Catches the choice of the outputs together (-3) and a single output, neither of which has
    // anything to search.
    if (selected < 0 || selected >= inputs)
        return;
    if (answeredNo(this, withNumbers("SearchALL", {selected + 1})))
        return;
    ClearEditorChannel(selected, true);
    start({selected}, QString::number(selected + 1));
}

// Saving concerns outputs. The uploads are built first and the associations sent once at the end,
// because they depend on the programs the uploads left out.
void TForm_12_IP_QAM::EditorSaveClick(QObject* sender) {
    const auto pick = EditorPick();
    if (!pick)
        return;
    const auto [inputs, group, selected] = *pick;
    // The outputs whose slots this save leaves on the device (all but the
    // one saved, when one is): their associations stay as the device has them.
    const auto outputsKept = [this](int saved) {
        // With saved = 2 the result holds the other eleven outputs, and 2 itself if its slots were
        // left out. With -1 it holds just those left out. SlotsLeftOut is read at the call, after
        // the uploads were built.
        std::set<int> kept;
        for (int o = 0; o < kOutputs; ++o)
            if (SlotsLeftOut[size_t(o)] || (saved >= 0 && o != saved))
                kept.insert(o);
        return kept;
    };
    if (isAllButton(sender, "SaveAllButton") || selected == -3) {
        // Needs its name: it has to live until the branch ends, and an unnamed object would be
        // gone before the next statement.
        const TOneBox box(*this);
        OutstandingCount = 0;
        std::vector<int> channels;
        for (int o = 0; o < kOutputs; ++o)
            channels.push_back(inputs + o);
        QamOutputsNotRead(channels);
        // One collection runs through the twelve uploads, so the association step sees what was
        // left out of each.
        tsedit::TProgramsLeftOut leftOut;
        for (const int channel : channels)
            BuildQamOutputUpload(channel, &leftOut);
        SendCaAssociations(leftOut, outputsKept(-1));
        return;
    }
    if (selected == -2 || selected == -1) {
        Tell(QStringLiteral("selectoutno"), plat::MsgIcon::Information);
        return;
    }
    if (selected < inputs)
        return;
    const TOneBox box(*this);
    OutstandingCount = 0;
    QamOutputsNotRead({selected});
    tsedit::TProgramsLeftOut leftOut;
    BuildQamOutputUpload(selected, &leftOut);
    SendCaAssociations(leftOut, outputsKept(selected - inputs));
}

// ---- the input table parts ----

void TForm_12_IP_QAM::HandleInputTablePart(int parameterId) {
    TTSForm12* editor = TsClass ? TsClass->Editor() : nullptr;
    const QByteArray data = RegisterImage.Data(parameterId);
    const int length = RegisterImage.Length(parameterId);
    // Both the stated length and the bytes held must cover the four-byte header before it is read.
    if (!editor || length < 4 || data.size() < 4)
        return;
    // Header bytes 1 to 3 are the channel, the number of parts and this part's index, the last
    // counted from 0. Byte 0 is not used here.
    const int channel = uint8_t(data[1]);
    const int parts = uint8_t(data[2]);
    const int k = uint8_t(data[3]);
    // The payload as the device gave its length, checked before it is copied.
    const int payload = length - 4;
    // What does not fit the store is dropped, never written past it.
    if (k >= PartSlots || payload > PartSize || payload > data.size() - 4 || channel >= editor->InputCount) {
        Log(QStringLiteral("Input table part dropped: channel %1, part %2 of %3, %4 bytes")
                .arg(channel + 1)
                .arg(k)
                .arg(parts)
                .arg(payload));
        return;
    }
    // A part of another input, or a first part, starts the store afresh;
    // the input is split once every part of it came whole.
    PartStore.Take(channel, k, parts, QByteArrayView(data).sliced(4, payload));
}

// Cuts the stream into runs of 188-byte packets, each ending where the next packet starts a new
// unit or is a null packet. For start, continuation, start, the first run has 376 bytes and the
// second 188. A tail shorter than a packet is ignored.
void TForm_12_IP_QAM::SplitInputStream(int channel, QByteArrayView stream) {
    constexpr int packet = 188;
    QByteArray run;
    bool dropping = false;
    for (int at = 0; at + packet <= stream.size(); at += packet) {
        // An oversized run is skipped up to the next start; otherwise its remaining packets would
        // be taken for the beginning of a run.
        if (!dropping && run.size() + packet > RunArea) {
            Log(QStringLiteral("Input table run past %1 bytes dropped: channel %2").arg(RunArea).arg(channel + 1));
            run.clear();
            dropping = true;
        }
        if (!dropping)
            run += stream.sliced(at, packet).toByteArray();
        // The next packet, or at the end the run's first, decides whether
        // the run is complete.
        const QByteArray next =
            at + 2 * packet <= stream.size() ? stream.sliced(at + packet, 5).toByteArray() : run.left(5);
        // Bit 0x40 is the transport packet's payload unit start flag. The size test matters at the
        // end of the stream, where a dropped run is empty and offers no five bytes.
        const bool starts = next.size() == 5 && uint8_t(next[0]) == 0x47 && (uint8_t(next[1]) & 0x40);
        const bool null = next == QByteArray::fromHex("471FFF10FF");
        if (starts || null) {
            if (!dropping)
                ParseInputRun(channel, run);
            run.clear();
            dropping = false;
        }
    }
    TsClass->ShowChannelTables(channel);
}

void TForm_12_IP_QAM::ParseInputRun(int channel, const QByteArray& run) {
    // Null packets carry no tables, and byte 4 is read further down, so a run needs five bytes at
    // least.
    if (run.size() < 5 || run.left(5) == QByteArray::fromHex("471FFF10FF"))
        return;
    // The first packet whole, the further ones without their headers.
    QByteArray joined = run.left(188);
    // Dropping the repeated headers makes a section that spans packets continuous: 376 bytes of
    // run become 188 + 184 = 372.
    for (int at = 188; at + 188 <= run.size(); at += 188)
        joined += run.mid(at + 4, 184);
    // The run's section, and a PMT directly behind a PMT, each only when
    // it came whole.
    for (QByteArrayView section :
         psi::ReadSections(psi::SectionBuffer::QamInputRun, joined, 5 + uint8_t(joined[4])).WholeSections())
        NoteParsed(channel, ParseInputSection(section.toByteArray()));
}

// Files a parsed section under its channel by table id: PAT, CAT, PMT, and the NIT and SDT of the
// actual stream. Other ids leave before the version is touched.
void TForm_12_IP_QAM::NoteParsed(int channel, const TParsedSection& p) {
    TTSForm12* editor = TsClass->Editor();
    const size_t c = size_t(channel);
    // One element a section, its records noted as the window's.
    const auto keep = [&](auto& lists, auto* records) {
        // The same pointer goes into the editor's list and into ParsedInputs, through which
        // ClearEditorChannel frees it. A record listed but not noted would miss that release.
        lists[c].push_back(records);
        ParsedInputs.Note(channel, records);
    };
    switch (p.tableId) {
    case 0x00:
        keep(editor->PatLists, p.pat);
        // Pushed along with the PAT so that both lists keep matching positions.
        editor->PatTsIds[c].push_back(uint32_t(p.tsId));
        editor->SetChannelImage(channel, 1);
        break;
    case 0x01: keep(editor->CatLists, p.cat); break;
    case 0x02: keep(editor->PmtLists, p.pmt); break;
    case 0x40: keep(editor->NitActual, p.nit); break;
    case 0x42: keep(editor->SdtActual, p.sdt); break;
    default: return;
    }
    // There is one version a channel, so the section parsed last decides it. The mask keeps the
    // five bits of a table version.
    if (c < editor->Versions.size())
        editor->Versions[c] = uint32_t(p.version & 0x1F);
}
