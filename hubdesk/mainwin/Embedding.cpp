/*
 * Forwards each call to Hubdesk_dll; the `::` keeps Move from calling itself.
 */
#include "hubdesk/mainwin/Embedding.h"

#include "devmgr/lib/HubdeskDll.h"

namespace embedding {

void Show(QWidget* page, int language) {
    ShowF(page, language);
}

void Move(QWidget* page) {
    ::Move(page);
}

void Close() {
    CloseF();
}

} // namespace embedding
