/*
 * Builds and runs a parameter page for QAM channels: one box of settings for each group of four
 * channels and one column for each channel. The values share one device register, with a 10-byte
 * record for each group followed by an 8-byte record for each channel. Create ties the controls to
 * their bytes, Apply spreads a received register over them, and SaveCommand composes one to send.
 * The computed frequency lists also serve to restore a refused start and to find duplicates.
 * Create must run first, since the other methods use its window pointer and controls.
 */
#include "devmgr/devices/QamParamsPage.h"

#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/devices/RegisterFrame.h"
#include "devmgr/psi/DescriptorPages.h"
#include "platform/Controls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// Spreads four channels over five slots 8000 kHz apart, leaving out the slot whose index is the
// mode. From 300000 with mode 2 the result is 300000, 308000, 324000 and 332000; with mode 0 the
// first channel already lies at 308000.
std::array<qint64, 4> QamChannelFrequencies(qint64 startKhz, int mode) {
    // A device's start is held whole: FF FF FF FF is 4294967295 kHz.
    std::array<qint64, 4> out{};
    int slot = 0;
    for (int k = 0; k < 4; ++k, ++slot) {
        // Mode m leaves slot m - 1 free ("Mode 1" the first, "Mode 5" the last).
        if (slot == mode)
            ++slot;
        out[size_t(k)] = startKhz + 8000 * slot;
    }
    return out;
}

namespace {

// Constellation 1 byte, symbol rate 2, attenuation 1, start frequency 4, mode 1 and a last byte
// that is sent as 0 unless the register image holds another. Create, Apply and SaveCommand rely on
// this order.
constexpr int kGroupRecord = 10;
// Switch, attenuation and overflow take a byte each, the rate four and the data switch one.
constexpr int kChannelRecord = 8;

// A value outside the list shows as no selection instead of a wrong entry.
void selectItem(plat::TComboBox* combo, int index) {
    combo->SetItemIndex(index >= 0 && index < combo->Items.Count() ? index : -1);
}

// Builds labels in steps of a half: 41 items run from "0.0" to "20.0". With lastWhole the last one
// loses its decimal, so 21 items end in "9.5" and "10".
QStringList stepItems(int count, const QString& suffix, bool lastWhole) {
    QStringList items;
    for (int i = 0; i < count; ++i)
        items << (lastWhole && i == count - 1 ? QString::number(i / 2) : QString::number(i * 0.5, 'f', 1)) + suffix;
    return items;
}

} // namespace

void TQamParamsPage::Create(TRegisterFrame& window, QWidget* common, QWidget* independent, TQamPageRules rules) {
    // The window is kept as a plain pointer and must outlive the page's use of it. The default
    // handlers below capture this page, so the page must stay at its address as well.
    w = &window;
    r = std::move(rules);
    // A window may supply its own handler; an empty one is replaced by the page's method. After
    // this block these five can be called without a check, unlike the start and save handlers,
    // which are tested when they run.
    if (!r.modeChange)
        r.modeChange = [this](const QString& senderName) { ComboBox13Change(senderName); };
    if (!r.khzChange)
        r.khzChange = [this](const QString& senderName) { ComboBox20Change(senderName); };
    if (!r.symbolRateExit)
        r.symbolRateExit = [this](plat::TEdit* edit) { Edit6Exit(edit); };
    if (!r.boxClick)
        r.boxClick = [this](plat::TCheckBox* box) { CheckBox1Click(box); };
    if (!r.readClick)
        r.readClick = [this] { Button5Click(); };
    w->WindowTexts.add({
        {"QamCommon", "Common Parameters", "Common Parameters"},
        {"QamIndependent", "Independent Parameters", "Independent Parameters"},
        {"QamConstellation", QString::fromUtf8("星座"), "Constellation"},
        {"QamSymbolRate", QString::fromUtf8("调制码率"), "Modulation bit rate"},
        {"QamTotalAttenuation", QString::fromUtf8("输出衰减"), "Output attenuation"},
        {"QamStart", QString::fromUtf8("起始频率"), "Starting frequency"},
        {"QamKhz", "KHz", "KHz"},
        {"QamMode", QString::fromUtf8("频率模式"), "Frequency mode"},
        {"QamChannelColumn", QString::fromUtf8("通道"), "Channel"},
        {"QamFrequencyColumn", QString::fromUtf8("频率"), "Frequency"},
        {"QamModulation", QString::fromUtf8("调制开关"), "Modulation Switch"},
        {"QamAttenuation", QString::fromUtf8("衰减(dB)"), "Attenuation (dB)"},
        {"QamOverflow", QString::fromUtf8("溢出报警"), "Overflow Alarm"},
        {"QamRate", QString::fromUtf8("输出码流M/s"), "Output Stream M/s"},
        {"QamDataSwitch", QString::fromUtf8("调制数据开关"), "Modulation Data Switch"},
        {"QamRead", QString::fromUtf8("读取"), "Read"},
        {"QamSave", QString::fromUtf8("保存"), "Save"},
        {"isint", QString::fromUtf8("请输入正确的整数 ！"), "Please enter the correct integer !"},
        {"CH_Have", QString::fromUtf8("CH%d频率和CH%d频率重复！"), "CH%d frequencie and CH%d frequency reuse!"},
    });
    if (r.sameTextsInBothLanguages) {
        // The English captions (the total attenuation worded its own way),
        // the data switch's and the duplicate-frequency box's in Chinese.
        const auto both = [this](const char* key, const QString& text) { w->WindowTexts.add(key, text, text); };
        // The text is fetched by language number, 2 for English and 1 for Chinese, before the
        // entry is stored anew with that text in both places.
        for (const char* key : {"QamConstellation", "QamSymbolRate", "QamStart", "QamMode", "QamChannelColumn",
                                "QamFrequencyColumn", "QamModulation", "QamAttenuation", "QamOverflow", "QamRate",
                                "QamRead", "QamSave"})
            both(key, w->WindowTexts.text(key, 2));
        both("QamTotalAttenuation", QStringLiteral("Total output attenuation"));
        for (const char* key : {"QamDataSwitch", "CH_Have"})
            both(key, w->WindowTexts.text(key, 1));
    }
    const int groupCount = int(r.groups.size());
    const int channelCount = 4 * groupCount;

    // The common parameters: one box a group, side by side.
    auto* commonBox = new QGroupBox(common);
    commonBox->setObjectName("GroupBox_Common");
    w->WindowTexts.bind(commonBox, "QamCommon");
    auto* commonRow = new QHBoxLayout(commonBox);
    // Sized before the loop takes references to its elements; growing the vector later would leave
    // them dangling.
    groups.resize(size_t(groupCount));
    for (int g = 0; g < groupCount; ++g) {
        const TQamGroupNames& n = r.groups[size_t(g)];
        TQamGroupControls& c = groups[size_t(g)];
        auto* box = new QGroupBox(QStringLiteral("CH %1-%2").arg(4 * g + 1).arg(4 * g + 4), commonBox);
        box->setObjectName(QStringLiteral("GroupBox_CH%1").arg(4 * g + 1));
        c.constellation = w->NewComboBox(box, n.constellation, {"16QAM", "32QAM", "64QAM", "128QAM", "256QAM"}, {}, 2);
        c.symbolRate = w->NewEdit(box, n.symbolRate, "6875", 5, "2500-7000");
        c.totalAttenuation = w->NewComboBox(box, n.totalAttenuation, stepItems(41, "  dB", false), {}, 0);
        c.startMhz = w->NewEdit(box, n.startMhz, QString::number(300 + 100 * g), 3, "48-848");
        c.khzPart = w->NewComboBox(box, n.khzPart, {"000", "125", "250", "375", "500", "625", "750", "875"}, {}, 0);
        c.mode = w->NewComboBox(box, n.mode, {"Mode 1", "Mode 2", "Mode 3", "Mode 4", "Mode 5"}, {}, 4);
        c.frequencies = new plat::TListView(box);
        c.frequencies->setObjectName(n.frequencyList);
        c.frequencies->setRootIsDecorated(false);
        c.frequencies->setSortingEnabled(false);
        c.frequencies->Columns.Add(QString(), 60);
        c.frequencies->Columns.Add(QString(), 80);
        c.frequencies->Columns.Add(QString(), 40);
        w->WindowTexts.bindColumn(c.frequencies, 0, "QamChannelColumn");
        w->WindowTexts.bindColumn(c.frequencies, 1, "QamFrequencyColumn");
        c.box = box;
        // The group's record: constellation, symbol rate, attenuation, start
        // frequency and mode. The start frequency is its MHz and its kHz:
        // typed once both were set (a mode alone leaves it what it was).
        const std::pair<QWidget*, std::pair<int, int>> fields[] = {
            {c.constellation, {0, 1}}, {c.symbolRate, {1, 2}}, {c.totalAttenuation, {3, 1}}, {c.mode, {8, 1}}};
        for (const auto& [control, field] : fields)
            w->TypedInto(control, r.parameterId, kGroupRecord * g + field.first, field.second);
        // The MHz edit and the kHz list are parts 0 and 1 of the same four bytes, so SaveCommand
        // can tell which of them the user set.
        w->TypedPartInto(c.startMhz, r.parameterId, kGroupRecord * g + 4, 4, 0, 2);
        w->TypedPartInto(c.khzPart, r.parameterId, kGroupRecord * g + 4, 4, 1, 2);
        w->RegisterImage.NotSent(r.parameterId, kGroupRecord * g + 9, 1);
        plat::TEdit* symbol = c.symbolRate;
        symbol->OnKeyPress = [this, symbol, g](QChar& key) {
            // The rules may list fewer handlers than there are groups, or leave one empty; the
            // digit filter then applies.
            if (g < int(r.symbolRateKeyPress.size()) && r.symbolRateKeyPress[size_t(g)])
                r.symbolRateKeyPress[size_t(g)](symbol, key);
            else
                DigitKeyPress(symbol, key);
        };
        symbol->OnExit = [this, symbol] { r.symbolRateExit(symbol); };
        plat::TEdit* start = c.startMhz;
        start->OnKeyPress = [this, start](QChar& key) {
            if (r.startKeyPress)
                r.startKeyPress(start, key);
            else
                DigitKeyPress(start, key);
        };
        // Handlers are told the control's name rather than a pointer, and GroupOf turns the name
        // back into a group.
        const QString startName = c.startMhz->objectName();
        start->OnExit = [this, startName] {
            if (r.startExit)
                r.startExit(startName);
            else
                StartExit(startName);
        };
        const QString khzName = c.khzPart->objectName();
        c.khzPart->OnChange = [this, khzName] { r.khzChange(khzName); };
        const QString modeName = c.mode->objectName();
        c.mode->OnChange = [this, modeName] { r.modeChange(modeName); };

        auto* grid = new QGridLayout(box);
        const std::pair<const char*, QWidget*> rows[] = {{"QamConstellation", c.constellation},
                                                         {"QamSymbolRate", c.symbolRate},
                                                         {"QamTotalAttenuation", c.totalAttenuation},
                                                         {"QamStart", c.startMhz},
                                                         {"QamKhz", c.khzPart},
                                                         {"QamMode", c.mode}};
        for (const auto& [key, field] : rows) {
            // Read once for both widgets, because adding the label already raises the grid's row
            // count.
            const int row = grid->rowCount();
            grid->addWidget(w->NewLabel(box, "Label_" + field->objectName(), QString::fromLatin1(key)), row, 0);
            grid->addWidget(field, row, 1);
        }
        grid->addWidget(c.frequencies, grid->rowCount(), 0, 1, 2);
        // Equal shares: "CH 1-4" keeps half of the scrambling multiplexer's
        // common group whatever the page's width.
        commonRow->addWidget(box, 1);
        // Fills the frequency list for the default values. It comes last because the handler reads
        // the start, kHz and mode controls and writes the list.
        r.modeChange(modeName);
    }

    // The independent parameters: one column a channel.
    auto* independentBox = new QGroupBox(independent);
    independentBox->setObjectName("GroupBox_Independent");
    w->WindowTexts.bind(independentBox, "QamIndependent");
    auto* grid = new QGridLayout(independentBox);
    // Same order as the column array below; a row added to one must be added to the other.
    const char* rowKeys[] = {"QamModulation", "QamAttenuation", "QamOverflow", "QamRate", "QamDataSwitch"};
    for (int row = 0; row < 5; ++row)
        grid->addWidget(w->NewLabel(independentBox, QStringLiteral("Label_Qam%1").arg(row), rowKeys[row]), row + 1, 0);
    channels.resize(size_t(channelCount));
    for (int k = 0; k < channelCount; ++k) {
        TQamChannelControls& c = channels[size_t(k)];
        grid->addWidget(new QLabel(QStringLiteral("CH%1").arg(k + 1), independentBox), 0, k + 1);
        c.modulation = new plat::TCheckBox(QStringLiteral("OFF"), independentBox);
        // Modulation boxes count from CheckBox1 and data boxes from CheckBox13, so the names stay
        // distinct for up to 12 channels.
        c.modulation->setObjectName(QStringLiteral("CheckBox%1").arg(k + 1));
        // The rules must give an attenuation name and a rate label name for each channel, as both
        // lists are indexed without a check.
        c.attenuation = w->NewComboBox(independentBox, r.attenuations[size_t(k)], stepItems(21, QString(), true), {}, 0);
        c.overflow = new plat::TShape(independentBox);
        c.overflow->setObjectName(QStringLiteral("Shape%1").arg(9 + k));
        // Takes the button colour of the palette until Apply sets a state.
        c.overflow->SetBrushColor(independentBox->palette().color(QPalette::Button));
        c.rate = new QLabel(QStringLiteral("000.000"), independentBox);
        c.rate->setObjectName(r.rateLabels[size_t(k)]);
        c.data = new plat::TCheckBox(QStringLiteral("OFF"), independentBox);
        c.data->setObjectName(QStringLiteral("CheckBox%1").arg(13 + k));
        for (plat::TCheckBox* box : {c.modulation, c.data})
            box->OnClick = [this, box] { r.boxClick(box); };
        // The channel's record after the groups': its switch, attenuation
        // and data switch (the status bytes between are the device's).
        const int at = kGroupRecord * groupCount + kChannelRecord * k;
        // Channel offsets start behind all group records: with two groups, the third channel
        // begins at 20 + 16 = 36.
        w->TypedInto(c.modulation, r.parameterId, at, 1);
        w->TypedInto(c.attenuation, r.parameterId, at + 1, 1);
        w->TypedInto(c.data, r.parameterId, at + 7, 1);
        w->RegisterImage.NotSent(r.parameterId, at + 2, 5);
        const QWidget* column[] = {c.modulation, c.attenuation, c.overflow, c.rate, c.data};
        for (int row = 0; row < 5; ++row)
            grid->addWidget(const_cast<QWidget*>(column[row]), row + 1, k + 1);
    }
    const auto save = [this] {
        if (r.saveClick)
            r.saveClick();
        else
            Save();
    };
    ReadButton = w->NewButton(independentBox, "Button5", "QamRead", r.readClick);
    SaveButton = w->NewButton(independentBox, r.saveName, "QamSave", save);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ReadButton);
    buttons->addWidget(SaveButton);
    buttons->addStretch(1);
    // Row 0 holds the channel names and rows 1 to 5 the settings, so the buttons come under them.
    grid->addLayout(buttons, 6, 1, 1, channelCount);
    if (r.secondButtons) {
        ReadButton2 = w->NewButton(commonBox, "Button26", "QamRead", r.readClick);
        SaveButton2 = w->NewButton(commonBox, "Button27", "QamSave", save);
    }

    // Adds to the page's vertical layout if it has one, so both boxes may share one page, the
    // common one on top. A null first button means no button row; a set one needs the second as
    // well.
    const auto place = [](QWidget* page, QWidget* box, QWidget* extra1, QWidget* extra2) {
        auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
        if (!layout)
            layout = new QVBoxLayout(page);
        layout->addWidget(box);
        if (extra1) {
            auto* row = new QHBoxLayout;
            row->addWidget(extra1);
            row->addWidget(extra2);
            row->addStretch(1);
            layout->addLayout(row);
        }
    };
    place(common, commonBox, ReadButton2, SaveButton2);
    place(independent, independentBox, nullptr, nullptr);
    // Added after both boxes are placed, so the free height collects below them. The cast relies
    // on the vertical layout that place has just found or made.
    qobject_cast<QVBoxLayout*>(independent->layout())->addStretch(1);
}

// Compares without case, and just with the names of the mode, start and kHz controls; another
// control gives -1, on which the callers return.
int TQamParamsPage::GroupOf(const QString& controlName) const {
    const QString name = controlName.toLower();
    for (int g = 0; g < int(r.groups.size()); ++g) {
        const TQamGroupNames& n = r.groups[size_t(g)];
        for (const char* own : {n.mode, n.startMhz, n.khzPart})
            if (name == QString::fromLatin1(own).toLower())
                return g;
    }
    return -1;
}

// 300 MHz with list index 3 gives 300375 kHz. Text that is no integer and a list without a
// selection count as 0.
qint64 TQamParamsPage::StartKhz(int g) const {
    const TQamGroupControls& c = groups[size_t(g)];
    // A device's start runs to 0xFFFFFFFF kHz: the MHz shown times 1000 passes an int.
    return TGlobClass::IntegerValue(c.startMhz->Text().trimmed()).value_or(0) * 1000 +
           125 * std::max(c.khzPart->ItemIndex(), 0);
}

// Recomputes the group's four rows from the start and mode now shown. A missing mode counts as the
// first one.
void TQamParamsPage::ComboBox13Change(const QString& senderName) {
    const int g = GroupOf(senderName);
    if (g < 0)
        return;
    const TQamGroupControls& c = groups[size_t(g)];
    c.frequencies->Items.Clear();
    const auto freqs = QamChannelFrequencies(StartKhz(g), std::max(c.mode->ItemIndex(), 0));
    for (int k = 0; k < 4; ++k) {
        plat::TListItem* row = c.frequencies->Items.Add();
        // Channels are numbered across groups: the third row of the second group is CH7.
        row->SetCaption(QStringLiteral("CH%1").arg(4 * g + k + 1));
        row->SubItems.Assign({QString::number(freqs[size_t(k)]), QStringLiteral("KHz")});
    }
}

// Accepts a start from 48000 to 848000 kHz or puts the last accepted one back. The upper limit
// includes the kHz part, so 848 passes with 000 and fails with 125.
void TQamParamsPage::StartExit(const QString& senderName) {
    const int g = GroupOf(senderName);
    if (g < 0)
        return;
    TQamGroupControls& c = groups[size_t(g)];
    // The list has not yet been recomputed for the new text, so its first row still holds the old
    // start.
    const qint64 p = c.frequencies->Items.Count() > 0 ? c.frequencies->Items[0]->SubItems[0].toLongLong() : 0;
    const int previousIndex = int((p % 1000) / 125);
    // In the first mode the first channel lies one slot above the start, so 8 MHz come off. A
    // first row of 308375 then gives back 300 MHz and kHz index 3.
    const qint64 previousMhz = p / 1000 - (c.mode->ItemIndex() == 0 ? 8 : 0);
    // Read as the integer check reads it: "$12C" is 300.
    const std::optional<qint64> mhz = TGlobClass::IntegerValue(c.startMhz->Text().trimmed());
    // Text that is no integer becomes -1, which falls outside the range.
    const qint64 v = mhz ? *mhz * 1000 + c.khzPart->ItemIndex() * 125 : -1;
    if (mhz && c.khzPart->ItemIndex() >= 0 && v >= 48000 && v <= 848000) {
        // Writes the number back in decimal, then refreshes the list, which makes this start the
        // one to restore next time.
        c.startMhz->SetText(QString::number(*mhz));
        ComboBox13Change(c.mode->objectName());
        return;
    }
    // The edit refused leaves the start's marks as they were before it.
    for (QWidget* field : {static_cast<QWidget*>(c.startMhz), static_cast<QWidget*>(c.khzPart)})
        if (field->objectName().compare(senderName, Qt::CaseInsensitive) == 0)
            w->RefusedEdit(field);
    w->Tell(QStringLiteral("input"), plat::MsgIcon::Error);
    c.startMhz->SetText(QString::number(previousMhz));
    c.khzPart->SetItemIndex(previousIndex);
    if (c.startMhz->isVisible() && c.startMhz->isEnabled()) {
        c.startMhz->SetFocus();
        c.startMhz->SelectAll();
    }
}

bool TQamParamsPage::CheckIntRange(const QString& text, int low, int high) {
    const std::optional<qint64> v = TGlobClass::IntegerValue(text);
    if (v && *v >= low && *v <= high)
        return true;
    w->Tell(QStringLiteral("isint"), plat::MsgIcon::Error);
    return false;
}

void TQamParamsPage::Edit6Exit(plat::TEdit* edit) {
    const QString text = edit->Text().trimmed();
    // The trimmed text goes back into the edit even when it is accepted.
    edit->SetText(text);
    if (CheckIntRange(text, 2500, 7000))
        return;
    // Drops the mark of the refused edit before the text is replaced, so the default put in below
    // does not count as the user's choice.
    w->RefusedEdit(edit);
    edit->SetText(QStringLiteral("6875"));
    if (edit->isVisible() && edit->isEnabled()) {
        edit->SetFocus();
        edit->SelectAll();
    }
}

void TQamParamsPage::CheckBox1Click(plat::TCheckBox* box) {
    // Apply calls this after setting a box, so the caption follows a value from the device as well
    // as a click.
    box->setText(box->Checked() ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

void TQamParamsPage::Button5Click() {
    if (!w->Busy())
        w->QueueCounted({r.readCommand});
}

void TQamParamsPage::DigitKeyPress(plat::TEdit* edit, QChar& key) {
    psi::EnterRunsExit(edit, key, psi::TKeyFilter::Digits);
}

void TQamParamsPage::HalveFirstGroup() {
    // The width is taken from the parent as it is now, so this has to be called again after the
    // parent changes size.
    if (groups.empty() || !groups[0].box || !groups[0].box->parentWidget())
        return;
    groups[0].box->setFixedWidth(groups[0].box->parentWidget()->width() / 2);
}

// Goes through groups and then rows, so with four rows in each list entry 0 is CH1 and entry 4 is
// CH5. DuplicateFrequencies builds its channel numbers on that.
QStringList TQamParamsPage::FrequencyTexts() const {
    QStringList out;
    for (const TQamGroupControls& c : groups)
        for (int i = 0; i < c.frequencies->Items.Count(); ++i)
            out << c.frequencies->Items[i]->SubItems[0];
    return out;
}

// Compares the texts of all channel pairs and reports the first equal pair in a box, so calling it
// is visible to the user. A group at 300 MHz in the last mode and a second one starting its
// channels at 316 MHz clash as CH3 and CH5. Frequencies that differ by 1 kHz count as different.
bool TQamParamsPage::DuplicateFrequencies() {
    const QStringList f = FrequencyTexts();
    for (int i = 0; i < f.size(); ++i)
        for (int j = i + 1; j < f.size(); ++j)
            if (f[i] == f[j]) {
                plat::messageBox(WithNumbers(w->WindowTexts.text("CH_Have"), {i + 1, j + 1}),
                                 Glob ? Glob->GetSelfCaption() : QString(), plat::MsgIcon::Information,
                                 plat::MsgButtons::OK, w);
                return true;
            }
    return false;
}

// Composes the write command for the whole register, or returns nothing if the save must not go;
// in the refused cases below the user has been told and the field has the focus.
std::optional<QString> TQamParamsPage::SaveCommand() {
    // The one register goes whole: not before the device has sent it whole
    // or the user has set one of its values.
    if (w->SendableRegisters({r.parameterId}).empty() || DuplicateFrequencies())
        return std::nullopt;
    const auto refuse = [this](QWidget* field, const char* key) {
        w->Tell(QString::fromLatin1(key), plat::MsgIcon::Error);
        if (field->isVisible())
            field->setFocus(Qt::OtherFocusReason);
        return std::nullopt;
    };
    // The register goes as the device sent it with what the user set laid
    // on it; only a value typed that does not fit its bytes is refused.
    const int id = r.parameterId;
    const auto typed = [this, id](int at, int width) { return w->RegisterImage.Typed(id, at, width); };
    // A list without a selection counts as 0. The constellation adds 1, because the device counts
    // it from 1; Apply takes the 1 off again.
    const auto index = [](const plat::TComboBox* list, int plus = 0) { return std::max(list->ItemIndex(), 0) + plus; };
    QString data;
    for (size_t g = 0; g < groups.size(); ++g) {
        const TQamGroupControls& c = groups[g];
        const int at = kGroupRecord * int(g);
        const qint64 symbol = TGlobClass::IntegerValue(c.symbolRate->Text().trimmed()).value_or(-1);
        // Checked just when the user typed it. An untouched value outside the range is merely
        // clamped to fit its digits below.
        if (typed(at + 1, 2) && (symbol < 0 || symbol > 0xFFFF))
            return refuse(c.symbolRate, "isint");
        const qint64 mhz = TGlobClass::IntegerValue(c.startMhz->Text().trimmed()).value_or(-1);
        const bool mhzTyped = w->PartTyped(id, at + 4, 4, 0);
        // 4294967 MHz is the most whole MHz whose kHz value fits into four bytes.
        if (mhzTyped && (mhz < 0 || mhz > 0xFFFFFFFF / 1000))
            return refuse(c.startMhz, "input");
        // The part of the start not set goes as the device sent it (a mode
        // alone leaves it; a start off the 125 kHz steps is not the list's).
        const qint64 device = qint64(w->RegisterImage.Value(id, at + 4, 4));
        // Takes the MHz and the kHz part each from the control if typed, else from the device.
        // With 300375 from the device and 400 typed, the result is 400375.
        const qint64 start = (mhzTyped ? mhz : device / 1000) * 1000 +
                             (w->PartTyped(id, at + 4, 4, 1) ? 125 * index(c.khzPart) : device % 1000);
        // Makes 20 hex digits, the 10 bytes of a group record; a field of another width would
        // shift everything behind it.
        data += hd::ToHex(index(c.constellation, 1), 2) + hd::ToHex(std::clamp<qint64>(symbol, 0, 0xFFFF), 4) +
                hd::ToHex(index(c.totalAttenuation), 2) + hd::ToHex(quint64(start) & 0xFFFFFFFFu, 8) +
                hd::ToHex(index(c.mode), 2) + "00";
    }
    for (const TQamChannelControls& c : channels)
        data += QString(c.modulation->Checked() ? "01" : "00") + hd::ToHex(index(c.attenuation), 2) + "0000000000" +
                (c.data->Checked() ? "01" : "00");
    // Up to here the data shows the controls. This step combines it with the register image, so
    // bytes the user did not set can keep the device's values.
    data = hd::BytesToHex(w->ComposedData(id, QByteArray::fromHex(data.toLatin1())));
    const int bytes = int(data.size() / 2);
    // The first length also covers the id and the second length, 4 bytes more than the data. One
    // group has 10 + 32 = 42 bytes, so the fields are 002E and 002A.
    return QStringLiteral("0101") + hd::ToHex(bytes + 4, 4) + hd::ToHex(r.parameterId, 4) + hd::ToHex(bytes, 4) + data;
}

// The rule decides what the user learns during a running exchange: with busyFirst nothing happens,
// without it a duplicate frequency is still reported. SaveCommand repeats the duplicate check,
// which covers the busyFirst case.
void TQamParamsPage::Save() {
    if (r.busyFirst && w->Busy())
        return;
    if (!r.busyFirst && DuplicateFrequencies())
        return;
    if (!r.busyFirst && w->Busy())
        return;
    if (const auto command = SaveCommand())
        w->QueueCounted({*command});
}

void TQamParamsPage::Apply(const QByteArray& data) {
    // Bytes behind the end of a short item read as 0, so the offsets below need no check of their
    // own.
    const auto byte = [&data](int at) { return at < data.size() ? int(uint8_t(data[at])) : 0; };
    for (int g = 0; g < int(groups.size()); ++g) {
        TQamGroupControls& c = groups[size_t(g)];
        const int at = kGroupRecord * g;
        selectItem(c.constellation, byte(at) - 1);
        c.symbolRate->SetText(QString::number((byte(at + 1) << 8) | byte(at + 2)));
        selectItem(c.totalAttenuation, byte(at + 3));
        // The top byte is widened before its shift, so a start above 0x7FFFFFFF stays positive.
        const qint64 v = (qint64(byte(at + 4)) << 24) | (byte(at + 5) << 16) | (byte(at + 6) << 8) | byte(at + 7);
        const bool lower = r.modeOneShownLower && byte(at + 8) == 0;
        // Under this rule a group in the first mode shows its MHz 8 lower than the register holds.
        c.startMhz->SetText(QString::number(v / 1000 - (lower ? 8 : 0)));
        // A part off the 125 kHz steps shows as the step below: 130 appears as 125. SaveCommand
        // still sends the exact value if the list is not touched.
        selectItem(c.khzPart, int((v % 1000) / 125));
        selectItem(c.mode, byte(at + 8));
        // A start the item did not carry is not the device's.
        c.readStartKhz = at + 8 <= data.size() ? v : -1;
        // Remembers how the start was shown, after the shift and the rounding, beside the raw
        // value kept above.
        c.readMhzText = c.startMhz->Text();
        c.readKhzIndex = c.khzPart->ItemIndex();
        ComboBox13Change(c.mode->objectName());
    }
    const int first = kGroupRecord * int(groups.size());
    for (int k = 0; k < int(channels.size()); ++k) {
        TQamChannelControls& c = channels[size_t(k)];
        const int at = first + kChannelRecord * k;
        c.modulation->SetChecked(byte(at) == 1);
        CheckBox1Click(c.modulation);
        selectItem(c.attenuation, byte(at + 1));
        // The value 1 gives the state false; another value, or a missing byte, gives true.
        c.overflow->SetState(byte(at + 2) != 1);
        const quint32 rate = (quint32(byte(at + 3)) << 24) | (byte(at + 4) << 16) | (byte(at + 5) << 8) | byte(at + 6);
        // Counted in packets, the value is multiplied by 188 bytes of 8 bits: 10000 packets give
        // 15.040. Otherwise it is divided by 1000 and padded with zeros to seven characters, so
        // 38015 shows as 038.015.
        c.rate->setText(r.rateInPackets ? QString::number(double(rate) * 188 * 8 / 1000000.0, 'f', 3)
                                        : QStringLiteral("%1").arg(double(rate) / 1000.0, 7, 'f', 3, QLatin1Char('0')));
        c.data->SetChecked(byte(at + 7) == 1);
        CheckBox1Click(c.data);
    }
}
