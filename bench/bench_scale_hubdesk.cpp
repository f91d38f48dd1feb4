// One run of the scale bench inside Hubdesk: the main window over the
// working folder of $HUBDESK_APP_DIR, whose equipment tree and settings the
// bench wrote. The start-up pass runs on the first show. Prints one RESULT
// line.
//
// Usage: bench_scale_hubdesk <devices> <idle seconds>
#include "ScaleProbe.h"

#include "hubdesk/Hubdesk.h"
#include "platform/EventLoop.h"
#include "platform/TreeView.h"

#include <QApplication>
#include <QElapsedTimer>

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VurErud Ozaravodad Erevuv"));
    const int seconds = argc > 2 ? atoi(argv[2]) : 30;

    scalebench::Pulse pulse;
    pulse.start();
    {
        TFrmMain window;
        window.show();
        plat::processMessages();
        const qint64 usableMs = sinceStart.elapsed();
        QElapsedTimer pass;
        pass.start();
        // The pass gives every device node its image, in tree order.
        auto visited = [&] {
            for (plat::TTreeNode* node : window.TreeView1->Items)
                if (node->Level() == 2 && node->StateIndex() == -1)
                    return false;
            return true;
        };
        plat::pumpUntil(visited, 3600 * 1000);
        const qint64 passMs = pass.elapsed();
        plat::pumpFor(3000);
        pulse.stop();
        const scalebench::IdleFigures idle = scalebench::measureIdle(seconds);
        const scalebench::ProcessFigures f = scalebench::processFigures();
        std::printf("RESULT usable_ms=%lld pass_ms=%lld cpu=%.2f wakeups=%.0f threads=%d peak_mb=%.1f stall_ms=%lld\n",
                    static_cast<long long>(usableMs), static_cast<long long>(passMs), idle.cpuPercent,
                    idle.wakeupsPerSecond, f.threads, f.peakMb, static_cast<long long>(pulse.longestStallMs()));
        std::fflush(stdout);
    }
    return 0;
}
