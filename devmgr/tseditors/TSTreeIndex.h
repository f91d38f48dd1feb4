#pragma once
// How the transport-stream editor turns a node's position into a record:
// the n-th node of a table stands for the n-th present element of the
// channel's array, the n-th node of a list for its n-th record.
#include "sectora/PsiRecords.h"

#include <QString>

#include <optional>
#include <vector>

namespace tsindex {

inline QString hex2(int v) {
    return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}
inline QString hex4(uint32_t v) {
    return QStringLiteral("%1").arg(v & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}
inline QString hex4(const uint8_t (&b)[2]) {
    return hex4(PsiGet16(b));
}
inline QString dec(const uint8_t (&b)[2]) {
    return QString::number(PsiGet16(b));
}
// A PID or id typed or shown as hex; none when it is not one.
inline std::optional<uint16_t> hexNumber(const QString& text) {
    bool ok = false;
    const uint v = text.trimmed().toUInt(&ok, 16);
    if (!ok || v > 0xFFFF)
        return std::nullopt;
    return uint16_t(v);
}

// The array index of the n-th present element; -1 when there is none.
template <class T>
int presentIndex(const std::vector<T*>& v, int n) {
    if (n < 0)
        return -1;
    for (int i = 0; i < int(v.size()); ++i)
        if (v[i] && n-- == 0)
            return i;
    return -1;
}
template <class T>
T* presentElement(const std::vector<T*>& v, int n) {
    const int i = presentIndex(v, n);
    return i < 0 ? nullptr : v[i];
}

// The n-th record of a linked list.
template <class T>
T* nth(T* list, int n) {
    for (; list && n > 0; --n)
        list = list->next;
    return n == 0 ? list : nullptr;
}
template <class T>
int countOf(const T* list) {
    int n = 0;
    for (; list; list = list->next)
        ++n;
    return n;
}

// The n-th program of a PAT list is the n-th entry other than program 0.
inline TPatInfo* nthProgram(TPatInfo* list, int n) {
    for (; list; list = list->next)
        if (PsiGet16(list->program_number) != 0 && n-- == 0)
            return list;
    return nullptr;
}

} // namespace tsindex
