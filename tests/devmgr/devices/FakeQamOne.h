#pragma once
// A single QAM modulator on a loopback address: it answers every get with
// its item and "01080000", completes every set, keeps what it is sent (the
// replacement switch, the PID table, the PSI memory blocks, slot table and
// bitmap) and serves it back, and captures the input's tables from the
// committed program-read stream (tests/support/data/program_read.ts).
#include "DeviceWindowFixture.h"
#include "FakeFramedDevice.h"
#include "devmgr/devices/QAM_One.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/SectionDemux.h"
#include "tests/support/SourceFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace devmgrtest {

// The sections of the program-read stream by PID, in stream order.
inline std::map<int, std::vector<QByteArray>> ProgramReadSections() {
    QFile file(testsupport::SourceFile("tests/support/data/program_read.ts"));
    std::map<int, std::vector<QByteArray>> out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QByteArray bytes = file.readAll();
    fixtures::SectionDemux demux;
    demux.Feed(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    for (const auto& s : demux.sections())
        out[s.pid].push_back(QByteArray(reinterpret_cast<const char*>(s.bytes.data()), qsizetype(s.bytes.size())));
    return out;
}

struct FakeQamOneState {
    bool secondKind = false;
    QByteArray secondBlock = QByteArray::fromHex("0100157C8E80053A07E23C0AFA000000");
    int category = 5, model = 1;
    QByteArray version = QByteArray::fromHex("02100105");
    quint32 frequencyKhz = 474250;
    uint8_t constellation = 0x08;
    quint32 symbolRate = 6875;
    uint8_t attenuation = 73;
    quint32 inputRate = 38015, outputRate = 38100;
    QByteArray alarms = QByteArray::fromHex("0101");
    uint8_t nitSwitch = 0;
    QByteArray pidTable = QByteArray(512, char(0xFF));
    std::array<QByteArray, 7> blocks;
    QByteArray slotTable, bitmap;
    // Capture: PIDs whose tables are not captured; the read of the
    // first PMT brings the second one behind it.
    std::set<int> failPids;
    bool twoPmtsInOne = false;
    // How the second PMT stands behind the first (whole when none).
    std::function<QByteArray(const QByteArray&)> secondPmt;
    std::map<int, QByteArray> captured; // by sequence number
    int lastCapturePid = -1;
    // Items sent with only this many of their data bytes.
    std::map<int, int> cutTo;
    // PSI memory blocks (by index) sent with only this many of their bytes.
    std::map<int, int> blockCutTo;
};

class FakeQamOne : public FakeFramedDevice<FakeQamOneState> {
public:
    using State = FakeQamOneState;

    explicit FakeQamOne(testsupport::FakeTcpDevice& device) : sections_(ProgramReadSections()) {
        for (QByteArray& b : state_.blocks)
            b = nullPackets(7);
        const auto answerOf = [this](const QByteArray& frame) { return answer(frame); };
        answerFrames(device, "01 02", 0, answerOf);
        answerFrames(device, "01 01", 0, answerOf);
        // Sent with length fields that do not count all their bytes.
        answerFrames(device, "01 01 00 0C 80 20", 18, answerOf);
        answerFrames(device, "01 01 02 02 80 24", 520, answerOf);
        answerFrames(device, "01 01 00 2F 80 12", 57, answerOf);
    }

    // The sections the fake captures on this PID from now on.
    void replaceSections(int pid, std::vector<QByteArray> sections) {
        std::lock_guard<std::mutex> lock(m_);
        sections_[pid] = std::move(sections);
    }

    static QByteArray nullPackets(int n) {
        QByteArray p(188, char(0xFF));
        p[0] = 0x47, p[1] = 0x1F, p[2] = char(0xFF), p[3] = 0x10;
        return p.repeated(n);
    }
    static QByteArray item(int id, const QByteArray& data) {
        QByteArray out;
        out += char(id >> 8), out += char(id), out += char(data.size() >> 8), out += char(data.size());
        return out + data;
    }
    static QByteArray dataFrame(const QByteArray& items) {
        QByteArray out = QByteArray::fromHex("0103");
        out += char(items.size() >> 8), out += char(items.size());
        return out + items;
    }

private:
    QByteArray answer(const QByteArray& frame) {
        static const QByteArray done = QByteArray::fromHex("01080000");
        const int id = (uint8_t(frame[4]) << 8) | uint8_t(frame[5]);
        if (frame[1] == 0x02)
            return get(id, frame) + done;
        set(id, frame);
        if (id == 0x8020) {
            QByteArray status(1, char(capture(frame) ? 1 : 0));
            if (const auto cut = state_.cutTo.find(0x09D2); cut != state_.cutTo.end())
                status = status.left(cut->second);
            return dataFrame(item(0x09D2, status)) + done;
        }
        return done;
    }

    QByteArray get(int id, const QByteArray& frame) {
        const QByteArray whole = wholeItem(id, frame);
        if (id == 0x8010 && state_.blockCutTo.count(uint8_t(frame[8]) % 7) && whole.size() >= 8)
            return dataFrame(item(id, whole.mid(8, state_.blockCutTo.at(uint8_t(frame[8]) % 7))));
        const auto cut = state_.cutTo.find(id);
        if (cut == state_.cutTo.end() || whole.size() < 8)
            return whole;
        return dataFrame(item(id, whole.mid(8, cut->second)));
    }

    QByteArray wholeItem(int id, const QByteArray& frame) {
        State& s = state_;
        switch (id) {
        case 0x03FF: return dataFrame(item(id, s.secondKind ? s.secondBlock : QByteArray()));
        case 0xFFF5: {
            QByteArray identity(65, char(0));
            identity[1] = char(s.category), identity[2] = char(s.model);
            return dataFrame(item(id, identity));
        }
        case 0xFFF0: return dataFrame(item(id, s.version));
        case 0x8000: return dataFrame(item(id, be(s.frequencyKhz, 4)));
        case 0x8001: return dataFrame(item(id, be(s.constellation, 1)));
        case 0x8002: return dataFrame(item(id, be(s.symbolRate, 4)));
        case 0x8006: return dataFrame(item(id, be(s.attenuation, 1)));
        case 0x8007: return dataFrame(item(id, be(s.nitSwitch, 1)));
        case 0x8010: return dataFrame(item(id, s.blocks.at(uint8_t(frame[8]) % 7)));
        case 0x8022: return dataFrame(item(id, s.captured[uint8_t(frame[8])]));
        case 0x8023: return dataFrame(item(id, be(s.inputRate, 4)));
        case 0x8024: return dataFrame(item(id, s.pidTable));
        case 0x8025: return dataFrame(item(id, be(s.outputRate, 4)));
        case 0x8031: return dataFrame(item(id, s.alarms));
        default: return QByteArray();
        }
    }

    void set(int id, const QByteArray& frame) {
        State& s = state_;
        const QByteArray data = frame.mid(8);
        switch (id) {
        case 0x8007: s.nitSwitch = uint8_t(data.at(0)); break;
        case 0x8024: s.pidTable = data.left(512); break;
        case 0x8010: s.blocks.at(uint8_t(data.at(0)) % 7) = data.mid(1, 1316); break;
        case 0x8012: s.slotTable = data; break;
        case 0x8013: s.bitmap = data; break;
        default: break;
        }
    }

    // The request's table into `captured` under its sequence number; false
    // when the table is not captured.
    bool capture(const QByteArray& frame) {
        State& s = state_;
        const QByteArray request = frame.mid(8, 10);
        const int sequence = uint8_t(request[0]);
        const int pid = (uint8_t(request[2]) << 8) | uint8_t(request[3]);
        s.lastCapturePid = pid;
        const auto it = sections_.find(pid);
        if (s.failPids.count(pid) || it == sections_.end())
            return false;
        QByteArray data = it->second.front();
        if (pid == 0x1000 && s.twoPmtsInOne)
            data += s.secondPmt ? s.secondPmt(sections_.at(0x1001).front()) : sections_.at(0x1001).front();
        s.captured[sequence] = data;
        return true;
    }

    std::map<int, std::vector<QByteArray>> sections_;
};

// The window of a single QAM modulator served by FakeQamOne, opened by the
// user and its first read done.
class QamOneTest : public DeviceWindowTest {
protected:
    FakeQamOne fake{device};
    TFormQAM_One* w = nullptr;

    void open(int lag = 2) {
        w = load<TFormQAM_One>(5, 1, lag);
        ASSERT_NE(w, nullptr);
        device.clearReceived();
        showByTreeClick();
        ASSERT_TRUE(w->ContentBuilt());
        ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0; }));
    }
};

} // namespace devmgrtest
