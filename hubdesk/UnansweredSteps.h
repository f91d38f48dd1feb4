#pragma once
// The steps of a send that the device did not acknowledge. Such a send goes
// on past them, as its device expects; one log line at its end names them.
#include <QDebug>
#include <QString>
#include <QStringList>

class UnansweredSteps {
public:
    void Clear() { m_steps.clear(); }
    void Note(const QString& step) { m_steps << step; }

    void Log(const QString& device) const {
        if (!m_steps.isEmpty())
            qWarning().noquote() << "not acknowledged by" << device << ":" << m_steps.join(QStringLiteral(", "));
    }

private:
    QStringList m_steps;
};
