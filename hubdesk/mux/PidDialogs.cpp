#include "hubdesk/mux/PidDialogs.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/mux/ProgramRecords.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "hubdesk/twomux/MuxValues.h"
#include "hubdesk/twomux/TwoOutputMux.h"

#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QRegularExpression>

namespace pr = programrecords;

namespace {

template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

const QString kNotPassed = QStringLiteral("FFFF");

// Thrown inside a write batch to leave it with nothing written.
struct NothingStored {};

void need(bool written) {
    if (!written)
        throw NothingStored{};
}

} // namespace

std::optional<QString> PidBoxValue(const QString& text, bool notPassedAllowed) {
    static const QRegularExpression hex4(QStringLiteral("^[0-9A-Fa-f]{4}$"));
    if (!hex4.match(text).hasMatch())
        return std::nullopt;
    const QString upper = text.toUpper();
    if (upper.toInt(nullptr, 16) <= 0x1FFF || (notPassedAllowed && upper == kNotPassed))
        return upper;
    return std::nullopt;
}

// ----- TPidDialogForm ----------------------------------------------------------

TPidDialogForm::TPidDialogForm(PageHost& f, const QString& name, const QString& english, const QString& chinese)
    : TDialogForm(name, Qt::WindowStaysOnTopHint), frm(f) {
    Lang.add({{QStringLiteral("Caption"), english, chinese},
              {QStringLiteral("OK"), QStringLiteral("OK"), QStringLiteral("确定")},
              {QStringLiteral("Close"), QStringLiteral("Close"), QStringLiteral("返回")}});
    Lang.bindWindowTitle(this, QStringLiteral("Caption"));
    Button1 = named(new plat::TButton, "Button1");
    Lang.bind(Button1, QStringLiteral("OK"));
    Button1->OnClick = [this] { frm.Guarded([this] { Button1Click(); }); };
    Button2 = named(new plat::TButton, "Button2");
    Lang.bind(Button2, QStringLiteral("Close"));
    Button2->OnClick = [this] { close(); };
}

void TPidDialogForm::Finish(QLayout* body) {
    LayOutWithButtons(body, Button1, Button2);
    Lang.setChinese(frm.Chinese());
}

void TPidDialogForm::Refuse(const QString& text) {
    plat::messageBox(text, QCoreApplication::applicationName(), plat::MsgIcon::None, plat::MsgButtons::OK, this);
}

namespace {

// A form row whose label follows the dialog's language.
template <class W>
W* addRow(QFormLayout* form, plat::Translator& lang, W* box, const char* key, const char* english, const char* chinese) {
    auto* label = new QLabel;
    lang.add(QString::fromLatin1(key), QString::fromUtf8(english), QString::fromUtf8(chinese));
    lang.bind(label, QString::fromLatin1(key));
    form->addRow(label, box);
    return box;
}

} // namespace

// ----- TForm6: two-output multiplexer ------------------------------------------

TForm6::TForm6(PageHost& f) : TPidDialogForm(f, QStringLiteral("Form6"), QStringLiteral("PID"), QStringLiteral("PID透传")) {
    auto* form = new QFormLayout;
    Edit1 = addRow(form, Lang, named(new plat::TEdit, "Edit1"), "ChNo", "CH No:", "通道号:");
    Edit2 = addRow(form, Lang, named(new plat::TEdit, "Edit2"), "OldPid", "Old PID:", "旧PID:");
    Edit3 = addRow(form, Lang, named(new plat::TEdit, "Edit3"), "NewPid1", "New PID1:", "新PID(1通道):");
    Edit4 = addRow(form, Lang, named(new plat::TEdit, "Edit4"), "NewPid2", "New PID2:", "新PID(2通道):");
    Finish(form);
}

void TForm6::Button1Click() {
    if (Edit3->Text().isEmpty() && Edit4->Text().isEmpty())
        return;
    if (Edit3->Text().isEmpty() && Edit4->Text().size() == 4)
        Edit3->SetText(kNotPassed);
    else if (Edit3->Text().size() == 4 && Edit4->Text().isEmpty())
        Edit4->SetText(kNotPassed);
    // An empty old PID would make an entry of 8 digits that shifts every
    // later one.
    const std::optional<QString> old = PidBoxValue(Edit2->Text());
    const std::optional<QString> out1 = PidBoxValue(Edit3->Text(), true);
    const std::optional<QString> out2 = PidBoxValue(Edit4->Text(), true);
    if (!old || !out1 || !out2)
        return Refuse(QStringLiteral("Format error!"));
    bool number = false;
    const int n = Edit1->Text().trimmed().toInt(&number);
    if (!number || n < 1 || n > 8)
        return Refuse(QStringLiteral("CH No scope:1-8!"));

    TwoOutputMux& two = frm.twoMux();
    const QString passPids = two.ReadMuxValue(QStringLiteral("pass_pid"));
    const QString entry = twomux::Field(passPids, twomux::EntryEnd, n);
    for (int k = 0; 12 * k + 12 <= entry.size(); ++k)
        if (entry.mid(12 * k, 4) == *old)
            return Refuse(QStringLiteral("Non-block transmitting repeat!"));
    if (*out1 != kNotPassed && two.IsPidInChannelList(1, *out1))
        return Refuse(QStringLiteral("CH1 PID repeat!"));
    if (*out2 != kNotPassed && two.IsPidInChannelList(2, *out2))
        return Refuse(QStringLiteral("CH2 PID repeat!"));
    try {
        if (two.CountOutputPids(n - 1) + 1 > 256)
            return Refuse(QStringLiteral("PID exceed maximum(256个)!"));
    } catch (const twomux::ValueError& e) {
        return frm.Say(e.english, e.chinese, this);
    }

    {
        plat::IniBatch batch(frm.OpenSettings().FileName());
        two.WriteMuxValue(twomux::WithEntry(passPids, n, entry + *old + *out1 + *out2), QStringLiteral("pass_pid"));
        for (int output : {1, 2}) {
            const QString pid = output == 1 ? *out1 : *out2;
            if (pid == kNotPassed)
                continue;
            const QString outputPids = two.ReadMuxValue(QStringLiteral("o_pid"));
            const QString list = twomux::Field(outputPids, twomux::EntryEnd, output) + pid + twomux::ItemEnd;
            two.WriteMuxValue(twomux::WithOutputEntry(outputPids, output, list), QStringLiteral("o_pid"));
        }
        batch.commit();
    }
    two.ShowPassPids();
    close();
}

// ----- TForm13: demodulators ---------------------------------------------------

TForm13::TForm13(PageHost& f)
    : TPidDialogForm(f, QStringLiteral("Form13"), QStringLiteral("PID"), QStringLiteral("PID透传")) {
    auto* form = new QFormLayout;
    // Typed into as well as chosen from.
    Edit1 = addRow(form, Lang, named(new plat::TComboBox, "Edit1"), "ChNo", "CH No:", "通道号:");
    Edit1->SetStyle(plat::TComboBox::csDropDown);
    Edit2 = addRow(form, Lang, named(new plat::TEdit, "Edit2"), "OldPid", "Old PID 0x:", "旧PID:");
    Edit3 = addRow(form, Lang, named(new plat::TEdit, "Edit3"), "NewPid", "New PID 0x:", "新PID:");
    Finish(form);
}

void TForm13::Button1Click() {
    if (Edit3->Text().isEmpty())
        Edit3->SetText(QStringLiteral("0000"));
    const std::optional<QString> old = PidBoxValue(Edit2->Text());
    const std::optional<QString> out = PidBoxValue(Edit3->Text());
    if (!old || !out)
        return Refuse(QStringLiteral("Format error!"));
    const QString channel = Edit1->Text();
    if (channel.trimmed().size() >= 2)
        return Refuse(QStringLiteral("Format error!"));
    const int channels = Mode == 1 ? 6 : 7;
    const int n = channel.isEmpty() ? 0 : channel[0].digitValue();
    if (n < 1 || n > channels)
        return Refuse(QStringLiteral("CH No scope:1-%1!").arg(channels));

    MuxPrograms& mux = frm.mux();
    const QString entry = pr::ChannelEntry(mux.ReadValue(QStringLiteral("pass_pid")), n);
    for (int k = 0; 8 * k + 8 <= entry.size(); ++k)
        if (entry.mid(8 * k, 4) == *old)
            return Refuse(QStringLiteral("Non-block transmitting repeat!"));
    const int kind = Mode == 1 ? pr::QpskDemod6 : pr::Demod7In1;
    if (mux.IsOutputPidUsed(kind, n, 0, *out) || mux.IsOutputPidStale(true, n, *out))
        return Refuse(QStringLiteral("Non-block transmitting repeat!"));

    try {
        plat::IniBatch batch(frm.OpenSettings().FileName());
        need(mux.WriteChannelEntry(QStringLiteral("pass_pid"), n, entry + *old + *out));
        need(mux.AddOutputPid(n, *out));
        batch.commit();
    } catch (const NothingStored&) {
        return frm.Say(QStringLiteral("The device's PID lists hold no channel %1: select the device again.").arg(n),
                       QStringLiteral("设备的PID列表没有通道%1，请重新选择设备。").arg(n), this);
    }
    frm.demod().ShowPassPids(channels);
    close();
}

// ----- TForm15: "Add PID To PMT" -------------------------------------------------

TForm15::TForm15(PageHost& f) : TDialogForm(QStringLiteral("Form15"), kNoSystemButtons), frm(f) {
    Lang.add({{QStringLiteral("Caption"), QStringLiteral("Add PID To PMT"), QStringLiteral("增加到PMT表")},
              {QStringLiteral("Program"), QStringLiteral("Program"), QStringLiteral("输出节目")},
              {QStringLiteral("System"), QStringLiteral("systen define:"), QStringLiteral("系统定义")},
              {QStringLiteral("User"), QStringLiteral("user define:"), QStringLiteral("用户定义")},
              {QStringLiteral("Pcr"), QStringLiteral("Set Program Pcr PID"), QStringLiteral("替换PCR")},
              {QStringLiteral("OK"), QStringLiteral("OK"), QStringLiteral("确定")},
              {QStringLiteral("Cancel"), QStringLiteral("Cancel"), QStringLiteral("取消")}});
    Lang.bindWindowTitle(this, QStringLiteral("Caption"));
    StaticText1 = named(new QLabel(QStringLiteral("PID")), "StaticText1");
    StaticText2 = named(new QLabel, "StaticText2");
    StaticText3 = named(new QLabel, "StaticText3");
    Lang.bind(StaticText3, QStringLiteral("Program"));
    Edit1 = named(new plat::TComboBox, "Edit1");
    Edit1->SetStyle(plat::TComboBox::csDropDownList);
    s1 = named(new plat::TRadioButton, "s1");
    Lang.bind(s1, QStringLiteral("System"));
    ComboBox1 = named(new plat::TComboBox, "ComboBox1");
    ComboBox1->SetStyle(plat::TComboBox::csDropDownList);
    ComboBox1->Items.AddStrings({"MPEG-1 Video", "MPEG-2 Video", "MPEG-1 Audio", "MPEG-2 Audio", "Private Section",
                                 "Private PES"});
    ComboBox1->SetItemIndex(0);
    s2 = named(new plat::TRadioButton, "s2");
    Lang.bind(s2, QStringLiteral("User"));
    Edit2 = named(new plat::TEdit, "Edit2");
    Edit2->SetMaxLength(4);
    s3 = named(new plat::TRadioButton, "s3");
    Lang.bind(s3, QStringLiteral("Pcr"));
    BitBtn1 = named(new plat::TButton, "BitBtn1");
    Lang.bind(BitBtn1, QStringLiteral("OK"));
    BitBtn2 = named(new plat::TButton, "BitBtn2");
    Lang.bind(BitBtn2, QStringLiteral("Cancel"));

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
    BitBtn1->OnClick = [this] { frm.Guarded([this] { BitBtn1Click(); }); };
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
    Lang.setChinese(frm.Chinese());
}

void TForm15::FormShow() {
    Edit1->Items.Clear();
    for (plat::TTreeNode* n : frm.singleMux().TreeView6->Items)
        if (n->Level() == 2 && n->Parent()->Text().startsWith(QLatin1String("PMT")) && !n->Text().isEmpty())
            Edit1->Items.Add(n->Text());
    Edit1->SetItemIndex(Edit1->Items.Count() > 0 ? 0 : -1);
}

void TForm15::Refuse(const QString& english, const QString& chinese) {
    frm.Say(english, chinese, this);
}

void TForm15::BitBtn1Click() {
    // The "PIDs" entry: channel, "-", label, ":", old PID, "->", new PID.
    static const QRegularExpression entryForm(QStringLiteral("^([1-8])-.*:([0-9A-Fa-f]{4})->([0-9A-Fa-f]{4})$"));
    const plat::TTreeNode* node = frm.singleMux().TreeView6->Selected();
    const QRegularExpressionMatch m = entryForm.match(node ? node->Text() : QString());
    if (!m.hasMatch())
        return Refuse(QStringLiteral("Choose a PID of the output's \"PIDs\" branch (such as 2-Video_PID:0100->0200)."),
                      QStringLiteral("请选择输出\"PIDs\"中的PID（如 2-Video_PID:0100->0200）。"));
    const int c = m.captured(1).toInt();
    const QString oldPid = m.captured(2), newPid = m.captured(3);
    const QString source = QString::number(c - 1);

    MuxPrograms& mux = frm.mux();
    const int k = Edit1->ItemIndex();
    const QList<MuxPrograms::OutputProgram> programs = mux.OutputProgramList();
    if (k < 0 || k >= programs.size())
        return Refuse(QStringLiteral("Please choose an output program!"), QStringLiteral("请选择输出节目！"));
    const int a = programs[k].channel, b = programs[k].program;

    int streamType = 0; // 0: the PCR
    if (s1->Checked()) {
        streamType = ComboBox1->ItemIndex() + 1;
        if (streamType < 1)
            return Refuse(QStringLiteral("Please choose a stream type!"), QStringLiteral("请选择流类型！"));
    } else if (s2->Checked()) {
        bool number = false;
        const int v = Edit2->Text().toInt(&number);
        if (SettingsStore::IsNotDecimalText(Edit2->Text()) || !number || v < 7 || v > 255)
            return Refuse(QStringLiteral("user define: a stream type from 7 to 255!"),
                          QStringLiteral("用户定义：流类型范围7-255！"));
        streamType = v;
    } else if (!s3->Checked()) {
        return Refuse(QStringLiteral("Please choose what the PID becomes!"), QStringLiteral("请选择PID的用途！"));
    }

    SingleMux& sm = frm.singleMux();
    const QString streamsBefore = sm.PmtStreamList;
    try {
        plat::IniBatch batch(frm.OpenSettings().FileName());
        if (streamType >= 1) {
            need(mux.AddStreamEntrySingleMux(a, b, streamType));
            if (streamType <= 2) {
                need(mux.WriteProgramItems({{QStringLiteral("N_video_pid"), a, b, newPid},
                                            {QStringLiteral("O_video_pid"), a, b, oldPid},
                                            {QStringLiteral("V_sch"), a, b, source}}));
            } else {
                const int kind = streamType <= 4 ? 1 : 2; // audio, else private
                need(mux.AppendStreamPidPairSingleMux(a, b, kind, oldPid, newPid));
                need(mux.AppendStreamSourceChannel(a, b, kind, source));
            }
        } else {
            need(mux.WriteProgramItems({{QStringLiteral("N_pcr_pid"), a, b, newPid},
                                        {QStringLiteral("O_pcr_pid"), a, b, oldPid},
                                        {QStringLiteral("PCR_sch"), a, b, source}}));
        }
        need(mux.RemovePassPid(c, oldPid + newPid));
        batch.commit();
    } catch (const NothingStored&) {
        sm.PmtStreamList = streamsBefore;
        return Refuse(QStringLiteral("The program's values or streams are not all there: read the device again. "
                                     "Nothing was stored."),
                      QStringLiteral("节目的参数或流不完整，请重新读取设备。未保存。"));
    } catch (...) {
        sm.PmtStreamList = streamsBefore;
        throw;
    }
    close();
}
