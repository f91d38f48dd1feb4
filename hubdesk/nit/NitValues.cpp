/*
 * Reads, rewrites and searches setting values that are nested texts: sections ended by a
 * backslash, slots by a comma, entries by a bar. The functions change nothing in place: a rewrite
 * gives a new text, which the caller stores itself. Single fields come from
 * SettingsStore::GetField, while work on a whole section goes through Slots, whose result has an
 * exact length that removals and searches rely on. The later parts turn descriptors and channel
 * entries into stored, grid and packed forms and hold the fixed enumeration and default tables.
 * DecimalValue reads the stored numbers, and its exception passes through to the caller.
 */
#include "hubdesk/nit/NitValues.h"
#include "hubdesk/mainwin/SettingsStore.h"

#include "common/HexText.h"
#include "platform/Codepage.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace nitvalues {

// The message quotes the refused text, so what() shows which stored value stopped the operation.
EConvertError::EConvertError(const QString& text)
    : std::runtime_error(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString()) {}

int DecimalValue(const QString& text) {
    const auto v = hd::ParseDecimal(text, INT_MAX);
    if (!v)
        throw EConvertError(text);
    // INT_MAX was the parser's limit, so narrowing to int loses nothing.
    return int(*v);
}

// A text with anything but digits gives false, because only the size of a number is judged here,
// not its form.
bool DecimalTooWide(const QString& text, qint64 max) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return false;
    // The lookahead keeps the last character, so "0000" becomes "0" and not an empty text, and
    // leading zeros never count towards the length.
    const QString significant = QString(text).remove(QRegularExpression(QStringLiteral("^0+(?=.)")));
    // Eighteen digits fit a qint64 whatever they are. The length is tested first, so toLongLong
    // cannot overflow and pass as 0; a longer number counts as too wide for every max.
    return significant.size() > 18 || significant.toLongLong() > max;
}

bool HexTooWide(const QString& text, quint64 max) {
    static const QRegularExpression digits(QStringLiteral("^[0-9A-Fa-f]+$"));
    if (!digits.match(text).hasMatch())
        return false;
    // The pattern has already ruled out non-hex characters, so a failed parse is taken as more
    // than the 16 digits that 64 bits can hold.
    const std::optional<quint64> v = hd::ParseHex(QString(text).remove(QRegularExpression(QStringLiteral("^0+(?=.)"))), 16);
    return !v || *v > max;
}

// ----- Sections and slots ------------------------------------------------------

QString Section(const QString& value, int s) {
    // Numbers below 1 are answered here, so GetField is asked only for fields that count from 1.
    return s < 1 ? QString() : SettingsStore::GetField(value, SectionEnd, s);
}

QString Slot(const QString& section, int n) {
    return n < 1 ? QString() : SettingsStore::GetField(section, SlotEnd, n);
}

QString SectionSlot(const QString& value, int s, int n) {
    // A missing section reads as an empty text, and its slots then read as empty too, so neither
    // number has to be checked first.
    return Slot(Section(value, s), n);
}

int SectionCount(const QString& value) {
    // Text after the last separator is not counted, as nothing ends it. SlotCount follows the same
    // rule.
    return int(value.count(SectionEnd));
}

int SlotCount(const QString& section) {
    return int(section.count(SlotEnd));
}

// This looks at the split fields and not at the commas, so text after the last comma counts as
// well: "a,,b" gives 2.
int NonEmptyCount(const QString& section) {
    const QStringList fields = section.split(SlotEnd);
    return int(std::count_if(fields.begin(), fields.end(), [](const QString& f) { return !f.isEmpty(); }));
}

QStringList Slots(const QString& section, int n) {
    // Splitting "a,b," gives three fields, the last one empty. Asking for 2 cuts that one off,
    // asking for 4 adds one more empty field.
    QStringList fields = section.split(SlotEnd);
    // A negative n also lands here and is raised to 0, which gives an empty list.
    if (fields.size() > n)
        fields.resize(std::max(n, 0));
    while (fields.size() < n)
        fields.append(QString());
    return fields;
}

namespace {

// Each item followed by the mark.
QString joinEnded(const QStringList& items, QChar mark) {
    QString out;
    for (const QString& s : items)
        out += s + mark;
    return out;
}

} // namespace

QString JoinSlots(const QStringList& items) {
    return joinEnded(items, SlotEnd);
}

namespace {

// Part n of a text (counting its separators) replaced, every other byte kept.
// The caller has made sure the text ends part n.
QString replacePart(const QString& text, QChar sep, int n, const QString& part) {
    // The left piece keeps the separator ending part n - 1, and the right piece starts at the one
    // ending part n. Replacing part 2 of "a,b,c," by "X" therefore joins "a,", "X" and ",c,".
    const int head = n > 1 ? SettingsStore::FieldEndPos(text, sep, n - 1) : 0;
    const int end = SettingsStore::FieldEndPos(text, sep, n);
    return text.left(head) + part + text.mid(end - 1);
}

} // namespace

std::optional<QString> ReplaceSection(const QString& value, int s, const QString& text) {
    // A backslash inside the new text would split the section and shift the number of each later
    // one. The count check gives replacePart the ended part it needs.
    if (s < 1 || SectionCount(value) < s || text.contains(SectionEnd))
        return std::nullopt;
    return replacePart(value, SectionEnd, s, text);
}

std::optional<QString> ReplaceSlot(const QString& section, int n, const QString& text, int growTo) {
    // A bar is let through, since entries inside a slot are ended by it; a comma or backslash
    // would break the slot or section count.
    if (n < 1 || text.contains(SlotEnd) || text.contains(SectionEnd))
        return std::nullopt;
    QString full = section;
    const int have = SlotCount(section);
    if (have < n) {
        // With growTo left at 0 a missing slot is always refused. With growTo 80, a 40-slot
        // section accepts slot 42: two commas are added, then the slot is filled.
        if (n <= DeliverySlots || n > growTo)
            return std::nullopt;
        full += QString(n - have, SlotEnd);
    }
    return replacePart(full, SlotEnd, n, text);
}

QString WithSection(const QString& value, int s, const QString& text) {
    // The result has at least four sections, and a value with more keeps them: "a\b\" with section
    // 2 set to "X" becomes "a\X\\\".
    const int count = std::max({4, s, SectionCount(value)});
    QString out;
    for (int k = 1; k <= count; ++k)
        out += (k == s ? text : Section(value, k)) + SectionEnd;
    return out;
}

QString AsFirstSection(const QString& section) {
    // The first of the four marks ends the section itself, the other three are the empty sections.
    return section + QString(4, SectionEnd);
}

QString RemoveSlot(const QString& section, int n, int slotCount) {
    QStringList fields = Slots(section, slotCount);
    if (n >= 1 && n <= slotCount) {
        // One field goes and one empty field comes, so the length stays slotCount: "a,b,c,"
        // without slot 2, at four slots, gives "a,c,,,".
        fields.removeAt(n - 1);
        fields.append(QString());
    }
    return JoinSlots(fields);
}

int PositionInFirstCount(const QString& section, const QString& text) {
    const int count = NonEmptyCount(section);
    // indexOf gives -1 when nothing fits, so adding 1 yields both the 1-based position and the 0
    // for not found. In a list with a gap such as "a,,b," the count is 2, and "b" in slot 3 is not
    // found.
    return int(Slots(section, count).indexOf(text)) + 1;
}

int MatchingSlot(const QString& section, const QString& text) {
    // An empty text is searched like any other and finds the first empty slot.
    return int(Slots(section, SlotCount(section)).indexOf(text)) + 1;
}

int FirstFreeSlot(const QString& section, int lastSlot) {
    // Slots fills a short list up to lastSlot, so "a,b," with lastSlot 40 gives 3. A list with no
    // empty slot gives 0.
    return int(Slots(section, lastSlot).indexOf(QString())) + 1;
}

// ----- "|" entries ---------------------------------------------------------------

QStringList Entries(const QString& text) {
    QStringList parts = text.split(EntryEnd);
    // split returns at least one part, so there is always a last one to drop: the empty rest after
    // the final bar, or text that no bar ends.
    parts.removeLast();
    return parts;
}

QString JoinEntries(const QStringList& entries) {
    return joinEnded(entries, EntryEnd);
}

QString NetworkDescriptorTag(const QString& entry) {
    return SettingsStore::GetField(entry, SlotEnd, 1);
}

QString TsDescriptorTag(const QString& entry) {
    return SettingsStore::GetField(entry, QLatin1Char('.'), 1);
}

QStringList UserDescriptors(const QString& text) {
    QStringList out;
    // Tags are compared as texts, so only an entry written with exactly "64" is left out. The
    // order of the others is kept.
    for (const QString& e : Entries(text))
        if (NetworkDescriptorTag(e) != NetworkNameTag)
            out << e;
    return out;
}

// ----- Text forms --------------------------------------------------------------------

namespace {

QString bytesEachFollowedBy(const QByteArray& bytes, QChar mark) {
    QString out;
    for (char b : bytes)
        out += hd::BytesToHex(QByteArray(1, b)) + mark;
    return out;
}

QString hexTag(const QString& tag) {
    // The tag is padded to two digits, so 5 shows as "05" and 64 as "40". A tag that is not
    // decimal throws out of both grid texts.
    return QStringLiteral("%1").arg(DecimalValue(tag), 2, 16, QLatin1Char('0')).toUpper();
}

QString withoutLast(const QString& text, QChar mark) {
    // At most one mark is removed; further ones stay.
    return text.endsWith(mark) ? text.chopped(1) : text;
}

} // namespace

QString NetworkDescriptorText(int tag, const QByteArray& bytes) {
    return QStringLiteral("%1,%2,%3,").arg(tag).arg(bytes.size()).arg(bytesEachFollowedBy(bytes, QLatin1Char('.')));
}

QString TsDescriptorText(int tag, const QByteArray& bytes) {
    // The dot separates the fields here, so the bytes need another mark. No comma occurs in the
    // text, which lets it stand inside a comma-ended field.
    return QStringLiteral("%1.%2.%3.").arg(tag).arg(bytes.size()).arg(bytesEachFollowedBy(bytes, QLatin1Char('-')));
}

QString LcnEntryText(int serviceId, bool visible, int channel) {
    return QStringLiteral("%1,%2,%3,").arg(serviceId).arg(visible ? 1 : 0).arg(channel);
}

QByteArray PackLcnEntry(const QString& entry) {
    // All three fields are read before any byte is built, so a bad one throws without leaving a
    // partial result.
    const int service = DecimalValue(SettingsStore::GetField(entry, SlotEnd, 1));
    const int visible = DecimalValue(SettingsStore::GetField(entry, SlotEnd, 2));
    const int channel = DecimalValue(SettingsStore::GetField(entry, SlotEnd, 3));
    // Service 258, visible, channel 5 gives the word FC05 and the bytes 01 02 FC 05. The number
    // keeps its low 10 bits only.
    const int word = (visible != 0 ? 0x8000 : 0) | 0x7C00 | (channel & 0x3FF);
    QByteArray out;
    out.append(char((service >> 8) & 0xFF));
    out.append(char(service & 0xFF));
    out.append(char(word >> 8));
    out.append(char(word & 0xFF));
    return out;
}

QString NetworkDescriptorGridText(const QString& entry) {
    // The closing dot goes first, otherwise the replacement below would leave a dash at the end:
    // "64,2,41.42.," is shown as "40,2,41-42,".
    const QString bytes = withoutLast(SettingsStore::GetField(entry, SlotEnd, 3), QLatin1Char('.'));
    return hexTag(NetworkDescriptorTag(entry)) + SlotEnd + SettingsStore::GetField(entry, SlotEnd, 2) + SlotEnd +
           QString(bytes).replace(QLatin1Char('.'), QLatin1Char('-')) + SlotEnd;
}

QString TsDescriptorGridText(const QString& entry) {
    const QChar dot = QLatin1Char('.');
    return hexTag(TsDescriptorTag(entry)) + SlotEnd + SettingsStore::GetField(entry, dot, 2) + SlotEnd +
           withoutLast(SettingsStore::GetField(entry, dot, 3), QLatin1Char('-')) + SlotEnd;
}

// ----- Enumerations ----------------------------------------------------------------

const QList<EnumerationText>& EnumerationTexts(const QString& listKey) {
    using L = QList<EnumerationText>;
    static const L fecInner{{"Undefined", 0}, {"1/2", 1}, {"2/3", 2}, {"3/4", 3},
                            {"5/6", 4},       {"7/8", 5}, {"Not FEC_inner", 15}};
    // The texts are compared exactly by EnumerationValue and also appear in the defaults below, so
    // their spelling is part of the data. Respelling one here alone would stop the lookup from
    // finding it.
    static const QHash<QString, L> tables{
        {"qam_FEC_outer", {{"Undefined", 0}, {"Not FEC_outer", 1}, {"RS(204/188)", 2}}},
        {"qam_parameter", {{"Undefined", 0}, {"QAM16", 1}, {"QAM32", 2}, {"QAM64", 3}, {"QAM128", 4}, {"QAM256", 5}}},
        {"qam_FEC_inner", fecInner},
        {"qpsk_FEC_inner", fecInner},
        {"qpsk_west_east_flag", {{"Western", 0}, {"Eastern", 1}}},
        {"qpsk_parameter",
         {{"Liner horizontal", 0}, {"Liner vertical", 1}, {"Cirular left", 2}, {"Cirular right", 3}}},
        {"qpsk_modulation", {{"Undefined", 0}, {"QPSK", 1}}},
        {"cofdm_width", {{"8MHz", 0}, {"7MHz", 1}, {"6MHz", 2}}},
        {"cofdm_constellation", {{"QPSK", 0}, {"QAM16", 1}, {"QAM64", 2}}},
        // The one choice offered; non-hierarchical is field value 0.
        {"cofdm_hierarchy", {{"non hierarchy", 0}}},
        {"cofdm_rate", {{"1/2", 0}, {"2/3", 1}, {"3/4", 2}, {"5/6", 3}, {"7/8", 4}}},
        {"cofdm_interval", {{"1/32", 0}, {"1/16", 1}, {"1/8", 2}, {"1/4", 3}}},
        {"cofdm_mode", {{"2k", 0}, {"8k", 1}}},
        {"cofdm_other", {{"0", 0}, {"1", 1}}},
    };
    // Static like the tables, because the function returns a reference that must outlive the call.
    static const L none;
    // "in_qam_parameter" is looked up as "qam_parameter", so both twins share one table.
    const QString key = listKey.startsWith(QLatin1String("in_")) ? listKey.mid(3) : listKey;
    const auto it = tables.constFind(key);
    return it == tables.constEnd() ? none : *it;
}

std::optional<int> EnumerationValue(const QString& listKey, const QString& text) {
    // A key without a table gives an empty list, so an unknown key and an unknown text both end in
    // nullopt.
    for (const EnumerationText& e : EnumerationTexts(listKey))
        if (e.text == text)
            return e.value;
    return std::nullopt;
}

QString EnumerationName(const QString& listKey, int value) {
    for (const EnumerationText& e : EnumerationTexts(listKey))
        if (e.value == value)
            return e.text;
    return QString();
}

// ----- Adder defaults and empty forms -------------------------------------------

const QList<DefaultField>& CableDefaults() {
    // Where a key has an enumeration, the default text must be one of its texts; the satellite and
    // terrestrial lists keep to this too.
    static const QList<DefaultField> d{{16, "qam_rf", "211.125"},
                                       {17, "qam_FEC_outer", "RS(204/188)"},
                                       {18, "qam_parameter", "QAM64"},
                                       {19, "qam_symbol_rate", "6.875"},
                                       {20, "qam_FEC_inner", "Not FEC_inner"}};
    return d;
}

const QList<DefaultField>& SatelliteDefaults() {
    // The codes do not run on without a gap (26 is followed by 32), so a code has to be taken from
    // its field, not worked out from the position.
    static const QList<DefaultField> d{{21, "qpsk_rf", "0.008"},
                                       {22, "qpsk_oribital_position", "0"},
                                       {23, "qpsk_west_east_flag", "Western"},
                                       {24, "qpsk_parameter", "Liner horizontal"},
                                       {25, "qpsk_symbol_rate", "27"},
                                       {26, "qpsk_FEC_inner", "3/4"},
                                       {32, "qpsk_modulation", "QPSK"}};
    return d;
}

const QList<DefaultField>& TerrestrialDefaults() {
    static const QList<DefaultField> d{{85, "cofdm_rf", "500"},         {86, "cofdm_width", "8MHz"},
                                       {87, "cofdm_constellation", "QPSK"}, {88, "cofdm_hierarchy", "non hierarchy"},
                                       {89, "cofdm_rate", "1/2"},          {90, "cofdm_interval", "1/32"},
                                       {91, "cofdm_mode", "2k"},           {92, "cofdm_other", "0"}};
    return d;
}

QString DefaultNetworkNameEntry() {
    // The tag is the number form of NetworkNameTag, so UserDescriptors leaves this entry out.
    return NetworkDescriptorText(64, QByteArrayLiteral("default")) + EntryEnd;
}

QString DefaultLcnEntry() {
    return LcnEntryText(1, true, 1) + EntryEnd;
}

QString EmptySections(int n) {
    return QString(std::max(n, 0), SectionEnd);
}

QString EmptyListFirstSection(int slotCount) {
    // The first mark of the four closes section 1 after its slots; two slots give ",,\\\\".
    return QString(slotCount, SlotEnd) + EmptySections(4);
}

QString EmptyListEverySection(int slotCount, int sections) {
    return (QString(slotCount, SlotEnd) + SectionEnd).repeated(sections);
}

// ----- List tests ----------------------------------------------------------------------

namespace {

bool isEntry(const QString& list, const QString& text) {
    // SlotCount limits the search to fields ended by a comma, so in "a,b" only "a" is an entry.
    return Slots(list, SlotCount(list)).contains(text);
}

} // namespace

int ListContains(const QString& list, const QString& text) {
    return text.isEmpty() || isEntry(list, text) ? 1 : 0;
}

int InFirstListOnly(const QString& list1, const QString& list2, const QString& text) {
    // Here 0 means yes and 100 means no, the opposite sense to ListContains, and an empty text
    // counts as no.
    return !text.isEmpty() && isEntry(list1, text) && !isEntry(list2, text) ? 0 : 100;
}

int InBothLists(const QString& list1, const QString& list2, const QString& text) {
    return !text.isEmpty() && isEntry(list1, text) && isEntry(list2, text) ? 0 : 100;
}

int MaxListValue(const QString& list) {
    const int count = SlotCount(list);
    // At least one field is asked for, so first() has an element even when the list has no comma.
    // An empty list then reaches DecimalValue as an empty text.
    const QStringList entries = Slots(list, std::max(count, 1));
    int best = DecimalValue(entries.first());
    for (int i = 1; i < count; ++i)
        best = std::max(best, DecimalValue(entries[i]));
    return best;
}

int CountDashHexBytes(const QString& text) {
    // The added dash gives the last byte the same three-character shape as the others: "00-01-02"
    // has 8 characters, becomes 9 and makes 3 groups. An empty text makes none and gives 0.
    const QString t = text + QLatin1Char('-');
    const int groups = int(t.size() / 3);
    auto hex = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
    };
    for (int g = 0; g < groups; ++g) {
        const int p = 3 * g;
        if (!hex(t[p]) || !hex(t[p + 1]) || t[p + 2] != QLatin1Char('-'))
            return 0;
    }
    return groups;
}

} // namespace nitvalues
