/*
 * Makes a remapped PID selected in TreeView6 a stream or the PCR of an output program. FormShow
 * fills Edit1 from the tree and has to run before OK, since with an empty list OK does nothing.
 * BitBtn1Click checks the selection, the program and the stream type in that order, changes the
 * stream list in memory and then writes the program's keys in one batch. When the batch fails, the
 * stream list is put back, so memory and settings stay in step.
 */
#include "hubdesk/singlemux/AddPidDialog.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/SectionRecords.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/mux/PidDialogs.h"
#include "hubdesk/singlemux/SingleMux.h"

#include <QGridLayout>
#include <QLabel>
#include <QRegularExpression>

// ----- TForm15: "Add PID To PMT" -------------------------------------------------

TForm15::TForm15(const PageServices& f) : TDialogForm(QStringLiteral("Form15"), kNoSystemButtons), frm(f) {
    Lang.add({{QStringLiteral("Caption"), QStringLiteral("Add PID To PMT"), QStringLiteral("增加到PMT表")},
              {QStringLiteral("Program"), QStringLiteral("Program"), QStringLiteral("输出节目")},
              {QStringLiteral("System"), QStringLiteral("systen define:"), QStringLiteral("系统定义")},
              {QStringLiteral("User"), QStringLiteral("user define:"), QStringLiteral("用户定义")},
              {QStringLiteral("Pcr"), QStringLiteral("Set Program Pcr PID"), QStringLiteral("替换PCR")},
              {QStringLiteral("OK"), QStringLiteral("OK"), QStringLiteral("确定")},
              {QStringLiteral("Cancel"), QStringLiteral("Cancel"), QStringLiteral("取消")}});
    Lang.bindWindowTitle(this, QStringLiteral("Caption"));
    StaticText1 = Named(new QLabel(QStringLiteral("PID")), "StaticText1");
    StaticText2 = Named(new QLabel, "StaticText2");
    StaticText3 = Named(new QLabel, "StaticText3");
    Lang.bind(StaticText3, QStringLiteral("Program"));
    Edit1 = Named(new plat::TComboBox, "Edit1");
    Edit1->SetStyle(plat::TComboBox::csDropDownList);
    s1 = Named(new plat::TRadioButton, "s1");
    Lang.bind(s1, QStringLiteral("System"));
    ComboBox1 = Named(new plat::TComboBox, "ComboBox1");
    ComboBox1->SetStyle(plat::TComboBox::csDropDownList);
    ComboBox1->Items.AddStrings({"MPEG-1 Video", "MPEG-2 Video", "MPEG-1 Audio", "MPEG-2 Audio", "Private Section",
                                 "Private PES"});
    ComboBox1->SetItemIndex(0);
    s2 = Named(new plat::TRadioButton, "s2");
    Lang.bind(s2, QStringLiteral("User"));
    Edit2 = Named(new plat::TEdit, "Edit2");
    // Four characters still admit numbers above 255, so BitBtn1Click checks the range itself.
    Edit2->SetMaxLength(4);
    s3 = Named(new plat::TRadioButton, "s3");
    Lang.bind(s3, QStringLiteral("Pcr"));
    BitBtn1 = Named(new plat::TButton, "BitBtn1");
    Lang.bind(BitBtn1, QStringLiteral("OK"));
    BitBtn2 = Named(new plat::TButton, "BitBtn2");
    Lang.bind(BitBtn2, QStringLiteral("Cancel"));

    // Each handler enables just the input its own choice needs. The constructor checks none of the
    // three buttons, which is why BitBtn1Click has a refusal for no choice.
    s1->OnClick = [this] {
        ComboBox1->setEnabled(true);
        Edit2->setEnabled(false);
    };
    s2->OnClick = [this] {
        ComboBox1->setEnabled(false);
        Edit2->setEnabled(true);
    };
    s3->OnClick = [this] {
        ComboBox1->setEnabled(false);
        Edit2->setEnabled(false);
    };
    // BitBtn1Click rethrows errors it has no message for, and they leave through Guarded.
    BitBtn1->OnClick = [this] { frm.text.Guarded([this] { BitBtn1Click(); }); };
    BitBtn2->OnClick = [this] { close(); };

    auto* grid = new QGridLayout;
    grid->addWidget(StaticText1, 0, 0);
    grid->addWidget(StaticText2, 0, 1);
    grid->addWidget(StaticText3, 1, 0);
    grid->addWidget(Edit1, 1, 1);
    grid->addWidget(s1, 2, 0);
    grid->addWidget(ComboBox1, 2, 1);
    grid->addWidget(s2, 3, 0);
    grid->addWidget(Edit2, 3, 1);
    grid->addWidget(s3, 4, 0, 1, 2);
    LayOutWithButtons(grid, BitBtn1, BitBtn2);
    Lang.setChinese(frm.text.Chinese());
}

// Program names are the level 2 nodes under the branch whose text starts with "PMT". Their order
// matters: BitBtn1Click uses the chosen row as an index into OutputProgramList. Clearing first
// keeps a second showing from listing programs twice.
void TForm15::FormShow() {
    Edit1->Items.Clear();
    for (plat::TTreeNode* n : frm.parts.singleMux().TreeView6->Items)
        if (n->Level() == 2 && n->Parent()->Text().startsWith(QLatin1String("PMT")) && !n->Text().isEmpty())
            Edit1->Items.Add(n->Text());
    // With no program the index is -1, which BitBtn1Click takes as nothing chosen.
    Edit1->SetItemIndex(Edit1->Items.Count() > 0 ? 0 : -1);
}

// Shows the message over this dialog and leaves it open. It returns void so that a caller can
// refuse and leave in one return statement.
void TForm15::Refuse(const QString& english, const QString& chinese) {
    frm.text.Say(english, chinese, this);
}

void TForm15::BitBtn1Click() {
    // The "PIDs" entry: channel, "-", label, ":", old PID, "->", new PID.
    static const QRegularExpression entryForm(QStringLiteral("^([1-8])-.*:([0-9A-Fa-f]{4})->([0-9A-Fa-f]{4})$"));
    const plat::TTreeNode* node = frm.parts.singleMux().TreeView6->Selected();
    // "2-Video_PID:0100->0200" gives channel 2, old PID 0100 and new PID 0200. With no node
    // selected the text is empty, does not match and gets the same refusal.
    const QRegularExpressionMatch m = entryForm.match(node ? node->Text() : QString());
    if (!m.hasMatch())
        return Refuse(QStringLiteral("Choose a PID of the output's \"PIDs\" branch (such as 2-Video_PID:0100->0200)."),
                      QStringLiteral("请选择输出\"PIDs\"中的PID（如 2-Video_PID:0100->0200）。"));
    const int c = m.captured(1).toInt();
    const QString oldPid = m.captured(2), newPid = m.captured(3);
    // The keys hold the source channel counted from zero, so channel 2 of the tree is stored as
    // "1"; RemovePassPid below takes c as shown in the tree.
    const QString source = QString::number(c - 1);

    MuxPrograms& mux = frm.parts.mux();
    const int k = Edit1->ItemIndex();
    const QList<MuxPrograms::OutputProgram> programs = mux.OutputProgramList();
    // No program chosen: OK does nothing.
    if (k < 0 || k >= programs.size())
        return;
    // a and b address the output program's item in the keys; c is the input channel the PID comes
    // from and may differ from a.
    const int a = programs[k].channel, b = programs[k].program;

    int streamType = 0; // 0: the PCR
    if (s1->Checked()) {
        // Row 0 is stream type 1, so "MPEG-2 Audio" in row 3 gives 4. No chosen row is -1 and
        // gives 0, which is refused.
        streamType = ComboBox1->ItemIndex() + 1;
        if (streamType < 1)
            return Refuse(QStringLiteral("Please choose a stream type!"), QStringLiteral("请选择流类型！"));
    } else if (s2->Checked()) {
        bool number = false;
        const int v = Edit2->Text().toInt(&number);
        if (SettingsStore::IsNotDecimalText(Edit2->Text()) || !number)
            return Refuse(QStringLiteral("user define: a stream type from 7 to 255!"),
                          QStringLiteral("用户定义：流类型范围7-255！"));
        // A number outside the user types: OK does nothing.
        if (v < 7 || v > 255)
            return;
        streamType = v;
    } else if (!s3->Checked()) {
        return Refuse(QStringLiteral("Please choose what the PID becomes!"), QStringLiteral("请选择PID的用途！"));
    }

    SingleMux& sm = frm.parts.singleMux();
    // The batch covers the settings but not this list in memory, so a copy is taken before
    // AddStreamEntrySingleMux changes it.
    const QString streamsBefore = sm.PmtStreamList;
    // No streams of the program in memory (this device not read since the
    // start, or the streams are another device's): OK ends here, nothing
    // stored, the dialog open.
    if (streamType >= 1 && !sm.AddStreamEntrySingleMux(a, b, streamType))
        return;
    try {
        // Leaving this block by an exception skips the commit, and then none of the writes below
        // is stored.
        plat::IniBatch batch(frm.store.OpenSettings().FileName());
        if (streamType >= 1) {
            // Types 1 and 2 are video, of which a program holds one: its items are replaced, as
            // AddStreamEntrySingleMux replaces the video entry. Audio and private streams are
            // appended to lists instead.
            if (streamType <= 2) {
                NeedWritten(mux.WriteProgramItems({{QStringLiteral("N_video_pid"), a, b, newPid},
                                                   {QStringLiteral("O_video_pid"), a, b, oldPid},
                                                   {QStringLiteral("V_sch"), a, b, source}}));
            } else {
                // Types 3 and 4 give kind 1; types 5 and 6 and the user types 7 to 255 give kind
                // 2.
                const int kind = streamType <= 4 ? 1 : 2; // audio, else private
                // The PID pair and its source channel go to separate lists, so both must be
                // appended under the same kind for their places to agree.
                NeedWritten(mux.AppendStreamPidPairSingleMux(a, b, kind, oldPid, newPid));
                NeedWritten(mux.AppendStreamSourceChannel(a, b, kind, source));
            }
        } else {
            // The PCR is no stream of its own here: streamType 0 has skipped
            // AddStreamEntrySingleMux, and just these three items change.
            NeedWritten(mux.WriteProgramItems({{QStringLiteral("N_pcr_pid"), a, b, newPid},
                                               {QStringLiteral("O_pcr_pid"), a, b, oldPid},
                                               {QStringLiteral("PCR_sch"), a, b, source}}));
        }
        // The PID now belongs to the program, so its pass entry goes, named by both PIDs together,
        // such as "01000200". Being in the same batch, a failure here also drops the program's new
        // values.
        NeedWritten(mux.RemovePassPid(c, oldPid + newPid));
        batch.commit();
    } catch (const NothingStored&) {
        sm.PmtStreamList = streamsBefore;
        return Refuse(QStringLiteral("The program's values are not all there: read the device again. Nothing was stored."),
                      QStringLiteral("节目的参数不完整，请重新读取设备。未保存。"));
    } catch (...) {
        // Other errors need the same restoring before they go on to the caller.
        sm.PmtStreamList = streamsBefore;
        throw;
    }
    close();
}
