#pragma once
// The steps of a send that the device did not acknowledge. Such a send goes
// on past them, as its device expects; what the user is told at its end
// names them, and one log line keeps them.
#include <QDebug>
#include <QString>
#include <QStringList>

class UnansweredSteps {
public:
    void Clear() { m_steps.clear(); }
    void Note(const QString& step) { m_steps << step; }

    // The text as it is, and below it the steps when there were any.
    QString After(const QString& text, bool chinese) const {
        if (m_steps.isEmpty())
            return text;
        return text + QLatin1Char('\n') +
               (chinese ? QStringLiteral("未确认：") + m_steps.join(QStringLiteral("、"))
                        : QStringLiteral("Not acknowledged: ") + m_steps.join(QStringLiteral(", ")));
    }
    void Log(const QString& device) const {
        if (!m_steps.isEmpty())
            qWarning().noquote() << "not acknowledged by" << device << ":" << m_steps.join(QStringLiteral(", "));
    }

private:
    QStringList m_steps;
};
