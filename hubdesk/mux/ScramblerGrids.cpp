// The scrambling multiplexer page's property grids: the output grid beside
// RzCheckTree1 shows and stores the selected output program or NIT node,
// the input grid beside TreeView8 only shows what the device reported.
#include "common/HexText.h"
#include "hubdesk/SectionScratch.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/SectionRecords.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <cstdint>
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/mux/ProgramRecords.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nit/NitTreeShapes.h"
#include "platform/Codepage.h"

#include <QAction>

namespace pr = programrecords;
using plat::TGridRow;
using plat::TTreeNode;
using plat::TVerticalGrid;

namespace {

// flagRow shows the first choice for true and the second for false, here and in kFreeCaMode, so
// the order carries the meaning.
const QStringList kYesNo{"YES", "NO"};
// The section stores a position in this list, counted from 1, so a new order would change what
// stored values mean.
const QStringList kRunningStatus{"Stop", "Run after a moment", "Pause", "Running"};
const QStringList kFreeCaMode{"Scramble", "Free"};
// Program and provider names as the program record carries them.
constexpr int kNameBytes = 24;

// "0" false; "-1", any other number, "True" true; none for anything else.
std::optional<bool> Boolean(const QString& text) {
    if (text == QLatin1String("True"))
        return true;
    if (text == QLatin1String("False"))
        return false;
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<bool>(v != 0) : std::nullopt;
}

// Choice n (1-based) of the list; empty for anything else, a text that is
// no number included.
QString Choice(const QStringList& choices, const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= 1 && n <= choices.size() ? choices[n - 1] : QString();
}

// No value at all (nullopt) is for rows that only head a group; an empty text is a value that
// happens to be blank. The row is returned so that the caller can make it read-only.
TGridRow* AddRow(TVerticalGrid* grid, const QString& parent, const QString& caption,
                 const std::optional<QString>& value, const QStringList& choices = {}) {
    TGridRow* r = grid->AddEditorRow(parent, caption);
    r->SetValue(value);
    if (!choices.isEmpty())
        r->SetListEditor(choices);
    return r;
}

} // namespace

// Climbs until the node is no deeper than level. A node already at or above that level comes back
// itself, so its depth has to be checked separately; null gives null.
plat::TTreeNode* MuxPrograms::AncestorAt(plat::TTreeNode* n, int level) {
    while (n && n->Level() > level)
        n = n->Parent();
    return n;
}

// Fills the grid for one program from the O_ keys (input) or the N_ keys (output).
// ApplyScramblerProgramEdit recognises an edited row by its category text, position and caption
// number, so captions and row order have to change in both places together.
void MuxPrograms::ShowScramblerProgramRows(TVerticalGrid* grid, int c, int p, bool input) {
    auto item = [&](const char* key) { return ProgramValue(QString::fromLatin1(key), c, p); };
    const QString pat = QStringLiteral("1.PAT"), pmt = QStringLiteral("2.PMT"), sdt = QStringLiteral("3.SDT");
    grid->AddCategory(pat);
    AddRow(grid, pat, QStringLiteral("1.") + frm.text.ProgramNumberCaption, item(input ? "O_Pro_No" : "N_Pro_No"));
    AddRow(grid, pat, QStringLiteral("2.PMT_PID"), item(input ? "O_pmt_pid" : "N_pmt_pid"));
    grid->AddCategory(pmt);
    AddRow(grid, pmt, QStringLiteral("1.PCR_PID"), item(input ? "O_pcr_pid" : "N_pcr_pid"));
    const QString ecm = QStringLiteral("2.ECM_PID");
    // The group rows count among the children of 2.PMT: PCR is row 0, ECM row 1 and video row 2,
    // the positions the edit goes by.
    AddRow(grid, pmt, ecm, std::nullopt);
    QString video = item(input ? "O_video_pid" : "N_video_pid");
    // With state "0" the video PID stays in the section and only its display is blank.
    if (!input && item("video_pid_stat") == QLatin1String("0"))
        video.clear();
    AddRow(grid, pmt, QStringLiteral("3.") + frm.text.VideoPidCaption, video);
    const QString audio = QStringLiteral("4.") + frm.text.AudioPidCaption;
    const QString priv = QStringLiteral("5.") + frm.text.PrivatePidCaption;
    AddRow(grid, pmt, audio, std::nullopt);
    AddRow(grid, pmt, priv, std::nullopt);
    // One row "[i]" per stream the output carries (the input: per stream).
    struct Streams {
        QString group;
        const char *outputKey, *inputKey, *stateKey;
        bool ecm;
    };
    const Streams streams[] = {{ecm, "N_ECM_PID", "O_ECM_PID", "ECM_PID_stat", true},
                               {audio, "N_audio_pid", "O_audio_pid", "audio_pid_stat", false},
                               {priv, "N_Pri_PID", "O_Pri_PID", "Pri_PID_stat", false}};
    for (const Streams& s : streams) {
        const QString pids = item(input ? s.inputKey : s.outputKey);
        const int count = int(pids.count(pr::SubItemEnd));
        // A state that is no number shows no stream row.
        const std::optional<uint32_t> state = input ? std::optional<uint32_t>(0) : pr::DecimalWord(item(s.stateKey));
        for (int i = 0; state && i < count; ++i) {
            const QString pid = SettingsStore::GetField(pids, pr::SubItemEnd, i + 1);
            if (input) {
                AddRow(grid, s.group, QStringLiteral("[%1]").arg(i), pid);
                continue;
            }
            // ECM streams are looked up with one state bit each, audio and private streams with
            // two. A hidden stream still uses up its number: with stream 0 hidden the first row
            // reads [1], and the edit needs that number to find the stream's place in the list.
            const bool shown = s.ecm ? BitOfWord(*state, i + 1) != 0 : TwoBitFieldOfWord(*state, i + 1) != 0;
            if (shown)
                AddRow(grid, s.group, QStringLiteral("[%1]").arg(i),
                       !s.ecm && pid == QLatin1String("1FFF") ? QString() : pid);
        }
    }
    grid->AddCategory(sdt);
    // The SDT rows whose item is there; a value that is no number shows an
    // empty row.
    auto flagRow = [&](const QString& caption, const char* key, const QStringList& choices) {
        const QString v = item(key);
        // An absent item gives no row, so rows under 3.SDT have no fixed position and are told
        // apart by the number in their caption.
        if (v.isEmpty())
            return;
        const std::optional<bool> b = Boolean(v);
        TGridRow* r = AddRow(grid, sdt, caption, b ? (*b ? choices[0] : choices[1]) : QString(), choices);
        r->SetReadOnly(input);
    };
    auto choiceRow = [&](const QString& caption, const char* key, const QStringList& choices) {
        const QString v = item(key);
        if (!v.isEmpty())
            AddRow(grid, sdt, caption, Choice(choices, v), choices)->SetReadOnly(input);
    };
    flagRow(QStringLiteral("1.EIT_schedule_flag"), "EIT_schedule_flag", kYesNo);
    flagRow(QStringLiteral("2.EIT_present_following_flag"), "EIT_present_following_flag", kYesNo);
    choiceRow(QStringLiteral("3.running_status"), "running_status", kRunningStatus);
    flagRow(QStringLiteral("4.free_CA_mode"), "CA_State", kFreeCaMode);
    choiceRow(QStringLiteral("5.Service_Type"), "Pro_Type", nittree::ServiceTypeChoices());
    const QString name = item(input ? "O_Pro_Name" : "N_Pro_Name");
    const QString provider = item("Provider");
    // The output has these two rows even when they are empty, so that a name can be typed in.
    if (!input || !name.isEmpty())
        AddRow(grid, sdt, QStringLiteral("6.") + frm.text.ProgramNameCaption, name);
    if (!input || !provider.isEmpty())
        AddRow(grid, sdt, QStringLiteral("7.") + frm.text.ProviderCaption, provider);
}

void MuxPrograms::ShowScramblerOutputGrid() {
    TVerticalGrid* grid = cxVerticalGrid4;
    // Cleared before the node is looked at, so a selection with nothing to show leaves an empty
    // grid instead of the previous node's rows.
    grid->ClearRows();
    TTreeNode* node = RzCheckTree1->Selected();
    if (!node || frm.tree.SelectedNodeText().isEmpty())
        return;
    if (node->Level() == 1 && node->Text() == QLatin1String("NIT")) {
        // Only while the version is set by hand.
        if (frm.state.NitVersionAutoOff == 1) {
            const QString category = QStringLiteral("NIT Version[0-31]");
            grid->AddCategory(category);
            AddRow(grid, category, QStringLiteral("Version Number"), QString::number(frm.sections.NitVersion));
        }
        return;
    }
    if (node->Level() == 2 && node->Parent()->Text() == QLatin1String("PMT")) {
        const QStringList td = pr::Items(ReadValue(QStringLiteral("o_i_td")));
        const QStringList pg = pr::Items(ReadValue(QStringLiteral("o_i_pg")));
        // The stored lists turn the node into its channel and program; without a match the grid
        // stays empty.
        if (const std::optional<OutputProgram> out = OutputProgramOfNode(node, td, pg))
            ShowScramblerProgramRows(grid, out->channel, out->program, false);
        return;
    }
    TTreeNode* branch = AncestorAt(node, 1);
    if (node->Level() >= 2 && branch->Text().startsWith(QLatin1String("NIT")))
        frm.parts.nit().editor(NitPage::Scrambler).ShowSelectedNodeRows(false);
}

// Sets the menu actions as well as the rows. The actions are all hidden first and then shown by
// the node's level and parent, ahead of the test for an empty node text, so they follow the
// selection even when no rows do.
void MuxPrograms::ShowScramblerInputGrid() {
    TTreeNode* node = TreeView8->Selected();
    for (QAction* a : {Searchjrj, Sendjrj, Readjrj, Readlasttimeinfo1, Savetooutput2})
        a->setVisible(false);
    cxVerticalGrid3->ClearRows();
    if (!node)
        return;
    const int level = node->Level();
    const QString parent = node->Parent() ? node->Parent()->Text() : QString();
    if (level <= 1) {
        for (QAction* a : {Searchjrj, Readjrj, Readlasttimeinfo1})
            a->setVisible(true);
    } else if (level == 3 && parent == QLatin1String("CAT")) {
        Sendjrj->setVisible(true);
    } else if (level == 3 && parent == QLatin1String("PMT")) {
        // Sending is not offered for a node marked with a trailing *, nor while the output program
        // list is full.
        Sendjrj->setVisible(!node->Text().endsWith(QLatin1Char('*')) && !IsOutputProgramListFull());
    } else if (level == 2 && node->Text() == QLatin1String("NIT") && node->HasChildren()) {
        Savetooutput2->setVisible(true);
    }
    if (frm.tree.SelectedNodeText().isEmpty() || level < 2)
        return;
    // Tree positions count from 0 and the keys from 1: the third program under the PMT of the
    // first level 1 node is channel 1, program 3.
    const int c = AncestorAt(node, 1)->Index() + 1;
    if (level == 3 && parent == QLatin1String("PMT")) {
        ShowScramblerProgramRows(cxVerticalGrid3, c, node->Index() + 1, true);
    } else if (level == 3 && parent == QLatin1String("CAT")) {
        const QString category = QStringLiteral("CAT");
        QString id = node->Text();
        // The trailing * belongs to the node's text, not to the id, and is cut off for the grid.
        if (id.endsWith(QLatin1Char('*')))
            id.chop(1);
        cxVerticalGrid3->AddCategory(category);
        AddRow(cxVerticalGrid3, category, QStringLiteral("CA_system_id"), id);
        AddRow(cxVerticalGrid3, category, QStringLiteral("EMM_PID"),
               ProgramValue(QStringLiteral("O_EMM_PID"), c, node->Index() + 1));
    } else if (AncestorAt(node, 2)->Text() == QLatin1String("NIT")) {
        // Reached for the NIT node itself and for the nodes below it, since AncestorAt returns a
        // level 2 node unchanged.
        frm.parts.nit().editor(NitPage::Scrambler).ShowSelectedNodeRows(true);
    }
}

// ----- Edits of the output grid ----------------------------------------------------------

bool MuxPrograms::ApplyScramblerOutputGridEdit(const QString& oldValue) {
    NitEditors& nit = frm.parts.nit();
    nit.NetworkDescriptorRowsChanged = 0;
    nit.TsDescriptorRowsChanged = 0;
    TTreeNode* node = RzCheckTree1->Selected();
    // Without a node nothing is stored, and the row keeps the text.
    if (!node || frm.tree.SelectedNodeText().isEmpty())
        return false;
    // All of an edit's writes reach the file together; a refusal or an
    // error writes nothing.
    plat::IniBatch batch(frm.store.SettingsPath);
    bool refused = false;
    if (node->Level() == 1 && node->Text() == QLatin1String("NIT")) {
        // A version that is no number is neither stored nor refused: the
        // row keeps it until the grid is shown again.
        bool ok = false;
        const int v = nit.EditedRowValue.trimmed().toInt(&ok);
        // 31 is stored and 32 refused; for abc ok is false, so neither happens.
        refused = ok && (v < 0 || v > 31);
        if (ok && !refused)
            WriteValue(QStringLiteral("nit_version"), QString::number(v));
    } else if (node->Level() == 2 && node->Parent()->Text() == QLatin1String("PMT")) {
        refused = !ApplyScramblerProgramEdit(node, oldValue);
    } else if (node->Level() >= 2 && AncestorAt(node, 1)->Text().startsWith(QLatin1String("NIT"))) {
        refused = nit.editor(NitPage::Scrambler).EditNitNode(oldValue) != 0;
    }
    if (refused)
        batch.discard();
    else
        batch.commit();
    return refused;
}

// Checks and stores one output PID; false means refused. pid is the new PID alone, item the whole
// text that goes into the program's place under key: equal for a PMT, PCR or video PID, but
// 0200.0300. against 0300 for a second audio PID. inputPid is the PID the stream has at the input,
// and kindBit is its kind's bit in PidConflictMask.
bool MuxPrograms::StoreScramblerPid(int c, int p, int kindBit, const QString& inputPid, const QString& key,
                                    const QString& item, const QString& pid, bool propagate, const QString& oldValue) {
    // The length is tested as well as the value, so 20 is refused where 0020 passes. 001F and 1FFF
    // lie just outside the range.
    const std::optional<quint64> v = pid.size() == 4 ? hd::ParseHex(pid, 4) : std::nullopt;
    if (!v || *v < 0x20 || *v > 0x1FFE) {
        frm.text.Say(QStringLiteral("Please input hex No.(from 0020 to 1FFE)"), QStringLiteral("参数值范围：0x0020至0x1FFE！"));
        return false;
    }
    // A PID on the output already may be shared only by programs that share
    // it at the input too.
    const bool unused = IsOutputPidUsed(pr::ScramblingMux, c, 1, pid) == 0;
    // Both masks must contain this kind's own bit. With kindBit 16, an input mask of 16 and an
    // output mask of 20 pass, while an input mask of 4 is refused.
    if (!unused && !((PidConflictMask(1, c, p, inputPid) & kindBit) && (PidConflictMask(2, c, p, pid) & kindBit))) {
        frm.text.Say(QStringLiteral("PID Repeat,please set other value!"), QStringLiteral("重复！请设置其它值！"));
        return false;
    }
    // A refused write returns here, before the propagation and the changes to the output PIDs.
    if (!WriteProgramItems({{key, c, p, item}}))
        return false;
    // An empty inputPid would match empty input items and put the new PID there. The propagation
    // reads the N_ keys again, so it has to come after the write above and see its result.
    if (propagate && !inputPid.isEmpty())
        PropagatePidChange(c, inputPid, pid);
    AddOutputPid(c, pid);
    RemoveOutputPid(c, oldValue);
    return true;
}

// True means stored or nothing to store, false means refused. Which row was edited comes from the
// NitEditors fields, not from parameters, so they have to be set before the call.
bool MuxPrograms::ApplyScramblerProgramEdit(const TTreeNode* node, const QString& oldValue) {
    NitEditors& nit = frm.parts.nit();
    const std::optional<OutputProgram> out = OutputProgramOfNode(
        node, pr::Items(ReadValue(QStringLiteral("o_i_td"))), pr::Items(ReadValue(QStringLiteral("o_i_pg"))));
    if (!out)
        return false;
    const int c = out->channel, p = out->program;
    auto item = [&](const char* key) { return ProgramValue(QString::fromLatin1(key), c, p); };
    const QString category = nit.EditedRowCategory;
    const int row = nit.EditedRowIndex;
    const QString value = nit.EditedRowValue;
    // The edited row's caption, which tells the stream or the SDT field.
    QString caption;
    // The caption stays empty when the category or row is not found; the stream and SDT branches
    // then store nothing and report no refusal.
    if (TGridRow* parent = cxVerticalGrid4->FindRow(category))
        if (row >= 0 && row < parent->childCount())
            caption = static_cast<TGridRow*>(parent->child(row))->Caption();

    if (category == QLatin1String("1.PAT") && row == 0) {
        // Stored as typed unless an output program has its value (a free
        // slot matches 0).
        if (IsOutputProgramNumberTaken(value)) {
            frm.text.Say(QStringLiteral("Repeat,please set other value!"), QStringLiteral("重复！请设置其它值！"));
            return false;
        }
        if (!WriteProgramItems({{QStringLiteral("N_Pro_No"), c, p, value}}))
            return false;
        TakeOutputProgramNumber(value);
        FreeOutputProgramNumber(oldValue);
        return true;
    }
    // The PMT PID is not propagated: PropagatePidChange leaves PMT alone and would change streams
    // of other kinds that have the same input PID.
    if (category == QLatin1String("1.PAT") && row == 1)
        return StoreScramblerPid(c, p, 32, item("O_pmt_pid"), QStringLiteral("N_pmt_pid"), value, value, false,
                                 oldValue);
    if (category == QLatin1String("2.PMT")) {
        bool stored = true;
        if (row == 0)
            stored = StoreScramblerPid(c, p, 16, item("O_pcr_pid"), QStringLiteral("N_pcr_pid"), value, value, true,
                                       oldValue);
        else if (row == 2)
            stored = StoreScramblerPid(c, p, 8, item("O_video_pid"), QStringLiteral("N_video_pid"), value, value,
                                       true, oldValue);
        // Propagation may have changed other rows of this program.
        if (stored)
            ShowScramblerOutputGrid();
        return stored;
    }
    struct Stream {
        QString group;
        const char *inputKey, *outputKey;
        int kindBit;
    };
    // The numbers are the bits of kStreams in PidSharing.cpp and have to stay equal to them.
    const Stream streams[] = {{QStringLiteral("2.ECM_PID"), "O_ECM_PID", "N_ECM_PID", 1},
                              {QStringLiteral("4.") + frm.text.AudioPidCaption, "O_audio_pid", "N_audio_pid", 4},
                              {QStringLiteral("5.") + frm.text.PrivatePidCaption, "O_Pri_PID", "N_Pri_PID", 2}};
    for (const Stream& s : streams) {
        if (category != s.group)
            continue;
        bool ok = false;
        // For [12] the size is 4, so mid(1, 2) takes 12. The row position would not do, because
        // hidden streams have no row.
        const int i = caption.mid(1, caption.size() - 2).toInt(&ok);
        if (!caption.startsWith(QLatin1Char('[')) || !ok)
            return true;
        QStringList pids = pr::Items(item(s.outputKey), pr::SubItemEnd);
        // The item is stored whole, so the other PIDs go back just as they were read.
        if (i >= 0 && i < pids.size())
            pids[i] = value;
        const QStringList inputs = pr::Items(item(s.inputKey), pr::SubItemEnd);
        // Input and output streams are paired by position. An output stream beyond the input list
        // gets an empty input PID, which switches the propagation off.
        return StoreScramblerPid(c, p, s.kindBit, i >= 0 && i < inputs.size() ? inputs[i] : QString(),
                                 QString::fromLatin1(s.outputKey), pr::JoinItems(pids, pr::SubItemEnd), value, true,
                                 oldValue);
    }
    if (category != QLatin1String("3.SDT"))
        return true;
    // 3.running_status gives 3; an empty caption gives 0 and ends in the default case.
    const int number = caption.section(QLatin1Char('.'), 0, 0).toInt();
    QString key, stored;
    switch (number) {
    // Boolean reads -1 back as true. A text other than YES is stored as 0.
    case 1: key = QStringLiteral("EIT_schedule_flag"); stored = value == QLatin1String("YES") ? "-1" : "0"; break;
    case 2:
        key = QStringLiteral("EIT_present_following_flag");
        stored = value == QLatin1String("YES") ? "-1" : "0";
        break;
    case 3: {
        key = QStringLiteral("running_status");
        // Pause gives 3. For an unknown text indexOf gives -1, so n is 0 and the item is stored
        // empty, after which choiceRow shows no row for it.
        const int n = int(kRunningStatus.indexOf(value)) + 1;
        stored = n > 0 ? QString::number(n) : QString();
        break;
    }
    case 4: key = QStringLiteral("CA_State"); stored = value == QLatin1String("Scramble") ? "-1" : "0"; break;
    case 5: {
        key = QStringLiteral("Pro_Type");
        // Counted in the same list that ShowScramblerProgramRows offers, so the stored number
        // leads back to the same choice.
        const int n = int(nittree::ServiceTypeChoices().indexOf(value)) + 1;
        stored = n > 0 ? QString::number(n) : QString();
        break;
    }
    case 6:
    case 7:
        key = number == 6 ? QStringLiteral("N_Pro_Name") : QStringLiteral("Provider");
        stored = value;
        // The program record carries so many bytes; a separator would move
        // every later item.
        if (pr::BreaksList(value)) {
            nit.Invalid();
            return false;
        }
        // Measured in code page 936, where a Chinese character takes two bytes: 12 of them fill
        // the limit, as do 24 ASCII letters.
        if (plat::toCp936(value).size() > kNameBytes) {
            frm.text.Say(QStringLiteral("At most %1 bytes, please set other value!").arg(kNameBytes),
                    QStringLiteral("最多%1个字节！请设置其它值！").arg(kNameBytes));
            return false;
        }
        break;
    default: return true;
    }
    return WriteProgramItems({{key, c, p, stored}});
}
