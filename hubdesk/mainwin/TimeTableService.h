#pragma once
// The time tables as the pages see them: the devices the sender serves,
// the time offset section and the snapshot the sender thread reads. The
// main window implements it (PageHost, mainwin/TimeTables.cpp).
#include <QString>

#include <functional>

class TimeTableService {
public:
    TimeTableService() = default;
    TimeTableService(const TimeTableService&) = delete;
    TimeTableService& operator=(const TimeTableService&) = delete;

    virtual void SetTdtTargetList(const QString& list) = 0;
    // Hex text of the time offset section: local time plus mux_t's hours
    // (a value above 24 counts back from 24), which go to [System]
    // time_difference on the user-interface thread. Any thread may call it;
    // throws std::invalid_argument when mux_t holds no whole number.
    virtual void BuildTimeOffsetSection(QString& text) = 0;
    // Takes the sender's snapshot of the window again; the window calls it
    // when one of its values changes.
    virtual void RefreshTdtSnapshot() = 0;
    // Runs `send` (a frame's write on the sender's link) only while the
    // target list switches output 1 or 2 of the multiplexer at `ip` on, as
    // one step against the list's replacement: once a delete has rebuilt
    // the list, no frame goes to the device it took off. False when not
    // listed (nothing run). Any thread may call it.
    virtual bool SendWhileListed(const QString& ip, int output, const std::function<void()>& send) = 0;

protected:
    ~TimeTableService() = default;
};
