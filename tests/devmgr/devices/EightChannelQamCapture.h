#pragma once
// The eight-channel QAM modulator's capture as a register fake plays it: a
// write of an input's selector register captures the table it names from
// the committed program-read stream into that input's section buffer.
#include "FakeQamOne.h"
#include "FakeRegisterDevice.h"

namespace devmgrtest {

inline void CaptureSelectedTables(FakeRegisterDevice& fake) {
    const auto sections = ProgramReadSections();
    fake.onSet = [sections](int id, std::map<int, QByteArray>& regs) -> QByteArray {
        if ((id & 0xFF) != 0x07)
            return {};
        const QByteArray selector = regs[id];
        const int pid = (uint8_t(selector[1]) << 8) | uint8_t(selector[2]);
        const auto it = sections.find(pid);
        QByteArray section;
        for (const QByteArray& s : it == sections.end() ? std::vector<QByteArray>{} : it->second)
            if (section.isEmpty() && !s.isEmpty() && s[0] == selector[3])
                section = s;
        regs[(id & 0xFF00) | 0x06] = section.leftJustified(1029, char(0xFF));
        return {};
    };
}

} // namespace devmgrtest
