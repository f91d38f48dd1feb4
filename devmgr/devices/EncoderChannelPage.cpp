// The channel page of the encoder windows: the channel list, each channel's
// settings with their checks, the channel command and the items that fill
// the records.
#include "devmgr/devices/EncoderForm.h"

#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/core/Icons.h"
#include "devmgr/devices/EncoderShared.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

using namespace enc;

namespace {

QString standardText(int code) {
    switch (code) {
    case 1: return QStringLiteral("1080I 60HZ");
    case 2: return QStringLiteral("1080I 50HZ");
    case 3: return QStringLiteral("720P 60HZ");
    case 4: return QStringLiteral("720P 50HZ");
    case 5: return QStringLiteral("NTSC");
    case 6: return QStringLiteral("PAL");
    case 0x11: return QStringLiteral("1080P 60HZ");
    case 0x13: return QStringLiteral("1080P 50HZ");
    default: return QString();
    }
}

} // namespace

void TEncoderForm::CreateChannelPage() {
    auto* sheet = new QHBoxLayout(TabSheet1);
    auto* left = new QVBoxLayout;
    ChanelList = new plat::TCheckTree(TabSheet1);
    ChanelList->setObjectName("ChanelList");
    ChanelList->SetImages(&SharedTreeImages());
    ChanelList->setFixedWidth(160);
    left->addWidget(ChanelList, 1);
    Button3 = NewButton(TabSheet1, "Button3", "Button3", [this] { Button3Click(); });
    left->addWidget(Button3);
    sheet->addLayout(left);

    GroupBox1 = new QGroupBox(TabSheet1);
    GroupBox1->setObjectName("GroupBox1");
    WindowTexts.bind(GroupBox1, "GroupBox1");
    sheet->addWidget(GroupBox1, 1);
    auto* grid = new QGridLayout(GroupBox1);
    QWidget* p = GroupBox1;
    Label45 = new QLabel(p);
    Label45->setObjectName("Label45");
    grid->addWidget(Label45, 0, 0, 1, 4);
    int row = 1;
    const auto line = [&](const char* label, QWidget* control) {
        grid->addWidget(NewLabel(p, label, label), row, 0);
        grid->addWidget(control, row++, 1);
    };
    ComboBox2 = NewComboBox(p, "ComboBox2", {"CBR", "VBR"}, {}, 0);
    ComboBox2->OnChange = [this] { ComboBox2Change(); };
    line("Label9", ComboBox2);
    Edit1 = NewEdit(p, "Edit1", "500", 5, QString::fromLatin1(Model.videoRateHint));
    line("Label11", Edit1);
    ComboBox1 = NewComboBox(p, "ComboBox1", Model.audioRates, {}, Model.defaultAudioCode - Model.audioCodeOffset);
    ComboBox1->OnChange = [this] { ComboBox1Change(); };
    line("Label12", ComboBox1);
    Edit2 = NewEdit(p, "Edit2", "0100", 4, "0020---1FFE");
    line("Label13", Edit2);
    Edit3 = NewEdit(p, "Edit3", "0104", 4, "0020---1FFE");
    line("Label14", Edit3);
    Edit4 = NewEdit(p, "Edit4", "0102", 4, "0020---1FFE");
    line("Label15", Edit4);
    Edit5 = NewEdit(p, "Edit5", "0103", 4, "0020---1FFE");
    line("Label16", Edit5);
    Edit8 = NewEdit(p, "Edit8", "1", 5, "1--65535");
    line("Label17", Edit8);
    for (plat::TEdit* e : {Edit1, Edit8}) {
        e->OnExit = [this, e] { Edit1Exit(e); };
        e->OnKeyPress = [this, e](QChar& key) { Edit1KeyPress(e, key); };
    }
    for (plat::TEdit* e : {Edit2, Edit3, Edit4, Edit5}) {
        e->OnExit = [this, e] { Edit4Exit(e); };
        e->OnKeyPress = [this, e](QChar& key) { Edit2KeyPress(e, key); };
    }
    if (Model.audioSelectors) {
        ComboBox34 = NewComboBox(p, "ComboBox34", {"Layer I", "Layer II"}, {}, 0);
        ComboBox34->OnChange = [this] { ComboBox34Change(); };
        line("Label30", ComboBox34);
        ComboBox35 = NewComboBox(p, "ComboBox35", {"32K", "44.1K", "48K"}, {}, 1);
        ComboBox35->OnChange = [this] { ComboBox35Change(); };
        line("Label31", ComboBox35);
        ComboBox36 = NewComboBox(p, "ComboBox36",
                                 {QString::fromUtf8("立体声"), QString::fromUtf8("联合立体声"),
                                  QString::fromUtf8("双声道"), QString::fromUtf8("单声道")},
                                 {"STEREO", "JOINT STEREO", "DUAL CHANNEL", "SINGLE CHANNEL"}, 0);
        ComboBox36->OnChange = [this] { ComboBox36Change(); };
        line("Label32", ComboBox36);
    }
    RadioButton1 = new plat::TRadioButton(p);
    RadioButton1->setObjectName("RadioButton1");
    WindowTexts.bind(RadioButton1, "RadioButton1");
    RadioButton2 = new plat::TRadioButton(p);
    RadioButton2->setObjectName("RadioButton2");
    WindowTexts.bind(RadioButton2, "RadioButton2");
    RadioButton1->SetChecked(true);
    for (plat::TRadioButton* r : {RadioButton1, RadioButton2})
        r->OnClick = [this] { RadioButton2Click(); };
    grid->addWidget(RadioButton1, row, 0);
    grid->addWidget(RadioButton2, row++, 1);
    Label10 = new QLabel(p);
    Label10->setObjectName("Label10");
    Label41 = new QLabel(p);
    Label41->setObjectName("Label41");
    for (QLabel* l : {Label10, Label41})
        l->setStyleSheet(QStringLiteral("color: green"));
    line("Label42", Label10);
    line("Label43", Label41);

    GroupBox24 = new QGroupBox(p);
    GroupBox24->setObjectName("GroupBox24");
    auto* pictures = new QGridLayout(GroupBox24);
    const char* captions[3] = {"Label92", "Label93", "Label94"};
    const char* values[3] = {"Label91", Model.contrastLabel, Model.hueLabel};
    void (TEncoderForm::*const changes[3])() = {&TEncoderForm::ScrollBar1Change, &TEncoderForm::ScrollBar2Change,
                                                &TEncoderForm::ScrollBar3Change};
    for (int s = 0; s < 3; ++s) {
        SliderCaptions[size_t(s)] = NewLabel(GroupBox24, captions[s], captions[s]);
        ScrollBars[size_t(s)] = NewScrollBar(GroupBox24, QStringLiteral("ScrollBar%1").arg(s + 1), 255,
                                             [this, change = changes[s]] { (this->*change)(); });
        ValueLabels[size_t(s)] = new QLabel(GroupBox24);
        ValueLabels[size_t(s)]->setObjectName(QString::fromLatin1(values[s]));
        pictures->addWidget(SliderCaptions[size_t(s)], s, 0);
        pictures->addWidget(ScrollBars[size_t(s)], s, 1);
        pictures->addWidget(ValueLabels[size_t(s)], s, 2);
    }
    Button19 = NewButton(GroupBox24, "Button19", "Button19", [this] { Button19Click(); });
    pictures->addWidget(Button19, 3, 1);
    grid->addWidget(GroupBox24, row++, 0, 1, 4);
    Button8 = NewButton(p, "Button8", "Button8", [this] { Button8Click(); });
    grid->addWidget(Button8, row++, 1);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(3, 1);

    for (int k = 0; k < kChannels; ++k) {
        plat::TTreeNode* node = ChanelList->Items.AddChildObject(nullptr, ChannelText(k), &ChannelParams[size_t(k)]);
        node->SetImageIndex(1);
        node->SetSelectedIndex(1);
        node->SetStateIndex(0);
        ChannelNodes[size_t(k)] = node;
    }
    ChanelList->OnChanging = [this](plat::TTreeNode* node, bool& allow) { ChanelListChanging(node, allow); };
    ChanelList->OnChange = [this](plat::TTreeNode* node) { ChanelListChange(node); };
    EnableChannelControls(false);
}

// ---- showing a channel ----

void TEncoderForm::ChanelListChange(plat::TTreeNode* node) {
    if (!node)
        return;
    int k = -1;
    for (int i = 0; i < kChannels; ++i)
        if (ChannelNodes[size_t(i)] == node)
            k = i;
    if (k < 0)
        return;
    const TChannelRecord& r = ChannelParams[size_t(k)];
    Label45->setText(node->Text());
    ComboBox2->SetItemIndex(r[rec::VideoMode]);
    const int audio = int(r[rec::AudioCode]) - Model.audioCodeOffset;
    ComboBox1->SetItemIndex(audio >= 0 && audio < Model.audioRates.size() ? audio : -1);
    if (Model.audioSelectors) {
        ComboBox34->SetItemIndex(r[62]);
        ComboBox35->SetItemIndex(r[63]);
        ComboBox36->SetItemIndex(r[71]);
    }
    Edit1->SetText(QString::number(Get(r, rec::VideoRate, 4)));
    Edit2->SetText(hd::ToHex(Get(r, rec::PmtPid, 2), 4));
    Edit3->SetText(hd::ToHex(Get(r, rec::PcrPid, 2), 4));
    Edit4->SetText(hd::ToHex(Get(r, rec::VideoPid, 2), 4));
    Edit5->SetText(hd::ToHex(Get(r, rec::AudioPid, 2), 4));
    Edit8->SetText(QString::number(Get(r, rec::ProgramNumber, 2)));
    EnableChannelControls(r[rec::InputState] == 1);
    SetCarried(r[rec::Carried] != 0);
    ShowVideoInput(k, true);
    Label41->setText(standardText(r[rec::VideoStandard]));
}

void TEncoderForm::SetCarried(bool carried) {
    // The click handler runs when this changes the checked button.
    (carried ? RadioButton1 : RadioButton2)->SetChecked(true);
}

void TEncoderForm::ShowPicture(int k) {
    const TChannelRecord& r = ChannelParams[size_t(k)];
    const int at[3] = {Model.brightnessAt, Model.contrastAt, Model.hueAt};
    for (int s = 0; s < 3; ++s) {
        ScrollBars[size_t(s)]->SetPosition(r[size_t(at[s])]);
        ValueLabels[size_t(s)]->setText(QString::number(ChannelParams[size_t(k)][size_t(at[s])]));
    }
}

void TEncoderForm::ShowVideoInput(int k, bool full) {
    const int code = ChannelParams[size_t(k)][rec::VideoInput];
    const QString text = code < int(Model.videoInputs.size()) ? QString::fromLatin1(Model.videoInputs[size_t(code)])
                                                               : QString();
    Label10->setText(text);
    if (text.isEmpty())
        return; // no input known: the picture group stays as it is
    const bool cvbs = IsCvbs(Model, code);
    if (!full && !(cvbs && Model.h264Picture))
        return;
    if (full) {
        for (int s = 0; s < 3; ++s) {
            ScrollBars[size_t(s)]->setVisible(cvbs);
            SliderCaptions[size_t(s)]->setVisible(cvbs);
            ValueLabels[size_t(s)]->setVisible(cvbs);
        }
        Button19->setVisible(cvbs);
        // Before the version reply its bytes read 0.
        GroupBox24->setVisible(cvbs && ItemCopies.Value(0xFFF0, Model.pictureRuleByte, 1) >=
                                           quint64(Model.pictureRuleMin));
    }
    if (cvbs)
        ShowPicture(k);
}

// ---- the enable rule ----

void TEncoderForm::EnableChannelControls(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{RadioButton1, RadioButton2, Button8})
        w->setEnabled(enabled);
    const bool settings = enabled && RadioButton1->Checked();
    std::vector<QWidget*> controls = {ComboBox2, Edit1, ComboBox1, Edit2, Edit3, Edit4, Edit5, Edit8};
    for (plat::TScrollBar* s : ScrollBars)
        controls.push_back(s);
    if (Model.audioSelectors) {
        for (QWidget* w : std::initializer_list<QWidget*>{ComboBox34, ComboBox35, ComboBox36})
            controls.push_back(w);
        for (QLabel* l : ValueLabels)
            controls.push_back(l);
    } else {
        controls.push_back(Button19);
    }
    for (QWidget* w : controls)
        w->setEnabled(settings);
}

// ---- edits ----

void TEncoderForm::Edit1Exit(plat::TEdit* sender) {
    const int k = SelectedChannel();
    if (k < 0)
        return;
    const TTypedNote note(*this, k);
    TChannelRecord& r = ChannelParams[size_t(k)];
    const TTell tell = [this](const QString& key) { TellKey(key); };
    if (sender->objectName().toLower() == QLatin1String("edit8")) {
        const TCommit c = CommitProgramEdit(
            sender, uint16_t(Get(r, rec::ProgramNumber, 2)), 1, 65535,
            [this, k](const QString& v) { return IsValueInUse(v, kKindProgram, -1, kChannelCodes[k].program, -1); },
            tell);
        if (c.kind == TCommit::Taken) {
            Set(r, rec::ProgramNumber, 2, c.value);
            PsiChanged = true;
            ChannelChanged[size_t(k)] = true;
        }
        return;
    }
    const QString text = sender->Text().trimmed();
    const QString stored = QString::number(Get(r, rec::VideoRate, 4));
    if (text.isEmpty()) {
        sender->SetText(stored);
        return;
    }
    const std::optional<qint64> typed = TGlobClass::IntegerValue(text);
    if (!typed) {
        FocusAndSelect(sender);
        sender->SetText(stored);
        return;
    }
    const qint64 value = *typed;
    if (value < Model.videoRateMin || value > Model.videoRateMax) {
        sender->SetText(QStringLiteral("8000"));
        FocusAndSelect(sender);
        TellKey(QStringLiteral("isint"));
        return;
    }
    Set(r, rec::VideoRate, 4, uint32_t(value));
    ChannelChanged[size_t(k)] = true;
}

void TEncoderForm::Edit4Exit(plat::TEdit* sender) {
    const int k = SelectedChannel();
    if (k < 0)
        return;
    const TTypedNote note(*this, k);
    const QString name = sender->objectName().toLower();
    const TChannelCodes& codes = kChannelCodes[k];
    const auto [at, code] = name == QLatin1String("edit2")   ? std::pair{rec::PmtPid, codes.pmt}
                            : name == QLatin1String("edit3") ? std::pair{rec::PcrPid, codes.pcr}
                            : name == QLatin1String("edit4") ? std::pair{rec::VideoPid, codes.video}
                                                             : std::pair{rec::AudioPid, codes.audio};
    TChannelRecord& r = ChannelParams[size_t(k)];
    // The key filter lets signs through: a text that is no hex number fails
    // in its conversion (the application's box), the record unchanged.
    const QString padded = TGlobClass::ZeroPadHex(sender->Text().trimmed(), 4, false);
    if (!TGlobClass::IsHex(padded)) {
        sender->SetText(padded);
        throw psi::EConvertError(QStringLiteral("'$%1' is not a valid integer value").arg(padded));
    }
    const TCommit c = CommitPidEdit(
        sender, uint16_t(Get(r, at, 2)),
        [this, code = code](const QString& v) { return IsValueInUse(v, kKindPid, -1, code, -1); },
        [this](const QString& key) { TellKey(key); });
    if (c.kind != TCommit::Taken)
        return;
    Set(r, at, 2, c.value);
    ChannelChanged[size_t(k)] = true;
    PsiChanged = true;
}

void TEncoderForm::Edit1KeyPress(plat::TEdit* sender, QChar& key) {
    if (!EnterMovesFocus(sender, key, true))
        DecimalKeys(key);
}

void TEncoderForm::Edit2KeyPress(plat::TEdit* sender, QChar& key) {
    if (!EnterMovesFocus(sender, key, false))
        HexKeys(key);
}

// ---- selectors ----

void TEncoderForm::ComboBox2Change() {
    const int k = SelectedChannel();
    if (k < 0)
        return;
    const TTypedNote note(*this, k);
    ChannelParams[size_t(k)][rec::VideoMode] = uint8_t(ComboBox2->ItemIndex());
    ChannelChanged[size_t(k)] = true;
}

void TEncoderForm::ComboBox1Change() {
    const int k = SelectedChannel();
    if (k < 0)
        return;
    const TTypedNote note(*this, k);
    ChannelParams[size_t(k)][rec::AudioCode] = uint8_t(ComboBox1->ItemIndex() + Model.audioCodeOffset);
    ChannelChanged[size_t(k)] = true;
}

void TEncoderForm::ComboBox34Change() {
    const int k = SelectedChannel();
    if (k < 0)
        return;
    const TTypedNote note(*this, k);
    ChannelParams[size_t(k)][62] = uint8_t(ComboBox34->ItemIndex());
    ChannelChanged[size_t(k)] = true;
}

void TEncoderForm::ComboBox35Change() {
    const int k = SelectedChannel();
    if (k < 0)
        return;
    const TTypedNote note(*this, k);
    ChannelParams[size_t(k)][63] = uint8_t(ComboBox35->ItemIndex());
    ChannelChanged[size_t(k)] = true;
}

void TEncoderForm::ComboBox36Change() {
    const int k = SelectedChannel();
    if (k < 0)
        return;
    const TTypedNote note(*this, k);
    TChannelRecord& r = ChannelParams[size_t(k)];
    r[71] = uint8_t(ComboBox36->ItemIndex());
    if (r[71] == 3) {
        // A mono channel always runs at 128 kbit/s.
        r[rec::AudioCode] = 3;
        ComboBox1->SetItemIndex(0);
    }
    ChannelChanged[size_t(k)] = true;
}

void TEncoderForm::RadioButton2Click() {
    const int k = SelectedChannel();
    if (OwnFlag && k >= 0) {
        const TTypedNote note(*this, k);
        ChannelParams[size_t(k)][rec::Carried] = RadioButton2->Checked() ? 0 : 1;
        for (int i = 0; i < kChannels; ++i)
            CheckTsNode(i);
    }
    EnableChannelControls(RadioButton2->isEnabled());
}

void TEncoderForm::ScrollBar1Change() {
    ScrollBarChange(0);
}

void TEncoderForm::ScrollBar2Change() {
    ScrollBarChange(1);
}

void TEncoderForm::ScrollBar3Change() {
    ScrollBarChange(2);
}

void TEncoderForm::ScrollBarChange(int slider) {
    const int position = ScrollBars[size_t(slider)]->Position();
    ValueLabels[size_t(slider)]->setText(QString::number(position));
    const int k = SelectedChannel();
    if (k < 0)
        return;
    const TTypedNote note(*this, k);
    const int at[3] = {Model.brightnessAt, Model.contrastAt, Model.hueAt};
    ChannelParams[size_t(k)][size_t(at[slider])] = uint8_t(position);
    ChannelChanged[size_t(k)] = true;
}

void TEncoderForm::Button19Click() {
    const int k = SelectedChannel();
    if (k < 0)
        return;
    const TTypedNote note(*this, k);
    const int code = ChannelParams[size_t(k)][rec::VideoInput];
    for (const TPictureDefaults& d : Model.pictureDefaults) {
        if (d.inputCode != code)
            continue;
        const int values[3] = {d.brightness, d.contrast, d.hue};
        const int at[3] = {Model.brightnessAt, Model.contrastAt, Model.hueAt};
        for (int s = 0; s < 3; ++s) {
            ChannelParams[size_t(k)][size_t(at[s])] = uint8_t(values[s]);
            ScrollBars[size_t(s)]->SetPosition(values[s]);
            ValueLabels[size_t(s)]->setText(QString::number(values[s]));
        }
    }
}

// ---- sending ----

void TEncoderForm::Button8Click() {
    if (RefuseWhileBusy(PendingAcks))
        return;
    const int k = SelectedChannel();
    if (k < 0) {
        Tell(QStringLiteral("ConError"), plat::MsgIcon::Information);
        return;
    }
    TChannelRecord& r = ChannelParams[size_t(k)];
    if (Model.audioSelectors && r[71] == 3) {
        r[rec::AudioCode] = 3;
        ComboBox1->SetItemIndex(0);
    }
    // What this send and the configuration send after it leave out goes in
    // one box.
    const TOneBox box(*this, TOneBox::HandedOnly);
    std::vector<int> ids = ChannelItemIds(k);
    ids.push_back(0x09AC);
    TellLeftOut(ids);
    SentOutputFlags[size_t(k)] = r[rec::Carried];
    ChannelChanged[size_t(k)] = false;
    const QString command =
        ChannelCommand(Model, ChannelParams, k, true, [this](int id) { return ItemSendable(id); }, OutputFlagByte());
    if (command.isEmpty()) {
        // Nothing of the channel to send: a save all passes on, the page's
        // configuration send still runs.
        if (WriteStep != -1)
            m_stepLeftOut = true;
        else
            Button3Click();
        return;
    }
    CommandQueue.Add(command);
    Log(WindowTexts.text("SendIng1").replace(QLatin1String("%d"), QString::number(k + 1)));
    if (WriteStep == -1)
        Button3Click();
    if (PendingAcks == -1)
        PendingAcks = 0;
    ++PendingAcks;
}

int TEncoderForm::QueueChangedChannels() {
    int count = 0;
    const bool picture = Model.changedCommandLength == Model.channelCommandLength;
    for (int k = 0; k < kChannels; ++k) {
        try {
            TChannelRecord& r = ChannelParams[size_t(k)];
            if (r[rec::Carried] == SentOutputFlags[size_t(k)] && !ChannelChanged[size_t(k)])
                continue;
            SentOutputFlags[size_t(k)] = r[rec::Carried];
            ChannelChanged[size_t(k)] = false;
            if (Model.audioSelectors && r[71] == 3)
                r[rec::AudioCode] = 3;
            std::vector<int> ids = ChannelItemIds(k);
            if (!picture)
                ids.erase(std::remove(ids.begin(), ids.end(), Model.pictureItem + k), ids.end());
            ids.push_back(0x09AC);
            TellLeftOut(ids);
            const QString command =
                ChannelCommand(Model, ChannelParams, k, picture, [this](int id) { return ItemSendable(id); },
                               OutputFlagByte());
            if (command.isEmpty())
                continue;
            Log(WindowTexts.text("SendIng1").replace(QLatin1String("%d"), QString::number(k + 1)));
            CommandQueue.Add(command);
            ++count;
        } catch (const std::exception&) {
        }
    }
    return count;
}

// ---- items ----

void TEncoderForm::ChannelItem(const TDispatchRow& row) {
    const int k = row.channel;
    TChannelRecord& r = ChannelParams[size_t(k)];
    const QByteArray data = ItemCopies.Data(row.id);
    const auto byte = [&data](int i) { return uint8_t(data[i]); };
    switch (row.effect) {
    case TEffect::VideoMode:
        r[rec::VideoMode] = byte(0);
        break;
    case TEffect::VideoRate:
        std::copy_n(data.constData(), 4, r.begin() + rec::VideoRate);
        break;
    case TEffect::AudioCode:
        r[rec::AudioCode] = byte(0);
        break;
    case TEffect::PmtPid:
    case TEffect::VideoPid:
    case TEffect::AudioPid:
    case TEffect::PcrPid:
    case TEffect::ProgramNumber: {
        const int at = row.effect == TEffect::PmtPid     ? rec::PmtPid
                       : row.effect == TEffect::VideoPid ? rec::VideoPid
                       : row.effect == TEffect::AudioPid ? rec::AudioPid
                       : row.effect == TEffect::PcrPid   ? rec::PcrPid
                                                         : rec::ProgramNumber;
        r[size_t(at)] = byte(0);
        r[size_t(at + 1)] = byte(1);
        break;
    }
    case TEffect::Picture: {
        // Only the values the item carried are the device's.
        const int came = std::clamp(ItemCopies.Length(row.id), 0, int(data.size()));
        if (Model.h264Picture) {
            const int at[3] = {Model.contrastAt, Model.brightnessAt, Model.hueAt};
            for (int i = 0; i < 3 && i < came; ++i)
                r[size_t(at[i])] = byte(i);
        } else {
            std::copy_n(data.constData(), std::min(came, 12), r.begin() + rec::Picture);
        }
        break;
    }
    default:
        break;
    }
    if (SelectedChannel() == k)
        ShowChannelValue(row.effect);
}

void TEncoderForm::ShowChannelValue(TEffect effect) {
    const int k = SelectedChannel();
    const TChannelRecord& r = ChannelParams[size_t(k)];
    switch (effect) {
    case TEffect::VideoMode:
        ComboBox2->SetItemIndex(r[rec::VideoMode]);
        break;
    case TEffect::VideoRate:
        Edit1->SetText(QString::number(Get(r, rec::VideoRate, 4)));
        break;
    case TEffect::AudioCode: {
        const int audio = int(r[rec::AudioCode]) - Model.audioCodeOffset;
        ComboBox1->SetItemIndex(audio >= 0 && audio < Model.audioRates.size() ? audio : -1);
        break;
    }
    case TEffect::PmtPid:
        Edit2->SetText(hd::ToHex(Get(r, rec::PmtPid, 2), 4));
        break;
    case TEffect::VideoPid:
        Edit4->SetText(hd::ToHex(Get(r, rec::VideoPid, 2), 4));
        break;
    case TEffect::AudioPid:
        Edit5->SetText(hd::ToHex(Get(r, rec::AudioPid, 2), 4));
        break;
    case TEffect::PcrPid:
        Edit3->SetText(hd::ToHex(Get(r, rec::PcrPid, 2), 4));
        break;
    case TEffect::ProgramNumber:
        Edit8->SetText(QString::number(Get(r, rec::ProgramNumber, 2)));
        break;
    case TEffect::Picture:
        if (Model.audioSelectors) {
            ComboBox34->SetItemIndex(r[62]);
            ComboBox35->SetItemIndex(r[63]);
            ComboBox36->SetItemIndex(r[71]);
        }
        ShowPicture(k);
        break;
    default:
        break;
    }
}

void TEncoderForm::ShowVideoInputs() {
    for (int k = 0; k < kChannels; ++k)
        ChannelParams[size_t(k)][rec::VideoInput] = uint8_t(ItemCopies.Value(0x09A4, k, 1));
    const int k = SelectedChannel();
    if (OwnFlag && k >= 0)
        ShowVideoInput(k, false);
}

void TEncoderForm::ShowVideoStandards() {
    for (int k = 0; k < kChannels; ++k)
        ChannelParams[size_t(k)][rec::VideoStandard] = uint8_t(ItemCopies.Value(0x09A8, k, 1));
    const int k = SelectedChannel();
    if (OwnFlag && k >= 0)
        Label41->setText(standardText(ChannelParams[size_t(k)][rec::VideoStandard]));
}

void TEncoderForm::ShowInputStates() {
    for (int k = 0; k < kChannels; ++k)
        ChannelParams[size_t(k)][rec::InputState] = uint8_t(ItemCopies.Value(0x09A9, k, 1));
    InputFlag = uint8_t(ItemCopies.Value(0x09A9, 4, 1));
    const int selected = SelectedChannel();
    if (!OwnFlag || selected < 0)
        return;
    EnableChannelControls(ChannelParams[size_t(selected)][rec::InputState] == 1);
    for (int k = 0; k < kChannels; ++k) {
        plat::TTreeNode* a = ChannelNodes[size_t(k)];
        plat::TTreeNode* b = TsChannelNodes[size_t(k)];
        if (!a || !b)
            continue;
        const int image = ChannelParams[size_t(k)][rec::InputState] == 1 ? 0 : 1;
        for (plat::TTreeNode* n : {a, b}) {
            n->SetImageIndex(image);
            n->SetSelectedIndex(image);
        }
    }
    if (TsInputRoot) {
        TsInputRoot->SetImageIndex(InputFlag == 1 ? 0 : 1);
        TsInputRoot->SetSelectedIndex(InputFlag == 1 ? 0 : 1);
    }
}

void TEncoderForm::ShowOutputFlags() {
    const uint8_t flags = uint8_t(ItemCopies.Value(0x09AC, 0, 1));
    for (int k = 0; k < kChannels; ++k) {
        const uint8_t carried = (flags >> k) & 1;
        ChannelParams[size_t(k)][rec::Carried] = carried;
        SentOutputFlags[size_t(k)] = carried;
        if (OwnFlag)
            CheckTsNode(k);
    }
    const int k = SelectedChannel();
    if (k >= 0)
        SetCarried(ChannelParams[size_t(k)][rec::Carried] != 0);
}
