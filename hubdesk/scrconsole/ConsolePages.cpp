// The standalone scrambler console and the access-criteria grid of the
// scrambling multiplexer page. They come with their pages; until then the
// device selection shows the empty tabs.
#include "hubdesk/scrconsole/ScramblerConsole.h"

void ScramblerConsole::ShowScramblerConsole() {}
void ScramblerConsole::ShowAcTable() {}
