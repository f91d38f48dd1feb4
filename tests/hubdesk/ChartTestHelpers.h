#pragma once
// What the rate chart tests read back of a series.
#include "platform/Chart.h"

#include <QStringList>

namespace charttest {

inline QStringList labels(const plat::TChartSeries* s) {
    QStringList out;
    for (int i = 0; i < s->Count(); ++i)
        out << s->Label(i);
    return out;
}

// "from" .. "to" as texts.
inline QStringList range(int from, int to) {
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QString::number(i);
    return out;
}

} // namespace charttest
