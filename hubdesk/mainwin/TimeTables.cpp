// The time-table target list the sender thread walks, and its start.
#include "hubdesk/Hubdesk.h"

QString TFrmMain::TdtTargetList() const {
    std::lock_guard<std::mutex> lock(m_tdtMutex);
    return m_tdtTargetList;
}

void TFrmMain::SetTdtTargetList(const QString& list) {
    std::lock_guard<std::mutex> lock(m_tdtMutex);
    m_tdtTargetList = list;
}

// The time-table sender thread starts here once it exists.
bool TFrmMain::StartSendTdt() {
    return false;
}
