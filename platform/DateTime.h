#pragma once
// The platform's DateTimeToStr: a moment as the system writes it, its short
// date and its time with seconds, as the log lines carry it.
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace plat {

inline QString DateTimeToStr(const QDateTime& moment) {
    return QLocale::system().toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           moment.time().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace plat
