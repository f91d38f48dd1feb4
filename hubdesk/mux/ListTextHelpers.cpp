// One item of a delimiter-ended list text replaced in place: the descriptor
// lists, the PID bookkeeping and the device pages build their values with
// these.
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/mainwin/SettingsStore.h"

namespace {

// Item a of a list whose items each end with sep: replaced by item, or taken
// out with its separator when remove is set. False (result = text) when the
// text ends fewer than a items.
bool replaceItem(const QString& text, QChar sep, int a, const QString& item, bool remove, QString& result) {
    const int end = a < 1 ? 0 : SettingsStore::FieldEndPos(text, sep, a);
    if (end == 0) {
        result = text;
        return false;
    }
    const int start = a == 1 ? 0 : SettingsStore::FieldEndPos(text, sep, a - 1);
    if (remove)
        result = text.left(start) + text.mid(end);
    else
        result = text.left(start) + item + text.mid(end - 1);
    return true;
}

} // namespace

bool MuxPrograms::SetListItem(const QString& text, const QString& item, QString& result, int a, int b) {
    const QChar bs = QLatin1Char('\\');
    const int entryEnd = b < 1 ? 0 : SettingsStore::FieldEndPos(text, bs, b);
    const int entryStart = b <= 1 ? 0 : SettingsStore::FieldEndPos(text, bs, b - 1);
    QString entry;
    if (entryEnd == 0 || !replaceItem(text.mid(entryStart, entryEnd - 1 - entryStart), QLatin1Char(','), a, item,
                                      false, entry)) {
        result = text;
        return false;
    }
    result = text.left(entryStart) + entry + text.mid(entryEnd - 1);
    return true;
}

bool MuxPrograms::SetBarItem(const QString& text, const QString& item, QString& result, int a) {
    return replaceItem(text, QLatin1Char('|'), a, item, item.isEmpty(), result);
}

bool MuxPrograms::SetSemicolonItem(const QString& text, const QString& item, QString& result, int a) {
    return replaceItem(text, QLatin1Char(';'), a, item, item.isEmpty(), result);
}

bool MuxPrograms::SetSubItem(const QString& text, const QString& item, QString& result, bool dot, int a) {
    return replaceItem(text, dot ? QLatin1Char('.') : QLatin1Char(','), a, item, false, result);
}
