#include "hubdesk/mainwin/Embedding.h"

// Hubdesk_dll's ShowF, Move and CloseF are called here once the library is
// part of the build; until then "Other equipment" shows its empty page.
namespace embedding {

void Show(QWidget*, int) {}
void Move(QWidget*) {}
void Close() {}

} // namespace embedding
