// One run of the scale bench inside Hubdesk_User: the program's main window
// over the working folder of $HUBDESK_APP_DIR, whose device list the bench
// wrote. Prints one RESULT line.
//
// Usage: bench_scale_user <devices> <idle seconds>
#include "ScaleProbe.h"

#include "devmgr/core/Glob.h"
#include "devmgr/core/Main.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/EventLoop.h"
#include "platform/OpenFilesLimit.h"

#include <QElapsedTimer>

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    // As the program does; the bench may have set both limits alike.
    plat::raiseOpenFilesLimit();
    plat::TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Hubdesk_User"));
    // A device the program could not load is told in one box: counted here.
    plat::ScriptedDialogService dialogs;
    plat::installDialogService(&dialogs);
    const int devices = argc > 1 ? atoi(argv[1]) : 10;
    const int seconds = argc > 2 ? atoi(argv[2]) : 30;

    scalebench::Pulse pulse;
    qint64 usableMs = -1;
    qint64 shownMs = -1;
    const double baseMb = scalebench::residentMb();
    {
        TFormMain form;
        // Shown: the main window's first paint.
        scalebench::FirstPaint painted(&form, [&] { shownMs = sinceStart.elapsed(); });
        // Stalls count from the show on: the load and the connects happen in them.
        pulse.start();
        form.show();
        // Usable: the saved devices are in and the event loop turns.
        plat::pumpUntil([&] { return Glob && Glob->Devices.size() + Glob->UnloadedEntries.size() >= devices; }, 600000);
        plat::processMessages();
        usableMs = sinceStart.elapsed();
        // The channels connect or are refused meanwhile.
        plat::pumpFor(3000);
        pulse.stop();
        const double loadedMb = scalebench::residentMb();
        const scalebench::ProcessFigures loaded = scalebench::processFigures();
        const scalebench::IdleFigures idle = scalebench::measureIdle(seconds);
        const scalebench::ProcessFigures f = scalebench::processFigures();
        std::printf("RESULT usable_ms=%lld pass_ms=-1 cpu=%.2f wakeups=%.0f threads=%d peak_mb=%.1f stall_ms=%lld "
                    "loaded=%d short=%d boxes=%d shown_ms=%lld loaded_peak_mb=%.1f kb_per_device=%.0f\n",
                    static_cast<long long>(usableMs), idle.cpuPercent, idle.wakeupsPerSecond, f.threads, f.peakMb,
                    static_cast<long long>(pulse.longestStallMs()), int(Glob->Devices.size()),
                    Glob->ResourceShortages, int(dialogs.shown().size()), static_cast<long long>(shownMs),
                    loaded.peakMb, devices > 0 ? (loadedMb - baseMb) * 1024.0 / devices : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
