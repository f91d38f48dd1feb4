/*
 * Stores and edits the cable and satellite entries of a NIT, which the settings file keeps as
 * comma-ended lists, five parallel ones for each family and output. An entry has no key of its
 * own: its number is its position, the same in all five lists, so adding, replacing and deleting
 * must touch all of them alike. The free functions work on these lists and copy them into a page's
 * views. The dialog is built, filled by Prepare and, for an edit, by FillFromRow. Its "OK" then
 * checks the boxes, writes the lists, refreshes the page and closes the dialog.
 */
#include "hubdesk/nit/NitEditDialogs.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/SectionRecords.h"
#include "platform/Codepage.h"
#include "platform/Controls.h"

#include "platform/Dialogs.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace nitedit {

// The order here is a contract: RefillNitLists takes index 0 as the caption and 1 to 4 as
// sub-items, and Button1Click pairs the keys with its boxes by index. Family "qam" and output 1
// give "qam_ts_id_1" first and "qam_parameter_1" last.
QStringList EntryKeys(const QString& family, int output) {
    QStringList keys;
    for (const char* field : {"ts_id", "net_id", "rf", "symbol_rate", "parameter"})
        keys << QStringLiteral("%1_%2_%3").arg(family, QLatin1String(field)).arg(output);
    return keys;
}

QStringList AllEntryKeys() {
    QStringList keys;
    for (int output : {1, 2})
        for (const QString& family : {QStringLiteral("qam"), QStringLiteral("qpsk")})
            keys << EntryKeys(family, output);
    return keys;
}

const QStringList& CableModes() {
    static const QStringList names{"16QAM", "32QAM", "64QAM", "128QAM", "256QAM"};
    return names;
}

// Both lists must keep the same order, because FillFromRow finds a name in either language and
// selects by its index alone.
const QStringList& SatelliteModes(bool chinese) {
    static const QStringList english{"linearity-plane", "linearity-plumb", "repetition_left", "repetition_right"};
    static const QStringList cn{"线性-水平", "线性-垂直", "环型-左半圆", "环型-右半圆"};
    return chinese ? cn : english;
}

int findPostion(const QString& text, QChar separator, int n) {
    return SettingsStore::FindNthSeparator(text, QString(separator), n);
}

// Positions count from 1, so left(before) keeps the separator ahead of item n and mid(at - 1)
// starts at the one that ends it. With "a,b,c," and n = 2, before is 2 and at is 4: "a," + value +
// ",c,". With "a,b," and n = 3 both are 4, as the search stops at the last separator, which gives
// "a,b," + value + ",".
QString EditNit(const QString& list, const QString& value, int n) {
    const int before = findPostion(list, u',', n - 1);
    const int at = findPostion(list, u',', n);
    return list.left(before) + value + list.mid(std::max(at - 1, 0));
}

void RefillNitLists(TMyIniFile& ini, const NitEditTarget& page) {
    for (const auto& [view, family] :
         {std::pair{page.qam, QStringLiteral("qam")}, std::pair{page.qpsk, QStringLiteral("qpsk")}}) {
        // A page may leave out one of the two views; its family is then skipped.
        if (!view)
            continue;
        view->Items.Clear();
        QList<QStringList> columns;
        for (const QString& key : EntryKeys(family, page.output))
            columns << ini.ReadString(nitedit::SystemSection, key, QString()).split(u',');
        // Splitting "5,6," gives "5", "6" and an empty tail, hence 2 rows; a missing key gives one
        // empty part and no row. Where another list is shorter, value(r) yields an empty cell.
        const int rows = int(columns[0].size()) - 1; // every item ends with ","
        for (int r = 0; r < rows; ++r) {
            plat::TListItem* row = view->Items.Add();
            row->SetCaption(columns[0].value(r));
            for (int k = 1; k < 5; ++k)
                row->SubItems.Add(columns[k].value(r));
        }
    }
}

void ReloadNetworkEdits(TMyIniFile& ini, const NitEditTarget& page) {
    page.netId->SetText(ini.ReadString(nitedit::SystemSection, QStringLiteral("net_id"), QStringLiteral("1")));
    page.netName->SetText(ini.ReadString(nitedit::SystemSection, QStringLiteral("net_name"), QStringLiteral("DTV")));
}

// Only the stored lists and the two network edits change here; the rows in the page's view are
// left to the caller. The network edits are written first because the reload at the end would
// otherwise replace what the user typed with the older stored values.
void DeleteEntry(const QString& settingsPath, const NitEditTarget& page, bool cable, int k) {
    TMyIniFile ini(settingsPath);
    {
        const plat::IniBatch batch(settingsPath);
        ini.WriteString(nitedit::SystemSection, QStringLiteral("net_id"), page.netId->Text());
        ini.WriteString(nitedit::SystemSection, QStringLiteral("net_name"), page.netName->Text());
        for (const QString& key : EntryKeys(cable ? QStringLiteral("qam") : QStringLiteral("qpsk"), page.output))
            ini.WriteString(nitedit::SystemSection, key, SettingsStore::DeleteListField(ini.ReadString(nitedit::SystemSection, key, QString()), k));
    }
    ReloadNetworkEdits(ini, page);
}

// A 3-byte name with 50 entries gives 57 + 3 + 950 = 1010.
int NitSectionBytes(int nameBytes, int entries) {
    return 57 + nameBytes + 19 * entries;
}

QStringList NitOverlongMessage(int bytes) {
    // Exactly 1024 bytes still fits; 1025 is the first size refused.
    if (bytes <= 1024)
        return {};
    return {QStringLiteral("NIT overlong! The section would take %1 bytes, more than 1024: delete cable or satellite "
                           "entries or shorten the network name.")
                .arg(bytes),
            QStringLiteral("NIT超长！段长%1字节，超过1024：请删除有线或卫星条目，或缩短网络名称。").arg(bytes)};
}

} // namespace nitedit

namespace {

using nitedit::NitEditTarget;

// The rule of the dialog when it adds an entry: 19 bytes an entry, the new
// one included, 18 more and the network name's bytes within 1024 (the
// section carries the name in code page 936, two bytes a Chinese character).
bool entryOverlong(int entries, const QString& networkName) {
    // With the name "DTV" (3 bytes) and 51 entries present, 19 * 52 + 18 + 3 = 1009 passes; with
    // 52 present the sum is 1028 and the add is refused.
    return 19 * (entries + 1) + 18 + int(plat::toCp936(networkName).size()) > 1024;
}

} // namespace

TNitEditForm::TNitEditForm(const PageServices& f, const QString& name, const Captions& cn)
    : TDialogForm(name, Qt::WindowStaysOnTopHint), frm(f) {
    // An accepted close deletes the dialog, so it must be created with new and its pointer not
    // used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    // Each row is a key, the English text and the Chinese text. "Satellite" and "Cable" are not
    // bound to a widget: Prepare puts one of them on Label5. The two "Cable" texts are repeated in
    // Cable(), so they must be changed in both places.
    Lang.add({
        {QStringLiteral("Caption"), QStringLiteral("NIT Edit"), QStringLiteral("NIT表操作")},
        {QStringLiteral("Stream"), QStringLiteral("TS Stream ID:"), cn.fields.value(0)},
        {QStringLiteral("Network"), QStringLiteral("Org_Net_ID:"), cn.fields.value(1)},
        {QStringLiteral("Frequency"), QStringLiteral("RF Output Frequency:"), cn.fields.value(2)},
        {QStringLiteral("Rate"), QStringLiteral("Symbol_Rate:"), cn.fields.value(3)},
        {QStringLiteral("Mode"), QStringLiteral("Modulate Mode:"), cn.fields.value(4)},
        {QStringLiteral("Satellite"), QStringLiteral("Polarize Mode:"), cn.satellite},
        {QStringLiteral("Cable"), QStringLiteral("QAM Number:"), QStringLiteral("QAM参数:")},
        {QStringLiteral("OK"), QStringLiteral("OK"), QStringLiteral("确定")},
        {QStringLiteral("Cancel"), QStringLiteral("Cancel"), QStringLiteral("取消")},
    });
    Lang.bindWindowTitle(this, QStringLiteral("Caption"));
    // A maxLength of 0 means that no limit is set on the box.
    auto edit = [](plat::TEdit*& e, const char* objectName, int maxLength) {
        e = new plat::TEdit;
        e->setObjectName(QString::fromLatin1(objectName));
        if (maxLength > 0)
            e->SetMaxLength(maxLength);
    };
    edit(Edit1, "Edit1", 4);
    edit(Edit2, "Edit2", 4);
    edit(Edit3, "Edit3", 0);
    edit(Edit4, "Edit4", 0);
    ComboBox1 = new plat::TComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->SetStyle(plat::TComboBox::csDropDownList);
    Label5 = new QLabel;
    Label5->setObjectName(QStringLiteral("Label5"));
    Lang.bind(Label5, QStringLiteral("Mode"));
    Label6 = new QLabel;
    Label6->setObjectName(QStringLiteral("Label6"));
    Button1 = new plat::TButton;
    Button1->setObjectName(QStringLiteral("Button1"));
    Lang.bind(Button1, QStringLiteral("OK"));
    Button1->OnClick = [this] { frm.text.Guarded([this] { Button1Click(); }); };
    Button2 = new plat::TButton;
    Button2->setObjectName(QStringLiteral("Button2"));
    Lang.bind(Button2, QStringLiteral("Cancel"));
    Button2->OnClick = [this] { Button2Click(); };

    auto* grid = new QGridLayout;
    int row = 0;
    for (const auto& [key, box] : {std::pair{"Stream", Edit1}, std::pair{"Network", Edit2},
                                   std::pair{"Frequency", Edit3}, std::pair{"Rate", Edit4}}) {
        auto* label = new QLabel;
        Lang.bind(label, QString::fromLatin1(key));
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row, 1);
        ++row;
    }
    // Rows 2 and 3 are fixed to match the loop above, which places "Frequency" third and "Rate"
    // fourth; reordering its pairs would put the units beside the wrong boxes.
    grid->addWidget(Label6, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("MBaud")), 3, 2);
    grid->addWidget(Label5, 4, 0);
    grid->addWidget(ComboBox1, 4, 1);
    LayOutWithButtons(grid, Button1, Button2);
    Lang.setChinese(frm.text.Chinese());
}

// Must run before FillFromRow and "OK", since the caption set on Label5 is what Cable() reads to
// tell the family. Edit1 is not touched, so the stream id has to come from elsewhere.
void TNitEditForm::Prepare(bool satellite, const QString& networkId) {
    ComboBox1->Items.Clear();
    Edit2->SetText(networkId);
    Edit3->SetText(QStringLiteral("100"));
    Edit4->SetText(QStringLiteral("6.875"));
    if (satellite) {
        Label5->setText(Lang.text(QStringLiteral("Satellite")));
        Label6->setText(QStringLiteral("GHZ"));
        ComboBox1->Items.AddStrings(nitedit::SatelliteModes(Lang.isChinese()));
        ComboBox1->SetItemIndex(0);
    } else {
        Label5->setText(Lang.text(QStringLiteral("Cable")));
        Label6->setText(QStringLiteral("MHZ"));
        ComboBox1->Items.AddStrings(nitedit::CableModes());
        // Index 2 of CableModes is "64QAM".
        ComboBox1->SetItemIndex(2);
    }
}

void TNitEditForm::FillFromRow(const plat::TListItem* row) {
    Edit1->SetText(row->text(0));
    Edit2->SetText(row->SubItems.Strings(0));
    Edit3->SetText(row->SubItems.Strings(1));
    Edit4->SetText(row->SubItems.Strings(2));
    const QString mode = row->SubItems.Strings(3);
    // A stored satellite mode may be in either language, whatever the dialog shows now. indexOf
    // gives -1 for the list that lacks it, so the larger result is the match: "环型-左半圆" gives -1
    // and 2, hence 2. A name in neither list leaves the choice made by Prepare.
    const int index = Cable() ? int(nitedit::CableModes().indexOf(mode))
                              : std::max(int(nitedit::SatelliteModes(false).indexOf(mode)),
                                         int(nitedit::SatelliteModes(true).indexOf(mode)));
    if (index >= 0)
        ComboBox1->SetItemIndex(index);
}

// The family is held nowhere but in the caption. Any other text counts as satellite, including the
// "Mode" caption Label5 has before Prepare.
bool TNitEditForm::Cable() const {
    return Label5->text() == QLatin1String("QAM Number:") || Label5->text() == QStringLiteral("QAM参数:");
}

void TNitEditForm::Refuse(const QString& text) {
    plat::messageBox(text, QCoreApplication::applicationName(), plat::MsgIcon::None, plat::MsgButtons::OK, this);
}

// All checks come before the first write, so a refusal leaves the settings as they were. Without a
// PageTarget the click does nothing and the dialog stays open.
void TNitEditForm::Button1Click() {
    if (!PageTarget)
        return;
    const NitEditTarget page = PageTarget();
    const bool cable = Cable();
    plat::TListView* list = cable ? page.qam : page.qpsk;
    // Any Mode other than 2 adds.
    const bool adding = Mode != 2;

    // The limit covers cable and satellite entries together, so both views must be set when
    // adding, whichever family the entry belongs to.
    if (adding && entryOverlong(page.qam->Items.Count() + page.qpsk->Items.Count(), page.netName->Text())) {
        Refuse(QStringLiteral("NIT overlong!"));
        return;
    }
    if (page.netId->Text().isEmpty() || page.netName->Text().isEmpty()) {
        Refuse(QStringLiteral("ID and descriptor can＇t be blank!"));
        return;
    }
    const QStringList values{Edit1->Text(), Edit2->Text(), Edit3->Text(), Edit4->Text(), ComboBox1->Text()};
    for (const QString& v : values)
        // A "," would end the item early and shift the later items of the
        // list away from their stream.
        if (v.isEmpty() || v.contains(u',')) {
            Refuse(QStringLiteral("Please input data!"));
            return;
        }

    const QStringList keys = nitedit::EntryKeys(cable ? QStringLiteral("qam") : QStringLiteral("qpsk"), page.output);
    TMyIniFile ini(frm.store.SettingsPath);
    int k = 0;
    if (!adding) {
        // The row edited must be one of the stored entries.
        plat::TListItem* row = list->Selected();
        // Rows count from 0 and entries from 1, so 0 stands for no selection. If the stream id
        // list holds "5,6,", two are stored and k may be 1 or 2; k = 3 is refused, as EditNit
        // would append an item instead of replacing one.
        k = row ? row->Index() + 1 : 0;
        const int stored = int(ini.ReadString(nitedit::SystemSection, keys[0], QString()).count(u','));
        if (k < 1 || k > stored) {
            Refuse(QStringLiteral("Please choose PID needing to be modify PID!"));
            return;
        }
    }
    {
        const plat::IniBatch batch(frm.store.SettingsPath);
        ini.WriteString(nitedit::SystemSection, QStringLiteral("net_id"), page.netId->Text());
        ini.WriteString(nitedit::SystemSection, QStringLiteral("net_name"), page.netName->Text());
        for (int i = 0; i < 5; ++i) {
            const QString old = ini.ReadString(nitedit::SystemSection, keys[i], QString());
            // Adding relies on the old list being empty or ending in ",": "5," and "6" become
            // "5,6,".
            ini.WriteString(nitedit::SystemSection, keys[i],
                            adding ? old + values[i] + u',' : nitedit::EditNit(old, values[i], k));
        }
    }
    // Runs after the block so that the batch has ended before the page is read back from the
    // settings.
    nitedit::ReloadNetworkEdits(ini, page);
    if (adding) {
        nitedit::RefillNitLists(ini, page);
    } else if (plat::TListItem* row = list->Selected()) {
        row->SetCaption(values[0].trimmed());
        for (int i = 1; i < 5; ++i)
            row->SubItems.SetStrings(i - 1, values[i].trimmed());
    }
    close();
}

// deleteLater waits for the event loop, so a Button1Click that is still running after its close()
// can return before the object is gone.
void TNitEditForm::FormClose() {
    if (OnClose)
        OnClose();
    deleteLater();
}

// A close that was not accepted must neither call OnClose nor free the dialog, hence the check
// after the base handler.
void TNitEditForm::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    if (e->isAccepted())
        FormClose();
}

// The five captions are taken by position: stream, network, frequency, rate, mode. Here the
// satellite caption equals the mode caption, which Cable() tolerates because it tests only for the
// cable texts.
TForm8::TForm8(const PageServices& frm)
    : TNitEditForm(frm, QStringLiteral("Form8"),
                   {{"传输流ID:", "原始网络ID:", "RF输出频率:", "符号率:", "调制模式:"}, QStringLiteral("调制模式:")}) {}

// Differs from TForm8 in its Chinese captions only; the satellite list has a caption of its own
// here.
TForm12::TForm12(const PageServices& frm)
    : TNitEditForm(frm, QStringLiteral("Form12"),
                   {{"传输流ID", "原始网络ID", "输出频率", "符号率", "调制模式"}, QStringLiteral("极化方式:")}) {}
