#pragma once
// A demultiplexer as decoders have one, for checking packets on their way
// out: per PID, a packet whose continuity counter repeats the last one is a
// duplicate and dropped; a counter that jumps is a discontinuity that loses
// the section in progress. Sections are gathered from payload_unit_start and
// pointer_field and cut by section_length; 0xFF ends a packet's sections.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace fixtures {

class SectionDemux {
public:
    struct Section {
        int pid;
        std::vector<uint8_t> bytes;
    };

    void Feed(const uint8_t* packets, std::size_t size) {
        for (std::size_t at = 0; at + 188 <= size; at += 188) feedPacket(packets + at);
    }

    const std::vector<Section>& sections() const { return sections_; }
    int duplicates() const { return duplicates_; }
    int discontinuities() const { return discontinuities_; }

private:
    struct PidState {
        int lastCounter = -1;
        bool collecting = false;
        std::vector<uint8_t> buffer;
    };

    void feedPacket(const uint8_t* p) {
        if (p[0] != 0x47) return;
        const int pid = ((p[1] & 0x1F) << 8) | p[2];
        const bool start = (p[1] & 0x40) != 0;
        const int control = (p[3] >> 4) & 0x03;
        const int counter = p[3] & 0x0F;
        if (!(control & 0x01)) return; // no payload: the counter does not move
        PidState& s = pids_[pid];
        if (s.lastCounter >= 0) {
            if (counter == s.lastCounter) {
                ++duplicates_;
                return;
            }
            if (counter != ((s.lastCounter + 1) & 0x0F)) {
                ++discontinuities_;
                s.buffer.clear();
                s.collecting = false;
            }
        }
        s.lastCounter = counter;
        std::size_t at = 4;
        if (control & 0x02) at += 1 + p[4];
        if (at >= 188) return;
        if (start) {
            const std::size_t pointer = p[at++];
            if (at + pointer > 188) return;
            if (s.collecting) {
                s.buffer.insert(s.buffer.end(), p + at, p + at + pointer);
                flush(pid, s);
            }
            s.buffer.assign(p + at + pointer, p + 188);
            s.collecting = true;
        } else if (s.collecting) {
            s.buffer.insert(s.buffer.end(), p + at, p + 188);
        }
        flush(pid, s);
    }

    void flush(int pid, PidState& s) {
        while (s.collecting && !s.buffer.empty()) {
            if (s.buffer[0] == 0xFF) {
                s.buffer.clear();
                s.collecting = false;
                return;
            }
            if (s.buffer.size() < 3) return;
            const std::size_t size = 3 + (((s.buffer[1] & 0x0F) << 8) | s.buffer[2]);
            if (s.buffer.size() < size) return;
            sections_.push_back({pid, std::vector<uint8_t>(s.buffer.begin(), s.buffer.begin() + size)});
            s.buffer.erase(s.buffer.begin(), s.buffer.begin() + size);
        }
    }

    std::map<int, PidState> pids_;
    std::vector<Section> sections_;
    int duplicates_ = 0;
    int discontinuities_ = 0;
};

} // namespace fixtures
