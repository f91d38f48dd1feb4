/*
 * Lets a process go on only if it gets the single-instance lock, and launches a new copy of the
 * program when RestartFlag is set.
 */
#include "devmgr/core/Startup.h"

#include "devmgr/core/Glob.h"
#include "platform/AppFolder.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/SingleInstance.h"
#include "platform/Translator.h"

#include <QCoreApplication>
#include <QProcess>

bool startSingleInstance(plat::SingleInstance& lock) {
    if (lock.tryAcquire())
        return true;
    // A missing setting reads as 1, which selects the Chinese message.
    const int lag = plat::IniFile(plat::appFile(QStringLiteral("Hubdesk.Dat")))
                        .readInteger(QStringLiteral("Setting"), QStringLiteral("Lag"), 1);
    // Nothing has set the language yet: the box's own buttons follow it too.
    plat::setStandardTextsChinese(lag == 1);
    if (lag == 1)
        plat::messageBox(QString::fromUtf8("程序已经运行!"), QString::fromUtf8("提示"));
    else
        plat::messageBox(QStringLiteral("The program is running!"), QStringLiteral("Prompt"));
    return false;
}

bool restartIfAsked() {
    if (!RestartFlag)
        return false;
    // Detached, so the new process outlives this one; the result is false if it could not be
    // started.
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
}
