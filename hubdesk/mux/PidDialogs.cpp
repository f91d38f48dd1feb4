#include "hubdesk/mux/PidDialogs.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/mux/ProgramRecords.h"
#include "hubdesk/twomux/MuxValues.h"
#include "hubdesk/twomux/TwoOutputMux.h"

#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QFormLayout>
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
