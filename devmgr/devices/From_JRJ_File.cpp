// The multiplexer-scrambler's local settings file: the write's own command
// texts, one a line, and loading them back through the read-back blocks and
// their display routines, as if the device had answered. Nothing of a
// loaded file reaches the device until the user writes.
#include "devmgr/devices/From_JRJ_unit.h"

#include "devmgr/core/Glob.h"
#include "devmgr/core/LocalFiles.h"
#include "devmgr/core/Main.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "platform/FileDialogs.h"

#include <algorithm>

using namespace scrambler;

namespace {

const QString kJrjFileFilter = QStringLiteral("*.VQCon|*.VQCon");

} // namespace

bool TForm_JRJ::LocalFileLines(QStringList& lines) {
    BuildContent();
    if (!CommitTypedFields() || !AssociationsValid())
        return false;
    TellAssociationsLeftOut();
    // What a write would leave out (the device did not send it whole and
    // nobody set it) stays out of the file, named in the same box: a load
    // would make it the operator's.
    ChooseSettingsSent(true);
    // A NIT that does not fit or cannot be built is left out of the file.
    QStringList nit;
    if (SettingSent(OutputNitKey()))
        AddNitWrite(nit);
    lines << SentParameterCommands() << SentCaSetCommands();
    if (SettingSent(SettingKey(SubAcInfo)))
        lines << AcInfoCommands();
    for (int channel : {Input1, Input2})
        for (int caSet = 0; caSet < 4; ++caSet)
            if (SettingSent(AssociationKey(channel, caSet)))
                AddAssociationWrites(channel, caSet, lines);
    lines << nit;
    if (SettingSent(SettingKey(SubProgram))) {
        lines << StartProgramWriteCommand();
        for (int channel : {Input1, Input2}) {
            if (SettingSent(SettingKey(SubChannel, channel)))
                lines << BuildCatCommand(channel);
            AddProgramWrites(channel, lines);
        }
        lines << FinishWriteCommand();
    }
    for (int channel : {Input1, Input2})
        if (SettingSent(SettingKey(SubPassThrough, channel)))
            lines << BuildPassThroughCommand(channel);
    return true;
}

void TForm_JRJ::SaveToLocalFile() {
    if (FirstShowPending || !TreeDate || !FormMain)
        return;
    plat::TOpenDialog dialog(plat::FileDialogKind::Save);
    dialog.Filter = kJrjFileFilter;
    if (!dialog.Execute(this))
        return;
    QStringList lines;
    if (!LocalFileLines(lines))
        return;
    SaveConfigFile(dialog.FileName, lines, *TreeDate, FormMain->siLang_FormMain);
}

void TForm_JRJ::LoadFromLocalFile() {
    if (FirstShowPending || !TreeDate || !FormMain)
        return;
    // Replies still to come would land between the file's values.
    if (RefuseWhileBusy(OutstandingCount))
        return;
    Dialog1.Filter = kJrjFileFilter;
    if (!Dialog1.Execute(this))
        return;
    QStringList lines;
    if (LoadConfigFile(Dialog1.FileName, lines, *TreeDate, FormMain->siLang_FormMain) != LoadConfigLoaded)
        return;
    BuildContent();
    // The program lines make the entries of the association page anew: an
    // entry keeps its values but for the blocks the file holds.
    std::vector<TAcAssociationEntry> entries;
    for (const auto& [node, entry] : m_associations)
        entries.push_back(*entry);
    // A file holds what a write would send: what it leaves out stays as the
    // window has it, and only what it holds becomes the operator's.
    const auto holds = [&lines](int sub) {
        return std::ranges::any_of(lines, [sub](const QString& line) { return line.mid(16, 4).toInt(nullptr, 16) == sub; });
    };
    if (holds(ClearAcList)) {
        // The list is the file's from here, whatever the device sent.
        ListView3->Items.Clear();
        m_settingsTyped.insert(SettingKey(SubAcInfo));
        FillAcLists();
    }
    if (holds(StartProgramWrite)) {
        // So is the program list, also of an input whose CAT it leaves out.
        m_settingsTyped.insert(SettingKey(SubProgram));
        ClearPrograms(0);
        ClearPrograms(1);
    }
    // The associations name programs that the file's program lines bring
    // in after them: they are applied once the programs are there.
    QStringList associations;
    for (const QString& line : std::as_const(lines)) {
        if (line.mid(16, 4).toInt(nullptr, 16) == SetAssociation)
            associations << line;
        else
            LoadLocalLine(line);
    }
    for (const auto& [node, entry] : m_associations)
        for (const TAcAssociationEntry& was : entries)
            if (was.channelIndex == entry->channelIndex && was.inputProgramNumber == entry->inputProgramNumber) {
                entry->acIndex = was.acIndex;
                entry->ecmPid = was.ecmPid;
            }
    for (const QString& line : std::as_const(associations))
        LoadLocalLine(line);
    RzCheckTree1Change(RzCheckTree1->Selected());
    plat::messageBox(FormMain->siLang_FormMain.text(QStringLiteral("LoadOK")), Glob ? Glob->GetSelfCaption() : QString(),
                     plat::MsgIcon::None, plat::MsgButtons::OK, FormMain);
}

void TForm_JRJ::LoadLocalLine(const QString& line) {
    const QString rest = line.mid(16);
    if (Glob)
        Glob->AddLog(rest);
    bool ok = false;
    const int sub = rest.left(4).toInt(&ok, 16);
    const QByteArray data = QByteArray::fromHex(rest.mid(4).toLatin1()).leftJustified(2000, '\0', true);
    if (!ok)
        return;
    switch (sub) {
    case SetCat:
        // The CA system ids and the rate are the channel's own as last read,
        // not those of whichever channel's summary came last.
        if (const int index = uint8_t(data[0]) - Input1; (index == 0 || index == 1) && m_channelRecords[index])
            ChannelBlock.CopyFrom(m_channelRecords[size_t(index)]->Bytes());
        ChannelBlock.SetU8(6, uint8_t(data[0]));
        ChannelBlock.SetBytes(35, data.mid(1, 42));
        ShowChannelSummary(false);
        SettingLoaded(SettingKey(SubChannel, uint8_t(data[0])), ChannelBlock);
        break;
    case SetProgram:
        // The record's bytes 8..255, two bytes the command leaves out, the flag.
        ProgramBlock.SetBytes(6, data.left(250) + QByteArray(2, '\0') + data.mid(250, 2));
        ShowProgram();
        break;
    case SetNit:
        NitBlock.SetBytes(7, data.left(1025));
        NitBlock.SetU8(6, Output);
        ShowNit();
        OutputNitTyped();
        break;
    case SetPassThrough:
        PassThroughBlock.SetBytes(6, data.left(65));
        ShowPassThrough();
        m_settingsTyped.insert(SettingKey(SubPassThrough, uint8_t(data[0])));
        break;
    case SetTsParameters:
        TsParamBlock.SetBytes(6, data.left(10));
        ShowTsParameters();
        SettingLoaded(SettingKey(SubTsParameters), TsParamBlock);
        break;
    case SetCaSet:
        CaSetBlock.SetBytes(6, data.left(38));
        ShowCaSet();
        SettingLoaded(SettingKey(SubCaSet, CaSetBlock.CaIndex()), CaSetBlock);
        break;
    case SetKeyPeriod:
        KeyPeriodBlock.SetBytes(6, data.left(2));
        ShowKeyPeriod();
        SettingLoaded(SettingKey(SubKeyPeriod), KeyPeriodBlock);
        break;
    case SetAcInfo:
        AcInfoBlock.SetBytes(6, data.left(274));
        ShowAcInfo();
        break;
    case SetAssociation:
        AssociationBlock.SetBytes(6, data.left(492));
        ShowAssociation();
        m_settingsTyped.insert(AssociationKey(AssociationBlock.U8(6), AssociationBlock.U8(7)));
        break;
    default: break;
    }
}
