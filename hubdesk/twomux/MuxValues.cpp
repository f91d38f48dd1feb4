/*
 * Cuts, rebuilds and scans the multiplexer's nested settings lists, flag strings and hexadecimal
 * PID texts. No function here stores a setting: each edit returns a changed copy that the caller
 * writes back. An item edit runs through Elements, which splits the ended list, then Joined, which
 * puts the separators back, then WithOutputEntry, which sets the result beside the other output's
 * entry. Entry, item and program numbers come in counted from 1 and become indexes from 0 only
 * inside.
 */
#include "hubdesk/twomux/MuxValues.h"
#include "common/HexText.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "platform/Codepage.h"

#include <QHash>

#include <algorithm>

namespace twomux {

ValueError::ValueError(const QString& en, const QString& zh)
    : std::runtime_error(en.toStdString()), english(en), chinese(zh) {}

const QStringList& InputProgramKeys() {
    static const QStringList k{"iprogram_id",    "iprogram_name_ca_state", "iprogram_name",  "i_pmt_pid",
                               "i_pcr_pid",      "i_video_pid",            "i_audio_number", "i_audio_pid",
                               "i_ca_number",    "i_ca_system_id",         "i_ecm_pid",      "i_program_provider_name"};
    return k;
}

QString DefaultOf(const QString& key) {
    static const QHash<QString, QString> d{
        {"out", "1"},     {"input", "1"},     {"tdt1", "1"},      {"tdt2", "1"},    {"disnit1", "1"},
        {"disnit2", "1"}, {"snit", "0"},      {"nit_var_1", "0"}, {"nit_var_2", "0"}, {"net_id", "1"},
    };
    // The table's keys are lower case, so folding the key first makes "OUT" find the default of
    // "out".
    return d.value(key.toLower());
}

QString Field(const QString& text, QChar separator, int n) {
    return SettingsStore::GetField(text, separator, n);
}

QString Item(const QString& value, int k, int n) {
    return Field(Field(value, EntryEnd, k), ItemEnd, n);
}

QStringList Elements(const QString& list, QChar end) {
    QStringList parts = list.split(end);
    // split() gives at least one part even for an empty text, so there is a last part to remove.
    // "a,b," loses only the empty part after its last comma.
    parts.removeLast();
    return parts;
}

QString Joined(const QStringList& elements, QChar end) {
    QString out;
    for (const QString& e : elements)
        out += e + end;
    return out;
}

QString WithEntry(const QString& value, int k, const QString& entry) {
    QStringList parts = value.split(EntryEnd);
    QString tail = parts.takeLast();
    // An unended tail becomes an entry only when k reaches past the ended ones. "A\B" with k = 2
    // gives "A\new\", with k = 1 it gives "new\B". k must be at least 1.
    if (parts.size() < k && !tail.isEmpty()) {
        parts << tail;
        tail.clear();
    }
    while (parts.size() < k)
        parts << QString();
    parts[k - 1] = entry;
    return Joined(parts, EntryEnd) + tail;
}

QString WithOutputEntry(const QString& value, int output, const QString& entry) {
    const QString e = QString(EntryEnd);
    return output == 1 ? entry + e + Field(value, EntryEnd, 2) + e : Field(value, EntryEnd, 1) + e + entry + e;
}

QString WithOutputItem(const QString& value, int output, int n, const QString& item) {
    QStringList items = Elements(Field(value, EntryEnd, output), ItemEnd);
    // Item 3 set to x in "a," first grows the list to "a,,x,"; PaddedEntry then adds 26 more empty
    // items.
    while (items.size() < n)
        items << QString();
    items[n - 1] = item;
    return WithOutputEntry(value, output, PaddedEntry(Joined(items, ItemEnd)));
}

QString WithoutOutputItem(const QString& value, int output, int n) {
    QStringList items = Elements(Field(value, EntryEnd, output), ItemEnd);
    // Removing item 2 of "a,b,c," gives "a,c,,": later programs move up one slot and the count
    // stays 3. An n outside the entry removes nothing.
    if (n >= 1 && n <= items.size()) {
        items.removeAt(n - 1);
        items << QString();
    }
    return WithOutputEntry(value, output, Joined(items, ItemEnd));
}

QString PaddedEntry(const QString& entry, int count) {
    const qsizetype have = entry.count(ItemEnd);
    // Items are counted by their end marks, and an entry that is already longer comes back uncut.
    return have >= count ? entry : entry + QString(count - have, ItemEnd);
}

QString CutCp936(const QString& text, int maxBytes) {
    return plat::fromCp936(plat::toCp936Cut(text, maxBytes));
}

int FindPidText(const QString& pattern, const QString& text, int width) {
    if (width <= 0)
        return 0;
    // A pattern longer than width is cut to it; a shorter one matches nothing, being compared with
    // exactly width characters.
    const QString want = pattern.left(width);
    for (qsizetype p = 0; p + width <= text.size(); ++p)
        if (QStringView(text).mid(p, width) == want)
            return int(p) + 1;
    return 0;
}

bool ContainsPidText(const QString& pattern, const QString& text, int width) {
    return FindPidText(pattern, text, width) > 0;
}

int ItemIndexOf(const QString& list, const QString& item, QChar separator) {
    return int(Elements(list, separator).indexOf(item)) + 1;
}

qint64 BitTextToInt(const QString& text) {
    quint64 v = 0;
    for (QChar ch : text)
        v = v * 2 + (ch == QLatin1Char('1') ? 1 : 0);
    return qint64(v);
}

QString HexToBitText(const QString& text) {
    QString out;
    for (QChar ch : text) {
        // "a" is found at 10 and written as "1010".
        const int v = QStringLiteral("0123456789ABCDEF").indexOf(ch.toUpper());
        if (v >= 0)
            out += QStringLiteral("%1").arg(v, 4, 2, QLatin1Char('0'));
    }
    return out;
}

QString ChosenInEitherOutput(const QString& flags, int c) {
    // A short or absent block is filled with "0", so both halves have 30 flags.
    const QString block = flags.mid(qsizetype(c - 1) * 60, 60).leftJustified(60, QLatin1Char('0'));
    const qint64 x = BitTextToInt(block.left(30)) | BitTextToInt(block.mid(30, 30));
    // Eight hexadecimal digits give 32 flags for 30 programs, so the two leading zeros are
    // dropped. Program 1 alone is 2^29, or 20000000: its bits start 0010, and mid(2) puts the 1
    // first.
    return HexToBitText(QStringLiteral("%1").arg(quint32(x), 8, 16, QLatin1Char('0'))).mid(2);
}

QString PairPidColumns(const QString& text) {
    QStringList a, b;
    // "0100FFFF" followed by "FFFF0200" becomes the single record "01000200". A rest shorter than
    // 8 characters is left out.
    for (qsizetype p = 0; p + 8 <= text.size(); p += 8) {
        const QString x = text.mid(p, 4), y = text.mid(p + 4, 4);
        if (x != QLatin1String("FFFF"))
            a << x;
        if (y != QLatin1String("FFFF"))
            b << y;
    }
    const qsizetype n = std::max(a.size(), b.size());
    QString out;
    for (qsizetype i = 0; i < n; ++i)
        out += a.value(i, QStringLiteral("FFFF")) + b.value(i, QStringLiteral("FFFF"));
    return out;
}

QStringList EmmPidsOfEntry(const QString& entry) {
    QStringList out;
    const qsizetype k = entry.size() / 5;
    if (entry.size() % 5 != 0 || k < 1 || k > 10)
        return out;
    for (qsizetype i = 0; i < k; ++i)
        out << entry.mid(i * 5, 4);
    return out;
}

bool IsChosen(const QString& flags, int c, int o, int p) {
    // Input 2, output 2, program 5 is at 60 + 30 + 4 = 94. A position past the end of the flags
    // reads as not chosen.
    const qsizetype at = (c - 1) * 60 + (o - 1) * 30 + p - 1;
    return at >= 0 && at < flags.size() && flags.at(at) == QLatin1Char('1');
}

QString FlagsWithinSlots(const QString& flags, int places) {
    QString out = flags;
    for (int o = 1; o <= 2; ++o) {
        int chosen = 0;
        for (int c = 1; c <= 8; ++c)
            for (int p = 1; p <= 30; ++p)
                if (IsChosen(out, c, o, p) && ++chosen > places)
                    out[(c - 1) * 60 + (o - 1) * 30 + p - 1] = QLatin1Char('0');
    }
    return out;
}

int ChannelOutputUse(const QString& flags, int c) {
    bool a = false, b = false;
    for (int p = 1; p <= 30; ++p) {
        a = a || IsChosen(flags, c, 1, p);
        b = b || IsChosen(flags, c, 2, p);
    }
    return (a ? 1 : 0) + (b ? 2 : 0);
}

int Decimal(const QString& text, const QString& key) {
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    // toInt() passes over blanks around a number, so the trimmed comparison is what refuses " 5".
    if (!ok || text.trimmed() != text)
        throw NotDecimalError(QStringLiteral("\"%1\" of %2 is not a decimal number!").arg(text, key),
                         QStringLiteral("%2 的值“%1”不是十进制数!").arg(text, key));
    return v;
}

QString Hex4(unsigned value) {
    return hd::ToHex(value & 0xFFFFu, 4);
}

} // namespace twomux
