// The standalone scrambler console and the access-criteria grid of the
// scrambling multiplexer page. They come with their pages; until then the
// device selection shows the empty tabs.
#include "hubdesk/Hubdesk.h"
#include "hubdesk/Unit14.h"

void TFrmMain::ShowScramblerConsole() {}
void ShowAcTable() {}
void ClearMuxTreeNodes() {}
