#pragma once
// What an input PID of one channel of the single-channel multiplexer is:
// the channel's stream PIDs read once, so a tree fill classifies thousands
// of PIDs without reading the values again. Own folder only.
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>

class InputPidClasses {
public:
    // value gives a value of the selected device ("" when missing).
    InputPidClasses(const std::function<QString(const QString&)>& value, int channel);
    // 0x2000 + PID an SI PID, 0x4000 PCR, 0x6000 video, 0x8000 audio,
    // 0xA000 private, 0 PMT, EMM or ECM, 0x100000 none; PIDs as exact text.
    uint32_t Classify(const QString& pid) const;

private:
    QSet<QString> m_pcr, m_video, m_audio, m_tables, m_private;
};
