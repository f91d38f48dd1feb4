#pragma once
// The all-in-one multiplexer's section capture on a FakeAllInOneMux: a
// filter (0x1210) takes the committed program-read stream's first section
// of its PID, table and program into its slot and is answered with its
// verdict (0x1220); a read of a slot (0x1230) answers the slot, or a byte
// of no known table.
#include "DeviceWindowFixture.h"
#include "FakeQamOne.h"

#include "tests/support/FakeAllInOneMux.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace devmgrtest {

using testsupport::FakeAllInOneMux;

// What an all-in-one multiplexer of this model answers its first read
// with: its identity, the input types and output switches (hex) and every
// table present on every input.
// The CA sets (switched off) and an empty access-criteria list, at the
// sizes the scrambling multiplexer (3) and the IP-to-QAM unit (2) send them.
inline void SetAllInOneCaRegisters(FakeAllInOneMux& mux, int model) {
    QByteArray ca(model == 3 ? 1122 : 1120, char(0));
    for (int k = 0; k < 4; ++k)
        ca[280 * k] = char(k);
    mux.SetRegister(0x1030, ca);
    mux.SetRegister(0x1032, QByteArray(model == 3 ? 1036 : 516, char(0)));
}

inline void SetAllInOneInputs(FakeAllInOneMux& mux, int model, const char* inputTypes, const char* outputSwitches) {
    if (model == 2 || model == 3)
        SetAllInOneCaRegisters(mux, model);
    QByteArray identity(65, char(0));
    identity[1] = 7, identity[2] = char(model);
    mux.SetRegister(0xFFF5, identity);
    mux.SetRegister(0x1350, QByteArray::fromHex(inputTypes));
    mux.SetRegister(0x1360, QByteArray::fromHex(outputSwitches));
    mux.SetRegister(0x1380, QByteArray(8, char(7)));
}

// The registers of the window's rows that the test gave none of answer the
// window's own bytes before any item came (keyed gets with the asked key
// first), so the reads that ask them come whole.
inline void AnswerWindowDefaults(FakeAllInOneMux& mux, testsupport::FakeTcpDevice& device, const TBaseForm& w,
                                 int model) {
    device.setRegisterDefaults(RegisterDefaults(w, 7, model));
    mux.AnswerKeyedGetsWithDefaults();
}

// The device's capture: a filter takes the stream's first section of its
// PID, table and program into its slot; a read of a slot answers it.
class CaptureFake {
public:
    explicit CaptureFake(FakeAllInOneMux& mux) : sections_(ProgramReadSections()) {
        mux.Respond(0x1210, [this](const QByteArray& frame) {
            std::lock_guard<std::mutex> lock(m_);
            const QByteArray f = frame.mid(8, 10);
            const int slot = uint8_t(f[0]);
            const int pid = (uint8_t(f[2]) << 8) | uint8_t(f[3]);
            const int tableId = uint8_t(f[4]);
            const int extension = (uint8_t(f[7]) << 8) | uint8_t(f[8]);
            QByteArray found;
            if (!missing_.count(pid))
                for (const QByteArray& s : sections_[pid])
                    if (uint8_t(s[0]) == tableId &&
                        (tableId != 0x02 || ((uint8_t(s[3]) << 8) | uint8_t(s[4])) == extension)) {
                        found = s;
                        break;
                    }
            if (!found.isEmpty()) {
                slots_[slot] = found;
                if (tableId == 0x02 && joinPmts_ && extension == 1)
                    slots_[slot] += behind_ ? behind_(sections_[0x1001].front()) : sections_[0x1001].front();
            }
            return FakeAllInOneMux::Item(0x1220, QByteArray(1, char(found.isEmpty() ? 0 : 1)));
        });
        mux.Respond(0x1230, [this](const QByteArray& frame) {
            std::lock_guard<std::mutex> lock(m_);
            const auto it = slots_.find(uint8_t(frame.at(8)));
            if (emptyReads_)
                return FakeAllInOneMux::Item(0x1230, {});
            return FakeAllInOneMux::Item(0x1230, it != slots_.end() ? it->second
                                                 : spare_.isEmpty() ? QByteArray(1, char(0xFF))
                                                                    : spare_);
        });
    }
    void Miss(int pid) {
        std::lock_guard<std::mutex> lock(m_);
        missing_.insert(pid);
    }
    // Every slot read answered with an item of no bytes, whatever it holds.
    void AnswerEmpty() {
        std::lock_guard<std::mutex> lock(m_);
        emptyReads_ = true;
    }
    // Program 1's filter captures program 2's PMT behind its own, as
    // `behind` makes it stand there (whole when none).
    void JoinPmts(std::function<QByteArray(const QByteArray&)> behind = {}) {
        std::lock_guard<std::mutex> lock(m_);
        joinPmts_ = true;
        behind_ = std::move(behind);
    }
    std::map<int, QByteArray> Slots() {
        std::lock_guard<std::mutex> lock(m_);
        return slots_;
    }
    void ClearSlots() {
        std::lock_guard<std::mutex> lock(m_);
        slots_.clear();
        spare_.clear();
    }
    void SetSlot(int slot, const QByteArray& data) {
        std::lock_guard<std::mutex> lock(m_);
        slots_[slot] = data;
    }
    // What every slot no filter filled holds (one byte of no table by default).
    void SetSpare(const QByteArray& data) {
        std::lock_guard<std::mutex> lock(m_);
        spare_ = data;
    }
    // A section the stream carries on this PID before its own.
    void AddSection(int pid, const QByteArray& section) {
        std::lock_guard<std::mutex> lock(m_);
        sections_[pid].insert(sections_[pid].begin(), section);
    }
    // The stream's first section of this table on this PID (and program).
    QByteArray Section(int pid, int tableId, int extension = -1) {
        std::lock_guard<std::mutex> lock(m_);
        for (const QByteArray& s : sections_[pid])
            if (uint8_t(s[0]) == tableId && (extension < 0 || ((uint8_t(s[3]) << 8) | uint8_t(s[4])) == extension))
                return s;
        return {};
    }

private:
    std::mutex m_;
    std::map<int, std::vector<QByteArray>> sections_;
    std::map<int, QByteArray> slots_;
    QByteArray spare_;
    std::set<int> missing_;
    bool joinPmts_ = false;
    std::function<QByteArray(const QByteArray&)> behind_;
    bool emptyReads_ = false;
};

// What a scrambling multiplexer (3) holds of its outputs unless the test
// gave it: empty remap blocks of pairs 1, 2 and inputs 1, 2, empty pair and
// program tables, no time table, no CA association; and QAM groups at 300
// and 400.125 MHz.
inline void HoldScramblingMuxTables(FakeAllInOneMux& mux) {
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j) {
            const QByteArray kj = QByteArray(1, char(k)) + char(j);
            if (mux.Register(0x12A0, kj).isEmpty())
                mux.SetRegister(0x12A0, kj, kj + QByteArray(1024, char(0xFF)));
        }
    // 256 free pair words, then both outputs' slot tables.
    QByteArray freeWords;
    for (int i = 0; i < 256; ++i)
        freeWords += QByteArray::fromHex("1FFF");
    for (int p = 0; p < 4; ++p)
        if (mux.Register(0x1036, QByteArray(1, char(p))).isEmpty())
            mux.SetRegister(0x1036, QByteArray(1, char(p)), QByteArray(1, char(p)) + freeWords + QByteArray(210, char(0xFF)));
    for (int o = 0; o < 8; ++o) {
        const QByteArray output(1, char(o));
        if (mux.Register(0x1037, output).isEmpty())
            mux.SetRegister(0x1037, output, output + QByteArray(502, char(0)));
        if (mux.Register(0x1039, output).isEmpty())
            mux.SetRegister(0x1039, output, output + QByteArray(2, char(0)) + QByteArray(376, char(0xFF)));
    }
    if (mux.Register(0x1033, QByteArray::fromHex("0000")).isEmpty())
        mux.SetRegister(0x1033, QByteArray::fromHex("0000"), QByteArray::fromHex("0100") + QByteArray(1400, char(0xFF)));
    QString qam = "03" "1ADB" "00" "000493E0" "00" "00" "05" "1B58" "02" "00061AFD" "04" "00";
    for (int k = 0; k < 8; ++k)
        qam += "01" "02" "01" "00000100" "00";
    mux.SetRegister(0x1050, QByteArray::fromHex(qam.toLatin1()));
}

} // namespace devmgrtest
