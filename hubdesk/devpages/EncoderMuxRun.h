#pragma once
// A command of the low-rate encoder multiplexer's "Program control" tab
// (Read, Search, Send): it holds the device link for its whole run and
// keeps the tab's command buttons off meanwhile, each back as it was
// however the command ends. A command that finds the link held waits for
// the running exchange and runs again then (`again`).
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mux/MuxPrograms.h"

#include <array>
#include <functional>

namespace encmux {

class CommandRun {
public:
    CommandRun(const PageServices& frm, std::function<void()> again, const QString& key)
        : m_hold(frm.link.DeviceBusy, std::move(again), key) {
        if (!m_hold.held())
            return;
        const MuxPrograms& mux = frm.parts.mux();
        m_buttons = {mux.BitBtn72, mux.BitBtn73, mux.BitBtn75, mux.BitBtn76, mux.BitBtn77};
        for (std::size_t i = 0; i < m_buttons.size(); ++i) {
            m_enabled[i] = m_buttons[i]->isEnabled();
            m_buttons[i]->setEnabled(false);
        }
    }
    ~CommandRun() {
        for (std::size_t i = 0; i < m_buttons.size(); ++i)
            if (m_buttons[i])
                m_buttons[i]->setEnabled(m_enabled[i]);
    }
    CommandRun(const CommandRun&) = delete;
    CommandRun& operator=(const CommandRun&) = delete;
    bool held() const { return m_hold.held(); }

private:
    BusyHold m_hold;
    std::array<QWidget*, 5> m_buttons{};
    std::array<bool, 5> m_enabled{};
};

} // namespace encmux
