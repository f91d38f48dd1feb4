#pragma once
// Text helpers the demodulator pages share: fields of ";" texts, entries of
// "\"-ended values, items of ","/"."-ended lists, range checks.
#include <QString>
#include <QStringList>
#include <QWidget>

namespace demod {

// A button disabled for a scope and enabled again however it ends.
class ButtonOff {
public:
    explicit ButtonOff(QWidget* b) : m_b(b) { m_b->setEnabled(false); }
    ~ButtonOff() { m_b->setEnabled(true); }
    ButtonOff(const ButtonOff&) = delete;
    ButtonOff& operator=(const ButtonOff&) = delete;

private:
    QWidget* m_b;
};

// Field n (from 1) of a ";"-ended text.
inline QString Field(const QString& text, int n) {
    return text.section(QLatin1Char(';'), n - 1, n - 1);
}
// Entry n (from 1) of a "\"-ended value; empty when it has none.
inline QString Entry(const QString& value, int n) {
    const QStringList parts = value.split(QLatin1Char('\\'));
    return n >= 1 && n < parts.size() ? parts[n - 1] : QString();
}
// Entry n replaced, every other byte kept; a value short of entry n gets
// the entries it lacks.
inline QString WithEntry(const QString& value, int n, const QString& entry) {
    QStringList parts = value.split(QLatin1Char('\\'));
    while (parts.size() < n + 1)
        parts << QString();
    parts[n - 1] = entry;
    return parts.join(QLatin1Char('\\'));
}
// The separator-ended items of a list (what follows the last one dropped).
inline QStringList Items(const QString& text, QChar separator) {
    QStringList out = text.split(separator);
    out.removeLast();
    return out;
}
// Item n (from 1) replaced in a list, the list grown with empty items to
// reach it.
inline QString WithItem(const QString& list, int n, const QString& item, QChar separator = QLatin1Char(',')) {
    QStringList items = Items(list, separator);
    while (items.size() < n)
        items << QString();
    items[n - 1] = item;
    return items.join(separator) + separator;
}
// A whole decimal number within [low, high].
inline bool InRange(const QString& text, int low, int high) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= low && v <= high;
}
inline bool IsNumber(const QString& text) {
    bool ok = false;
    text.trimmed().toInt(&ok);
    return ok;
}
inline QString Hex4(int v) {
    return QStringLiteral("%1").arg(v & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace demod
