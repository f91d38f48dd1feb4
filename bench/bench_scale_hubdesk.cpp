// One run of the scale bench inside Hubdesk: the main window over the
// working folder of $HUBDESK_APP_DIR, whose equipment tree and settings the
// bench wrote. The start-up pass runs on the first show. Prints one RESULT
// line.
//
// Usage: bench_scale_hubdesk <devices> <idle seconds>
#include "ScaleProbe.h"

#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/ServedWindow.h"
#include "platform/Application.h"
#include "platform/EventLoop.h"
#include "platform/TreeView.h"

#include <QApplication>
#include <QElapsedTimer>

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    plat::preferFairEventLoop();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VurErud Ozaravodad Erevuv"));
    const int seconds = argc > 2 ? atoi(argv[2]) : 30;

    scalebench::Pulse pulse;
    {
        const ServedWindow owned = NewServedWindow();
        QMainWindow& window = *owned.get();
        // The pass gives every device node its image, in tree order.
        auto visited = [&] {
            for (plat::TTreeNode* node : owned->tree.TreeView1->Items)
                if (node->Level() == 2 && node->StateIndex() == -1)
                    return false;
            return true;
        };
        // Usable: the window is up and its event loop serves a timer. The
        // pass starts on the first turn after the show and serves the loop
        // meanwhile, so both ends are seen by the pulse, not after a pump
        // that runs the whole pass inside it.
        qint64 usableMs = -1;
        qint64 passEndMs = -1;
        window.show();
        const qint64 shownMs = sinceStart.elapsed();
        pulse.start([&] {
            if (usableMs < 0)
                usableMs = sinceStart.elapsed();
            if (passEndMs < 0 && visited())
                passEndMs = sinceStart.elapsed();
        });
        plat::pumpUntil([&] { return passEndMs >= 0; }, 3600 * 1000);
        const qint64 passMs = passEndMs - shownMs;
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
