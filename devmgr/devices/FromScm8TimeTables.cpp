// The scrambling multiplexer's time tables: while insertion is on, every
// tick writes each output's TDT and TOT packets (0x1039), and the key period
// and time difference fields beside the insertion button.
#include "devmgr/devices/FromScm8.h"

#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/psi/SectionHelpers.h"
#include "devmgr/tseditors/TSClassScm8.h"
#include "platform/Controls.h"
#include "platform/Timer.h"
#include "platform/TreeView.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

// Builds the input page's time-table controls and, while insertion is on, sends TDT and TOT
// packets for the outputs at each timer tick. The button starts or stops Timer1 through
// SetTimeTableInsertion; a tick reads the editor's flags per output and the hour difference kept
// in Glob, and queues one 0x1039 item for each output it may send. An output may be sent once its
// flags were read whole or the user set both its boxes. ShowTimeTableFlags fills those flags from
// the device.
void TFrom_Scm8::CreateTimeTableGroup() {
    auto* group = new QGroupBox(TabSheet1);
    group->setObjectName("GroupBox_Time");
    WindowTexts.bind(group, "GroupBox_Time");
    Button26 = new plat::TButton(group);
    Button26->setObjectName("Button26");
    // The caption names what a click will do, so it is chosen from TimeTableInsertion each time
    // the callback runs.
    WindowTexts.bind([this](const QString&) {
        Button26->setText(WindowTexts.text(TimeTableInsertion ? "InsertOFF" : "InsertOn"));
    }, "InsertOn", Button26);
    Button26->OnClick = [this] { Button26Click(); };
    Edit38 = NewEdit(group, "Edit38", "10", 5);
    WindowTexts.bindHint(Edit38, "KeyCycleHint");
    Edit38->OnKeyPress = [this](QChar& key) { Edit38KeyPress(key); };
    Edit38->OnExit = [this] { Edit38Exit(); };
    // The key period travels behind the CA sets.
    TypedInto(Edit38, TCaSettingsPage::Register, 4 * TCaSettingsPage::RecordSize, 2);
    Edit39 = NewEdit(group, "Edit39", "0", 3);
    Edit39->OnKeyPress = [this](QChar& key) { Edit39KeyPress(key); };
    Edit39->OnExit = [this] { Edit39Exit(); };
    auto* grid = new QGridLayout(group);
    grid->addWidget(NewLabel(group, "Label_Edit38", "KeyCycleLabel"), 0, 0);
    grid->addWidget(Edit38, 0, 1);
    grid->addWidget(NewLabel(group, "Unit_Edit38", "KeyCycleUnit"), 0, 2);
    grid->addWidget(NewLabel(group, "Label_Edit39", "TimeDifLabel"), 1, 0);
    grid->addWidget(Edit39, 1, 1);
    grid->addWidget(Button26, 2, 0, 1, 3);
    grid->setRowStretch(3, 1);
    if (auto* row = qobject_cast<QHBoxLayout*>(TabSheet1->layout()))
        row->addWidget(group);
}

void TFrom_Scm8::WatchTimeTableBoxes() {
    TTSFormScm8* editor = TsClass->Editor();
    // Index 0 is TDT and 1 is TOT. A click counts for the output selected at that moment, and for
    // none when an input or nothing is selected.
    for (const int box : {0, 1})
        TypedInto(box == 0 ? editor->CheckBox10 : editor->CheckBox9, [this, box] {
            const int o = SelectedOutput();
            if (o >= 0 && o < int(TimeTableBoxesTyped.size()))
                TimeTableBoxesTyped[size_t(o)][size_t(box)] = true;
        });
}

int TFrom_Scm8::SelectedOutput() const {
    const TTSFormScm8* editor = TsClass ? TsClass->Editor() : nullptr;
    plat::TTreeNode* node = editor ? editor->TSTreeView->Selected() : nullptr;
    if (!node || !node->Parent())
        return -1;
    // The channel node the selection is under, just below its root.
    while (node->Parent()->Parent())
        node = node->Parent();
    // With 8 inputs, channel 10 is output 2, while channel 5 gives -3 and so -1.
    const int o = editor->ChannelIndexOfNode(node) - editor->InputCount;
    return o >= 0 && o < editor->OutputCount ? o : -1;
}

// One item carries both flags, so a single box set by the user is not enough: the other flag would
// still be unknown.
bool TFrom_Scm8::TimeTableSendable(int output) const {
    const size_t o = size_t(output);
    return TimeTablesWhole[o] || (TimeTableBoxesTyped[o][0] && TimeTableBoxesTyped[o][1]);
}

void TFrom_Scm8::SetTimeTableInsertion(bool on) {
    Timer1->SetEnabled(on);
    TimeTableInsertion = on;
    LogKey(on ? "InsertOn" : "InsertOFF");
    if (Button26)
        Button26->setText(WindowTexts.text(on ? "InsertOFF" : "InsertOn"));
    // Named once: the ticks leave the same outputs out without a word.
    if (on)
        SendableItems({0, 1, 2, 3, 4, 5, 6, 7}, [this](int o) { return TimeTableSendable(o); },
                      [this](int o) { return WindowTexts.text("TimeTableOut").arg(o + 1); });
}

void TFrom_Scm8::Button26Click() {
    // The caption decides, not the flag, so the two must change together, as they do in
    // SetTimeTableInsertion.
    SetTimeTableInsertion(Button26->text() == WindowTexts.text("InsertOn"));
}

void TFrom_Scm8::Timer1Timer() {
    const int hours = Glob ? Glob->GetDateDif() : 0;
    TTSFormScm8* editor = TsClass ? TsClass->Editor() : nullptr;
    const auto flag = [](const std::vector<bool>& flags, int i) { return i < int(flags.size()) && flags[size_t(i)]; };
    QStringList commands;
    // Taken once, so all outputs of a tick carry the same time.
    const QDateTime now = Clock();
    for (int i = 0; i < 8; ++i) {
        // Flags the device never sent would go out as off.
        if (!TimeTableSendable(i))
            continue;
        const bool tdt = editor && flag(editor->InsertTdtFlags, i);
        const bool tot = editor && flag(editor->InsertTotFlags, i);
        // 0x017B is 379 bytes: the output, two flags and two packets of 188 bytes. 0x017F adds the
        // four bytes of register and length.
        QString text = QStringLiteral("0101017F1039017B") + hd::ToHex(i, 2) + (tdt ? "01" : "00") + (tot ? "01" : "00");
        // A reference, so the count goes on from tick to tick. It moves only for a real packet:
        // from 15 with both tables on, TDT takes 15, TOT takes 0 and the next tick starts at 1.
        int& counter = TimeTableCounters[size_t(i)];
        for (int table = 0; table < 2; ++table) {
            if (!(table == 0 ? tdt : tot)) {
                // A table that is off still fills its place, which keeps the item at its fixed
                // length.
                text += psi::NullPacketHex();
                continue;
            }
            const QString section = table == 0 ? psi::BuildTdtSectionHex(hours, now) : psi::BuildTotSectionHex(hours, now);
            text += psi::TimeSectionPacketHex(section, counter);
            counter = (counter + 1) & 0x0F;
        }
        commands << text;
    }
    if (commands.isEmpty())
        return;
    const int count = int(commands.size());
    // A count at or below zero is not added to; it starts again from this batch.
    OutstandingCount = OutstandingCount <= 0 ? count : OutstandingCount + count;
    Log(WindowTexts.text("insertTDTTOR") + " " + WindowTexts.text("closernet"));
    CommandQueue.AddStrings(commands);
}

void TFrom_Scm8::ShowTimeTableFlags() {
    TTSFormScm8* editor = TsClass ? TsClass->Editor() : nullptr;
    const QByteArray data = RegisterImage.Data(0x1039);
    // A short item's flags are not the device's: its output keeps its own.
    if (!editor || data.size() < 3 || !RegisterImage.Whole(0x1039))
        return;
    const int o = uint8_t(data[0]);
    if (o >= int(editor->InsertTdtFlags.size()) || o >= int(editor->InsertTotFlags.size()))
        return;
    // Only the value 1 counts as on.
    const bool tdt = data[1] == 1;
    const bool tot = data[2] == 1;
    editor->InsertTdtFlags[size_t(o)] = tdt;
    editor->InsertTotFlags[size_t(o)] = tot;
    if (o < int(TimeTablesWhole.size()))
        TimeTablesWhole[size_t(o)] = true;
    // The boxes show the selected output alone; the flags of any other output are stored without
    // touching them.
    if (SelectedOutput() != o)
        return;
    editor->CheckBox10->SetChecked(tdt);
    editor->CheckBox9->SetChecked(tot);
}

void TFrom_Scm8::Edit38Exit() {
    const QString text = Edit38->Text().trimmed();
    if (text.isEmpty()) {
        Edit38->SetText(QStringLiteral("10"));
        return;
    }
    // Read as the integer check reads it: "$14" is 20.
    const std::optional<qint64> v = TGlobClass::IntegerValue(text);
    // 0 passes, and so does 5 to 65535; "3" brings the box and puts 10 back.
    if (v && (*v == 0 || (*v >= 5 && *v <= 65535)))
        return;
    Tell(QStringLiteral("isint"), plat::MsgIcon::Error);
    Edit38->SetText(QStringLiteral("10"));
    if (Edit38->isVisible())
        Edit38->SetFocus();
}

QString TFrom_Scm8::KeyPeriodHex() {
    // Sent as it stands (the field checks its range when left); a number
    // past four hex digits would not fit the register.
    const std::optional<qint64> v = TGlobClass::IntegerValue(Edit38->Text().trimmed());
    // Wider than the check on leaving the field: 1 to 4 pass here too. "10" becomes "000A".
    if (v && *v >= 0 && *v <= 65535)
        return hd::ToHex(quint64(*v), 4);
    Tell(QStringLiteral("isint"), plat::MsgIcon::Error);
    if (Edit38->isVisible())
        Edit38->SetFocus();
    return QString();
}

void TFrom_Scm8::Edit39Exit() {
    // The stored difference is what the field falls back to, both when emptied and after a refused
    // value such as "25".
    const int stored = Glob ? Glob->GetDateDif() : 0;
    const QString text = Edit39->Text().trimmed();
    if (text.isEmpty()) {
        Edit39->SetText(QString::number(stored));
        return;
    }
    const std::optional<qint64> v = TGlobClass::IntegerValue(text);
    if (!v || *v < -24 || *v > 24) {
        Tell(QStringLiteral("isint"), plat::MsgIcon::Error);
        Edit39->SetText(QString::number(stored));
        if (Edit39->isVisible())
            Edit39->SetFocus();
        return;
    }
    // Timer1Timer reads the difference from Glob, not from the field, so a new value counts from
    // the next tick.
    if (Glob)
        Glob->SetDateDif(int(*v));
}

void TFrom_Scm8::Edit38KeyPress(QChar& key) {
    psi::EnterRunsExit(Edit38, key, psi::TKeyFilter::Digits);
}

void TFrom_Scm8::Edit39KeyPress(QChar& key) {
    // The minus is let through because the difference may go down to -24.
    psi::EnterRunsExit(Edit39, key, psi::TKeyFilter::DigitsMinus);
}
