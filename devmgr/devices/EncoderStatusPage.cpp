// The encoder windows' TS output parameters, output status and rates, and
// the PID map the device holds.
#include "devmgr/devices/EncoderForm.h"

#include "common/HexText.h"
#include "devmgr/core/EncoderSectionSet.h"
#include "devmgr/core/Glob.h"
#include "devmgr/devices/EncoderShared.h"
#include "platform/Controls.h"
#include "platform/TreeView.h"

#include <QGridLayout>
#include <QLabel>

using namespace enc;

// Builds the page on TabSheet2. The edits come first because the wiring and the grid both use
// them. The last argument of TypedInto, 4 for the rate and 2 for the identities, agrees with the
// 32-bit and 16-bit values sent later.
void TEncoderForm::CreateParameterPage() {
    auto* grid = new QGridLayout(TabSheet2);
    QWidget* p = TabSheet2;
    Edit15 = NewEdit(p, "Edit15", "38014", 5, "1000---99999");
    Edit9 = NewEdit(p, "Edit9", "0001", 4, "Hex");
    Edit10 = NewEdit(p, "Edit10", "0000", 4, "Hex");
    TypedInto(Edit15, 0x09A1, 0, 4);
    TypedInto(Edit9, 0x09A2, 0, 2);
    TypedInto(Edit10, 0x09A3, 0, 2);
    Label24 = new QLabel(QStringLiteral("0"), p);
    Label24->setObjectName("Label24");
    Label24->setStyleSheet(QStringLiteral("color: green"));
    Edit9->OnExit = [this] { Edit9Exit(); };
    Edit10->OnExit = [this] { Edit10Exit(); };
    Edit15->OnExit = [this] { Edit15Exit(); };
    Edit9->OnKeyPress = [this](QChar& key) { Edit9KeyPress(key); };
    Edit10->OnKeyPress = [this](QChar& key) { Edit10KeyPress(key); };
    Edit15->OnKeyPress = [this](QChar& key) { Edit15KeyPress(key); };
    Button14 = NewButton(p, "Button14", "Button14", [this] { Button14Click(); });
    int row = 0;
    // Each entry is one grid row. The flag adds a unit label in the third column, named after its
    // row, so the loop creates Kbps0 and Kbps3.
    for (auto [label, control, unit] : {std::tuple<const char*, QWidget*, bool>{"Label18", Edit15, true},
                                        {"Label19", Edit9, false},
                                        {"Label20", Edit10, false},
                                        {"Label21", Label24, true}}) {
        grid->addWidget(NewLabel(p, label, label), row, 0);
        grid->addWidget(control, row, 1);
        if (unit)
            grid->addWidget(NewLabel(p, QStringLiteral("Kbps%1").arg(row), "Kbps"), row, 2);
        ++row;
    }
    // After four rows the button lands in row 4, and the empty row 5 and column 3 take up the
    // spare space.
    grid->addWidget(Button14, row++, 1);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(3, 1);
}

// Checks the rate, queues the TS parameter command and, when WriteStep is -1, runs Button3Click
// after it. The identities come from OutputTsId and OutputOnid, which the exit handlers fill, not
// from the edits' present text.
void TEncoderForm::Button14Click() {
    if (RefuseWhileBusy(PendingAcks))
        return;
    Log(WindowTexts.text("TabSheet2") + QStringLiteral("..."));
    const QString text = Edit15->Text().trimmed();
    const std::optional<qint64> value = TGlobClass::IntegerValue(text);
    // No number: the conversion error goes to the application's error box
    // and nothing is queued.
    if (!value)
        throw psi::EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    // A rate the item's 32 bits cannot hold is refused.
    qint64 rate = *value;
    // Must come before the cast to quint32, which would turn 4294967296 into 0 without notice.
    if (rate < 0 || rate > 0xFFFFFFFFLL) {
        FocusAndSelect(Edit15);
        TellKey(QStringLiteral("isint"));
        return;
    }
    // The cap is written back to the edit so that the page shows what is sent: 120000 becomes
    // 90000 in both places.
    if (IpOutputShown() && rate > 90000) {
        rate = 90000;
        Edit15->SetText(QStringLiteral("90000"));
    }
    // What this save and the configuration send after it leave out goes in
    // one box.
    const TOneBox box(*this, TOneBox::HandedOnly);
    TellLeftOut({0x09A1, 0x09A2, 0x09A3});
    const QString command =
        TsParameterCommand(quint32(rate), OutputTsId, OutputOnid, [this](int id) { return ItemSendable(id); });
    if (command.isEmpty()) {
        // Nothing of the TS parameters to send: a save all passes on, the
        // page's configuration send still runs.
        if (WriteStep != -1)
            m_stepLeftOut = true;
        else
            Button3Click();
        return;
    }
    CommandQueue.Add(command);
    if (WriteStep == -1)
        Button3Click();
    // Counts the command queued here. The busy test at the top reads the same counter, so a
    // further click is refused while it is pending.
    ++PendingAcks;
}

namespace {

// An identity edit: empty shows the stored value; the text padded to four
// digits; hex digits become the value, anything else "isinteger".
void identityExit(plat::TEdit* edit, bool trimmedEmptiness, uint16_t& field, const std::function<void()>& refuse) {
    const QString stored = hd::ToHex(field, 4);
    const QString raw = edit->Text();
    // Edit9 counts a text of spaces as empty, while Edit10 does so just for a text with no
    // characters, and its spaces go on to the padding.
    if ((trimmedEmptiness ? raw.trimmed() : raw).isEmpty()) {
        edit->SetText(stored);
        return;
    }
    const QString padded = TGlobClass::ZeroPadHex(raw, 4, false);
    edit->SetText(padded);
    const QString digits = padded.trimmed();
    // With at most four hex digits the value cannot exceed FFFF, so the cast to 16 bits loses
    // nothing. On refusal the field is unchanged and still matches the text restored below.
    if (!digits.isEmpty() && TGlobClass::IsHex(digits) && digits.size() <= 4) {
        field = uint16_t(digits.toUInt(nullptr, 16));
        return;
    }
    refuse();
    edit->SetText(stored);
}

} // namespace

void TEncoderForm::Edit9Exit() {
    identityExit(Edit9, true, OutputTsId, [this] { TellKey(QStringLiteral("isinteger")); });
}

void TEncoderForm::Edit10Exit() {
    identityExit(Edit10, false, OutputOnid, [this] { TellKey(QStringLiteral("isinteger")); });
}

// Checks just that the text is an integer; the range waits for Button14Click. A wrong text stays
// in the edit, selected for correction.
void TEncoderForm::Edit15Exit() {
    if (Edit15->Text().isEmpty()) {
        Edit15->SetText(QStringLiteral("38014"));
        return;
    }
    if (!TGlobClass::IsInteger(Edit15->Text())) {
        FocusAndSelect(Edit15);
        TellKey(QStringLiteral("isint"));
    }
}

// The model decides how the four rate bytes are read: FFFFFFFF is -1 when signed and 4294967295
// otherwise. A status above 2 leaves the tile as it was, but the tree caption still gets the new
// rate.
void TEncoderForm::ShowAlarmState() {
    const qint64 rate = Model.signedOutputRate ? qint64(int32_t(ItemCopies.Value(0x09AB, 0, 4)))
                                               : qint64(ItemCopies.Value(0x09AB, 0, 4));
    ShowEncoderStatus(StateTile, rate, int(ItemCopies.Value(0x09AA, 0, 1)), Glob && Glob->IsChinese());
    if (OwnFlag && TsOutputRoot)
        TsOutputRoot->SetText(WindowTexts.text("TSOUT") + QStringLiteral("  ") + RateText(rate));
}

// Also refreshes the tile and the tree caption through ShowAlarmState, since they show the same
// rate.
void TEncoderForm::ShowOutputRate() {
    const qint64 rate = Model.signedOutputRate ? qint64(int32_t(ItemCopies.Value(0x09AB, 0, 4)))
                                               : qint64(ItemCopies.Value(0x09AB, 0, 4));
    Label24->setText(QString::number(rate));
    ShowAlarmState();
}

// Read as signed whatever the model, unlike the output rate.
void TEncoderForm::ShowInputRate() {
    if (OwnFlag && TsInputRoot)
        TsInputRoot->SetText(WindowTexts.text("TSIN") + QStringLiteral("  ") +
                             RateText(qint64(int32_t(ItemCopies.Value(0x09D4, 0, 4)))));
}

void TEncoderForm::ShowPidMap() {
    // The list is rebuilt from the device's copy each time; without clearing, old rows would stay
    // and repeat.
    ListView1->Items.Clear();
    for (const auto& [oldPid, newPid] : PidMapRows(ItemCopies.Data(0x09D5))) {
        plat::TListItem* item = ListView1->Items.Add();
        item->SetCaption(oldPid);
        item->SubItems.Add(newPid);
    }
}

void TEncoderForm::Edit9KeyPress(QChar& key) {
    HexKeys(key);
}

void TEncoderForm::Edit10KeyPress(QChar& key) {
    HexKeys(key);
}

// Unlike DecimalKeys this lets "-" and "." through, so the exit handler and the save must still
// check the text; the save refuses a negative rate.
void TEncoderForm::Edit15KeyPress(QChar& key) {
    NoLetterKeys(key);
}
