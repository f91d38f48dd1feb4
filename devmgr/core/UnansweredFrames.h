#pragma once

#include <QString>
#include <QStringList>

// The frames of a write whose effect on the device waits on their answers:
// until the counted completion of each has come, the device may hold the
// write, part of it or none of it. The window hands each counted
// completion's frame over (TReplyRules::answered).
class TUnansweredFrames {
public:
    void Sending(const QStringList& frames) { m_frames = frames; }
    // A counted completion answered `command` (its resend wait aside):
    // true when it was the last of the write's frames left.
    bool Answered(const QString& command) {
        const QString frame = command.section(QLatin1Char('|'), 0, 0);
        for (qsizetype k = 0; !frame.isEmpty() && k < m_frames.size(); ++k)
            if (m_frames[k].compare(frame, Qt::CaseInsensitive) == 0) {
                m_frames.removeAt(k);
                return m_frames.isEmpty();
            }
        return false;
    }
    bool Pending() const { return !m_frames.isEmpty(); }
    void Clear() { m_frames.clear(); }

private:
    QStringList m_frames;
};
