/*
 * Builds the Qt pages that show one PSI descriptor each, plus the item lists, service type texts
 * and key filters they share. A page's constructor lays out its captions and controls through
 * TPageRows, whose row counter each helper reads and the row-adding ones advance, so the order of
 * calls is the order on screen and finish() comes last. Show then passes the descriptor through a
 * decoder and puts the resulting texts and indexes into the controls. Nothing here writes to a
 * descriptor: edits and combos only run the commit callback that the hosting editor hooks in.
 */
#include "devmgr/psi/DescriptorPages.h"

#include "devmgr/core/Glob.h"
#include "devmgr/psi/DescriptorCodecs.h"

#include <QGridLayout>
#include <QLabel>

namespace psi {

// Enter and backspace are tested before the filter, so both get through in every mode. Any other
// character outside the chosen set is nulled, control characters included. With Hex, "f" stays and
// "g" becomes null; with DigitsDot, "." stays and "-" becomes null.
bool IsEnterKey(QChar& key, TKeyFilter keys) {
    if (key == u'\r')
        return true;
    if (key == u'\b')
        return false;
    const char16_t c = key.unicode();
    bool ok = c >= u'0' && c <= u'9';
    if (keys == TKeyFilter::Hex)
        ok = ok || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    else if (keys == TKeyFilter::DigitsDot)
        ok = ok || c == u'.';
    else if (keys == TKeyFilter::DigitsMinus)
        ok = ok || c == u'-';
    if (!ok)
        key = QChar();
    return false;
}

// Takes over the edit's OnKeyPress, so a handler set earlier is lost. The callback is stored in
// the handler and has to stay usable for as long as the edit can receive keys.
void FilterKeys(plat::TEdit* edit, TKeyFilter keys, std::function<void()> onEnter) {
    edit->OnKeyPress = [keys, onEnter = std::move(onEnter)](QChar& key) {
        if (IsEnterKey(key, keys)) {
            // Cleared before the callback runs, so the Enter is dropped whatever onEnter does, and
            // also when there is no callback.
            key = QChar();
            if (onEnter)
                onEnter();
        }
    };
}

// Unlike FilterKeys, this looks up OnExit at the moment Enter is typed, so an exit handler
// assigned later still takes effect. With a null edit or no exit handler, Enter is merely
// swallowed.
void EnterRunsExit(plat::TEdit* edit, QChar& key, TKeyFilter keys) {
    if (IsEnterKey(key, keys)) {
        key = QChar();
        if (edit && edit->OnExit)
            edit->OnExit();
    }
}

namespace {

// Appends one "=unknow" item for each code from `from` to `to`, both included, then `last` if
// given. The position equals the code only if `named` already covers 0 to from-1. For FEC_inner,
// six named items, then 6 to 14 as "6" to "E", then "F" give 16 items. The width is a minimum:
// 0x1F with width 1 still reads "1F".
QStringList codedUnknown(const QStringList& named, int from, int to, int width, const QString& last = {}) {
    QStringList items = named;
    for (int code = from; code <= to; ++code)
        items << QString::number(code, 16).toUpper().rightJustified(width, QLatin1Char('0')) + QStringLiteral("=unknow");
    if (!last.isEmpty())
        items << last;
    return items;
}

// One named service_type; `blank` tells whether its text ends in a space, which is part of the
// item text and counts when texts are compared.
struct NamedType {
    int code;
    const char* name;
    bool blank;
};

// Ascending by code, with no entry for 0x00 or 0x12..0x15. NamedServiceTypeItems takes over this
// order, so moving a row moves its combo position.
const NamedType kNamedTypes[] = {
    {0x01, "digital television service", true},
    {0x02, "digital radio sound service", true},
    {0x03, "Teletext service", true},
    {0x04, "NVOD reference service", true},
    {0x05, "NVOD time-shifted service", true},
    {0x06, "mosaic service", true},
    {0x07, "FM radio service", true},
    {0x08, "DVB SRM service", false},
    {0x09, "reserved for future use", true},
    {0x0A, "advanced codec digital radio sound service", true},
    {0x0B, "advanced codec mosaic service", true},
    {0x0C, "data broadcast service", true},
    {0x0D, "reserved for Common Interface Usage", false},
    {0x0E, "RCS Map", false},
    {0x0F, "RCS FLS", false},
    {0x10, "DVB MHP service", true},
    {0x11, "MPEG-2 HD digital television service", true},
    {0x16, "advanced codec SD digital television service", true},
    {0x17, "advanced codec SD NVOD time-shifted service", true},
    {0x18, "advanced codec SD NVOD reference service", true},
    {0x19, "advanced codec HD digital television service", true},
    {0x1A, "advanced codec HD NVOD time-shifted service", true},
    {0x1B, "advanced codec HD NVOD reference service", true},
};

QString typeName(const NamedType& t) {
    return QString::fromLatin1(t.name) + (t.blank ? QStringLiteral(" ") : QString());
}

// Two digits are the minimum, not a cut: 0x0A gives "0A", while a value above 0xFF would give
// three digits or more. Callers keep to one byte.
QString hex2(int v) {
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}

// Sets the combo to the index, none when it is out of its items.
void selectIndex(plat::TComboBox* combo, int index) {
    // The check lets a page pass on whatever was decoded. CableModulationItems has six items, so a
    // modulation of 6 clears the selection instead of indexing past the end, and the pages'
    // starting value of -1 does the same.
    combo->SetItemIndex(index >= 0 && index < combo->Items.Count() ? index : -1);
}

void enable(std::initializer_list<QWidget*> controls, bool on) {
    for (QWidget* w : controls)
        w->setEnabled(on);
}

} // namespace

// This list and those below are built once, on first use, and live until the program ends, so the
// returned references stay valid. An item put in the middle would shift the value of each one
// after it.
const QStringList& FecOuterItems() {
    static const QStringList items = {"Undefined", "Not FEC_outer", "RS(204/188)"};
    return items;
}
const QStringList& CableModulationItems() {
    static const QStringList items = {"Undefined", "16   QAM", "32   QAM", "64   QAM", "128  QAM", "256  QAM"};
    return items;
}
const QStringList& FecInnerItems() {
    static const QStringList items =
        codedUnknown({"0=Undefined", "1=1/2", "2=2/3", "3=3/4", "4=5/6", "5=7/8"}, 6, 14, 1, "F=Not FEC_inner");
    return items;
}
const QStringList& PolarizationItems() {
    static const QStringList items = {"0=Liner horizontal", "1=Liner vertical", "2=Cirular left", "3=Cirular right"};
    return items;
}
// Two named items and the codes 2 to 0x1F make 32 items, one for each value of a five-bit number.
const QStringList& SatelliteModulationItems() {
    static const QStringList items = codedUnknown({"0=Undefined", "1=QPSK"}, 2, 0x1F, 1);
    return items;
}
const QStringList& WestEastItems() {
    // EN 300 468: 0 west, 1 east; the item index stays the flag.
    static const QStringList items = {"0=Western", "1=Eastern"};
    return items;
}
const QStringList& BandwidthItems() {
    static const QStringList items = codedUnknown({"0=8MHz", "1=7MHz", "2=6 MHz"}, 3, 7, 1);
    return items;
}
const QStringList& ConstellationItems() {
    static const QStringList items = {"0=QPSK", "1=16-QAM", "2=64-QAM", "3=unknow"};
    return items;
}
const QStringList& HierarchyItems() {
    static const QStringList items = codedUnknown({"0=non hierarchy", "1=1", "2=2", "3=4"}, 4, 7, 1);
    return items;
}
const QStringList& CodeRateItems() {
    static const QStringList items = codedUnknown({"0=1/2", "1=2/3", "2=3/4", "3=5/6", "4=7/8"}, 5, 7, 1);
    return items;
}
const QStringList& GuardIntervalItems() {
    static const QStringList items = {"0=1/32", "1=1/16", "2=1/8", "3=1/4"};
    return items;
}
const QStringList& TransmissionModeItems() {
    static const QStringList items = {"0=2k", "1=8k", "2=unknow", "3=unknow"};
    return items;
}
const QStringList& OtherFrequencyItems() {
    static const QStringList items = {"0=0", "1=1"};
    return items;
}
const QStringList& VisibleFlagItems() {
    static const QStringList items = {"0", "1"};
    return items;
}

// The position is not the code here: 0x01 is at index 0 and, after the gap, 0x16 is at index 17.
// To find a code, search the texts with ItemIndexByCode and the prefix "0x".
const QStringList& NamedServiceTypeItems() {
    static const QStringList items = [] {
        QStringList list;
        for (const NamedType& t : kNamedTypes)
            list << QStringLiteral("0x") + hex2(t.code) + "=" + typeName(t);
        return list;
    }();
    return items;
}

// Only the low byte counts, so 0x101 reads like 0x01. Zero is handled apart because the table has
// no entry for it and its text ends in a blank, which the other unknown codes' texts do not.
QString ServiceTypeCodeText(int serviceType) {
    const int code = serviceType & 0xFF;
    if (code == 0)
        return QStringLiteral("00=unknow ");
    for (const NamedType& t : kNamedTypes)
        if (t.code == code)
            return hex2(code) + "=" + typeName(t);
    return hex2(code) + QStringLiteral("=unknow");
}

// Leaving out four codes makes 252 items. Up to 0x11 the index equals the code; from 0x16 on it is
// the code minus 4, so 0x16 sits at index 18. Turning an index into a code, or back, has to allow
// for this shift.
const QStringList& ServiceTypeCodeItems() {
    static const QStringList items = [] {
        QStringList list;
        for (int code = 0; code <= 0xFF; ++code)
            if (code < 0x12 || code > 0x15)
                list << ServiceTypeCodeText(code);
        return list;
    }();
    return items;
}

// With no gap, 0x16 sits at index 22 here, against 18 in ServiceTypeCodeItems, so an index from
// one list must not be used in the other.
const QStringList& EveryServiceTypeCodeItems() {
    static const QStringList items = [] {
        QStringList list;
        for (int code = 0; code <= 0xFF; ++code)
            list << ServiceTypeCodeText(code);
        return list;
    }();
    return items;
}

// Service 1 of type 0x01 gives "00001--->01=digital television service ". TServiceListPage::Lines
// hands these texts back, so a change of format also reaches whoever reads the id and type out of
// them.
QString ServiceListLine(int serviceId, int serviceType) {
    return TGlobClass::ZeroPadLeft(QString::number(serviceId), 5) + QStringLiteral("--->") +
           ServiceTypeCodeText(serviceType);
}

// Goes by the text and not by the position, so it also works on lists with gaps. For code 0x16 and
// prefix "0x", the item "0x16=..." yields the digits "16", which match at index 17 of
// NamedServiceTypeItems. Items without "=", such as all of CableModulationItems, are passed over,
// so such a list gives -1. The first match wins.
int ItemIndexByCode(const QStringList& items, int code, const QString& prefix) {
    for (int i = 0; i < items.size(); ++i) {
        const QString& item = items[i];
        if (!item.startsWith(prefix))
            continue;
        const int eq = item.indexOf('=', prefix.size());
        if (eq < 0)
            continue;
        bool ok = false;
        const int v = QStringView(item).mid(prefix.size(), eq - prefix.size()).toInt(&ok, 16);
        // A failed conversion returns 0, so without `ok` an item with no hex digits before its "="
        // would be taken for code 0.
        if (ok && v == code)
            return i;
    }
    return -1;
}

// The filter gets its copy first; only then may `commit` be moved into OnExit, since a moved-from
// callback can no longer be relied on. Enter commits without moving the focus here, so leaving the
// field afterwards commits again: the callback has to bear being run twice on the same text.
void CommitOnExit(plat::TEdit* edit, TKeyFilter keys, std::function<void()> commit) {
    FilterKeys(edit, keys, commit);
    edit->OnExit = std::move(commit);
}

namespace {

// Each control receives its own copy of the one callback, which takes no argument and so cannot
// tell which control ran it.
void hookCommit(std::initializer_list<plat::TEdit*> edits, std::initializer_list<plat::TComboBox*> combos,
                const std::function<void()>& commit) {
    for (plat::TEdit* e : edits)
        CommitOnExit(e, TKeyFilter::DigitsDot, commit);
    for (plat::TComboBox* c : combos)
        c->OnChange = commit;
}

} // namespace

// ---- TDescriptorPage ----

TPageRows::TPageRows(QWidget* p) : page(p), grid(new QGridLayout(p)) {}

// Uses the current row without advancing it, so that a control can be placed beside the caption. A
// caller that uses it alone has to move on to the next row itself.
QLabel* TPageRows::label(const QString& caption, int column) {
    auto* l = new QLabel(caption, page);
    grid->addWidget(l, row, column);
    return l;
}

// Caption, edit and "( HEX )" go into columns 0, 1 and 2 of the same row, which is why the row
// advances only at the end.
plat::TEdit* TPageRows::edit(const QString& caption, int maxLength, const QString& hint, bool hex) {
    label(caption);
    auto* e = new plat::TEdit(page);
    e->SetMaxLength(maxLength);
    if (!hint.isEmpty())
        e->SetHint(hint);
    grid->addWidget(e, row, 1);
    // Each hex edit overwrites lastHexLabel, and an edit without the marker leaves the old one
    // there. Whoever needs the label must save it before adding the next hex edit, as TTsIdPage
    // does.
    if (hex)
        lastHexLabel = label(QStringLiteral("( HEX )"), 2);
    ++row;
    return e;
}

plat::TComboBox* TPageRows::combo(const QString& caption, const QStringList& items) {
    label(caption);
    auto* c = new plat::TComboBox(page);
    // With this style the user can only pick a listed item, so the index always stands for one of
    // them or for no selection.
    c->SetStyle(plat::TComboBox::csDropDownList);
    c->Items.Assign(items);
    grid->addWidget(c, row++, 1);
    return c;
}

// Must follow the last row: `row` is then the first unused one, and stretching it pushes the rows
// to the top. Column 3, right of the "( HEX )" column, takes the spare width.
void TPageRows::finish() {
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(3, 1);
}

// Runs before the derived constructors' bodies, so the button texts are known by the time
// addButton binds them.
TDescriptorPage::TDescriptorPage(plat::Translator& texts, QWidget* parent) : QWidget(parent), m_texts(texts) {
    const bool firstIsChinese = texts.chineseLanguage() == 1;
    auto add = [&](const char* key, const char* cn, const char* en) {
        // Only missing keys are added, so many pages can share one Translator and texts already
        // there are kept. The language in use decides which of the two texts goes first.
        if (!texts.has(key))
            firstIsChinese ? texts.add(key, QString::fromUtf8(cn), en) : texts.add(key, en, QString::fromUtf8(cn));
    };
    add("PageAdd", "添加", "Add");
    add("PageDel", "删除", "Del");
}

// Does not advance the row, so several buttons can stand side by side in different columns; the
// caller steps past them afterwards.
plat::TButton* TDescriptorPage::addButton(const QString& key, int column) {
    auto* button = new plat::TButton(this);
    m_texts.bind(button, key);
    m_rows.grid->addWidget(button, m_rows.row, column);
    return button;
}

// ---- pages ----

TNetworkNamePage::TNetworkNamePage(plat::Translator& texts, QWidget* parent) : TDescriptorPage(texts, parent) {
    NameEdit = m_rows.edit("NetWork_Name", 40);
    m_rows.finish();
}
void TNetworkNamePage::Show(const TDescriptorInfo* d) {
    NameEdit->SetText(DescriptorToText(d));
}
void TNetworkNamePage::SetEditable(bool on) {
    NameEdit->setEnabled(on);
}

TUserDescriptorPage::TUserDescriptorPage(plat::Translator& texts, QWidget* parent) : TDescriptorPage(texts, parent) {
    TagEdit = m_rows.edit("Descriptor_Tag", 2, {}, true);
    // 512 digits would be 256 bytes, one more than a payload may have, so this limit does not
    // replace the length check made on commit.
    DataEdit = m_rows.edit("Other_Descriptor ", 512, {}, true);
    m_rows.finish();
}
void TUserDescriptorPage::Show(const TDescriptorInfo* d) {
    // A null descriptor empties the tag field instead of showing "00", which would read as a real
    // tag.
    TagEdit->SetText(d ? hex2(d->descriptor_tag) : QString());
    DataEdit->SetText(DescriptorToHex(d));
}
void TUserDescriptorPage::SetEditable(bool on) {
    enable({TagEdit, DataEdit}, on);
}

TTsIdPage::TTsIdPage(plat::Translator& texts, QWidget* parent) : TDescriptorPage(texts, parent) {
    TsIdEdit = m_rows.edit("Transport_Stream_ID", 4, {}, true);
    // Saved now because the next edit replaces lastHexLabel with its own marker.
    m_tsIdHexLabel = m_rows.lastHexLabel;
    OriginalNetworkIdEdit = m_rows.edit("Original_Network_ID", 4, {}, true);
    m_rows.finish();
}
// Both ids are cut to 16 bits to fit the four-digit fields: 1 shows as "0001" and -1 as "FFFF".
void TTsIdPage::Show(int transportStreamId, int originalNetworkId) {
    TsIdEdit->SetText(QStringLiteral("%1").arg(transportStreamId & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper());
    OriginalNetworkIdEdit->SetText(QStringLiteral("%1").arg(originalNetworkId & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper());
}
void TTsIdPage::SetEditable(bool on) {
    enable({TsIdEdit, OriginalNetworkIdEdit}, on);
}
// Hides the marker only. Show still writes hexadecimal, so the editor has to put the decimal text
// into TsIdEdit itself.
void TTsIdPage::ShowTsIdInDecimal() {
    m_tsIdHexLabel->hide();
}

TCableDeliveryPage::TCableDeliveryPage(plat::Translator& texts, QWidget* parent) : TDescriptorPage(texts, parent) {
    FrequencyEdit = m_rows.edit("Frequency(MHz)", 9, "0000.0000");
    FecOuterCombo = m_rows.combo("FEC_outer", FecOuterItems());
    ModulationCombo = m_rows.combo("Modulation", CableModulationItems());
    SymbolRateEdit = m_rows.edit("Symbol_rate(Msymbol/s)", 8, "000.0000");
    FecInnerCombo = m_rows.combo("FEC_inner", FecInnerItems());
    m_rows.finish();
}
void TCableDeliveryPage::Show(const TDescriptorInfo* d) {
    QString frequency, symbolRate;
    // Starting at -1 means that an index the decoder does not set ends up as an empty combo and
    // not as item 0, which is a valid value.
    int fecOuter = -1, modulation = -1, fecInner = -1;
    DecodeCableDelivery(d, frequency, symbolRate, fecOuter, modulation, fecInner);
    FrequencyEdit->SetText(frequency);
    SymbolRateEdit->SetText(symbolRate);
    selectIndex(FecOuterCombo, fecOuter);
    selectIndex(ModulationCombo, modulation);
    selectIndex(FecInnerCombo, fecInner);
}
void TCableDeliveryPage::HookCommit(const std::function<void()>& commit) {
    hookCommit({FrequencyEdit, SymbolRateEdit}, {FecOuterCombo, ModulationCombo, FecInnerCombo}, commit);
}
void TCableDeliveryPage::SetEditable(bool on) {
    enable({FrequencyEdit, FecOuterCombo, ModulationCombo, SymbolRateEdit, FecInnerCombo}, on);
}

TSatelliteDeliveryPage::TSatelliteDeliveryPage(plat::Translator& texts, QWidget* parent)
    : TDescriptorPage(texts, parent) {
    FrequencyEdit = m_rows.edit("Frequency(GHz)", 9, "000.00000");
    OrbitalPositionEdit = m_rows.edit("Orbital_position", 5, "000.0");
    WestEastCombo = m_rows.combo("West_east_flag", WestEastItems());
    PolarizationCombo = m_rows.combo("Polarization", PolarizationItems());
    ModulationCombo = m_rows.combo("Modulation", SatelliteModulationItems());
    SymbolRateEdit = m_rows.edit("Symbol_rate(Msymbol/s)", 8, "000.0000");
    FecInnerCombo = m_rows.combo("FEC_inner", FecInnerItems());
    m_rows.finish();
}
void TSatelliteDeliveryPage::Show(const TDescriptorInfo* d) {
    QString frequency, orbital, symbolRate;
    int westEast = -1, polarization = -1, modulation = -1, fecInner = -1;
    // The four indexes are all plain ints, so a swapped pair would compile and quietly show the
    // values in the wrong combos.
    DecodeSatelliteDelivery(d, frequency, orbital, symbolRate, westEast, polarization, modulation, fecInner);
    FrequencyEdit->SetText(frequency);
    OrbitalPositionEdit->SetText(orbital);
    SymbolRateEdit->SetText(symbolRate);
    selectIndex(WestEastCombo, westEast);
    selectIndex(PolarizationCombo, polarization);
    selectIndex(ModulationCombo, modulation);
    selectIndex(FecInnerCombo, fecInner);
}
void TSatelliteDeliveryPage::HookCommit(const std::function<void()>& commit) {
    hookCommit({FrequencyEdit, OrbitalPositionEdit, SymbolRateEdit},
               {WestEastCombo, PolarizationCombo, ModulationCombo, FecInnerCombo}, commit);
}
void TSatelliteDeliveryPage::SetEditable(bool on) {
    enable({FrequencyEdit, OrbitalPositionEdit, WestEastCombo, PolarizationCombo, ModulationCombo, SymbolRateEdit,
            FecInnerCombo},
           on);
}

TTerrestrialDeliveryPage::TTerrestrialDeliveryPage(plat::Translator& texts, QWidget* parent)
    : TDescriptorPage(texts, parent) {
    // The upper end in the hint is the largest 32-bit value, 4,294,967,295, times the 10 Hz unit,
    // written in Hz.
    CentreFrequencyEdit = m_rows.edit("Centre_frequency(10Hz)", 12, "1--42,949,672,950");
    BandwidthCombo = m_rows.combo("Bandwidth", BandwidthItems());
    ConstellationCombo = m_rows.combo("Constellation", ConstellationItems());
    HierarchyCombo = m_rows.combo("Hierarchy_information", HierarchyItems());
    CodeRateHpCombo = m_rows.combo("Code_rate-HP_stream", CodeRateItems());
    CodeRateLpCombo = m_rows.combo("Code_rate-LP_stream", CodeRateItems());
    GuardIntervalCombo = m_rows.combo("Guard_interval", GuardIntervalItems());
    TransmissionModeCombo = m_rows.combo("Transmission_mode", TransmissionModeItems());
    OtherFrequencyCombo = m_rows.combo("other_frequency_flag", OtherFrequencyItems());
    m_rows.finish();
}
void TTerrestrialDeliveryPage::Show(const TDescriptorInfo* d) {
    QString centre;
    int v[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    DecodeTerrestrialDelivery(d, centre, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    CentreFrequencyEdit->SetText(centre);
    // Must list the combos in the order in which the decoder fills v: v[0] is the bandwidth, v[3]
    // and v[4] the HP and LP code rates, v[7] the other_frequency_flag.
    plat::TComboBox* combos[8] = {BandwidthCombo,  ConstellationCombo, HierarchyCombo,        CodeRateHpCombo,
                                  CodeRateLpCombo, GuardIntervalCombo, TransmissionModeCombo, OtherFrequencyCombo};
    for (int i = 0; i < 8; ++i)
        selectIndex(combos[i], v[i]);
}
void TTerrestrialDeliveryPage::HookCommit(const std::function<void()>& commit) {
    hookCommit({CentreFrequencyEdit},
               {BandwidthCombo, ConstellationCombo, HierarchyCombo, CodeRateHpCombo, CodeRateLpCombo,
                GuardIntervalCombo, TransmissionModeCombo, OtherFrequencyCombo},
               commit);
}
void TTerrestrialDeliveryPage::SetEditable(bool on) {
    enable({CentreFrequencyEdit, BandwidthCombo, ConstellationCombo, HierarchyCombo, CodeRateHpCombo, CodeRateLpCombo,
            GuardIntervalCombo, TransmissionModeCombo, OtherFrequencyCombo},
           on);
}

TServiceListPage::TServiceListPage(plat::Translator& texts, QWidget* parent) : TDescriptorPage(texts, parent) {
    // The caption leaves the row as it is, so the list lands beside it, across columns 1 to 3, and
    // the row++ there moves on.
    m_rows.label("Service_List");
    ServiceList = new plat::TTreeView(this);
    ServiceList->setRootIsDecorated(false);
    m_rows.grid->addWidget(ServiceList, m_rows.row++, 1, 1, 3);
    ServiceIdEdit = m_rows.edit("Service_id", 5, "0--65535");
    ServiceTypeCombo = m_rows.combo("Service_Type", ServiceTypeCodeItems());
    AddButton = addButton("PageAdd", 1);
    DelButton = addButton("PageDel", 2);
    // Steps past the two buttons; otherwise finish() would stretch their own row instead of the
    // empty one below.
    ++m_rows.row;
    m_rows.finish();
}
// Each decoded line has the form "id|type" in decimal, so "1|1" becomes "00001--->01=digital
// television service ". The list is emptied first, so calling this again does not double the
// lines.
void TServiceListPage::Show(const TDescriptorInfo* d) {
    ServiceList->Items.Clear();
    QStringList lines;
    DecodeServiceList(d, lines);
    for (const QString& line : lines) {
        plat::TTreeNode* node = ServiceList->Items.AddChild(
            nullptr, ServiceListLine(line.section('|', 0, 0).toInt(), line.section('|', 1, 1).toInt()));
        node->SetStateIndex(0);
        node->SetImageIndex(4);
        node->SetSelectedIndex(4);
    }
    // Index 1 is code 0x01 in ServiceTypeCodeItems. As this runs on each Show, an entry the user
    // has half typed is replaced by these start values.
    ServiceTypeCombo->SetItemIndex(1);
    ServiceIdEdit->SetText("1");
}
void TServiceListPage::SetEditable(bool on) {
    // The list itself is left out, so its lines can still be selected and scrolled in a read-only
    // view.
    enable({ServiceTypeCombo, ServiceIdEdit, AddButton, DelButton}, on);
}
// Returns the lines as displayed, padded id and type text included, not bare numbers.
QStringList TServiceListPage::Lines() const {
    QStringList lines;
    for (plat::TTreeNode* node : ServiceList->Items)
        lines << node->Text();
    return lines;
}

TLogicalChannelPage::TLogicalChannelPage(plat::Translator& texts, QWidget* parent) : TDescriptorPage(texts, parent) {
    ChannelList = new plat::TListView(this);
    ChannelList->Columns.Add("Service_ID", 80);
    ChannelList->Columns.Add("Visible_Service_Flag", 120);
    ChannelList->Columns.Add("Logical_Channel_Number ", 150);
    ChannelList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rows.grid->addWidget(ChannelList, m_rows.row++, 0, 1, 4);
    ServiceIdEdit = m_rows.edit("Service_ID", 5);
    // The entry fields get their start values here and not in Show, so what the user typed stays
    // when the list is filled again. The service list page does the opposite.
    ServiceIdEdit->SetText("1");
    VisibleCombo = m_rows.combo("visible_service_flag", VisibleFlagItems());
    VisibleCombo->SetItemIndex(1);
    // The length limit says nothing about the number's range; that is checked when the channel is
    // added.
    NumberEdit = m_rows.edit("logical_channel_number ", 512);
    NumberEdit->SetText("1");
    AddButton = addButton("PageAdd", 1);
    DelButton = addButton("PageDel", 2);
    ++m_rows.row;
    m_rows.finish();
}
void TLogicalChannelPage::Show(const TDescriptorInfo* d) {
    ChannelList->Items.Clear();
    QStringList lines;
    DecodeLogicalChannels(d, lines);
    // Each line reads "id|visible|number". The first part becomes the caption and the others the
    // sub-items, so their order must match the columns added in the constructor.
    for (const QString& line : lines) {
        plat::TListItem* item = ChannelList->Items.Add();
        item->SetCaption(line.section('|', 0, 0));
        item->SubItems.Add(line.section('|', 1, 1));
        item->SubItems.Add(line.section('|', 2, 2));
    }
}
void TLogicalChannelPage::SetEditable(bool on) {
    // ChannelList stays enabled whatever `on` says, as on the service list page.
    enable({ServiceIdEdit, VisibleCombo, NumberEdit, AddButton, DelButton}, on);
}

TCaDescriptorPage::TCaDescriptorPage(plat::Translator& texts, QWidget* parent) : TDescriptorPage(texts, parent) {
    SystemIdEdit = m_rows.edit("CA_System_ID", 4, {}, true);
    PidEdit = m_rows.edit("ECM_PID", 4, {}, true);
    PrivateDataEdit = m_rows.edit("Private_date", 512, {}, true);
    m_rows.finish();
}
// The three texts go into the fields exactly as SplitCaDescriptor returns them, so any padding or
// letter case is decided there.
void TCaDescriptorPage::Show(const TDescriptorInfo* d) {
    QString system, pid, data;
    SplitCaDescriptor(d, system, pid, data);
    SystemIdEdit->SetText(system);
    PidEdit->SetText(pid);
    PrivateDataEdit->SetText(data);
}
void TCaDescriptorPage::SetEditable(bool on) {
    enable({SystemIdEdit, PidEdit, PrivateDataEdit}, on);
}

} // namespace psi
