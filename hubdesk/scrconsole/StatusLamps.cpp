// The colour of a CA system's link lamps from the status its scrambling
// multiplexer reports.
#include "hubdesk/scrconsole/ScramblerConsole.h"

int ScramblerConsole::StatusLampColour(int status, int lamp) {
    const int s = status & 7;
    if (s <= 3)
        return 0;
    if (s == 4)
        return 1;
    // Bit 1 tells the ECMG link, bit 0 the EMMG link.
    const int bit = lamp == 1 ? 2 : 1;
    return (s & bit) ? 2 : 1;
}
