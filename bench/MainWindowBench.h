#pragma once
// The benchmarks of the network management program: a main window offscreen
// over a settings folder of its own, with one device of the equipment tree
// selected, runs the registered benchmarks.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/ServedWindow.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/MyIniFiles.h"
#include "platform/TreeView.h"
#include "platform/AppFolder.h"
#include "platform/Codepage.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

namespace benchsupport {

// kindLine: the equipment tree's kind node (as "QAM Modulator(4in1)"); the
// device under it is "Dev". setup writes the device's values before the
// benchmarks run.
inline int RunWithMainWindow(int argc, char** argv, const char* kindLine,
                             const std::function<void(PageServices&, const QString& folder)>& setup) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    plat::setAppFolderOverride(dir.path());
    {
        QFile tree(dir.path() + "/syspar.dll");
        tree.open(QIODevice::WriteOnly);
        tree.write(plat::toCp936(QStringLiteral("F1\r\n\t%1\r\n\t\tDev\r\n").arg(QString::fromUtf8(kindLine))));
    }
    {
        const ServedWindow window = NewServedWindow();
        PageServices& frm = *window;
        for (plat::TTreeNode* n : frm.tree.TreeView1->Items)
            if (n->Text() == "Dev")
                frm.tree.TreeView1->SetSelected(n);
        setup(frm, dir.path());
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    plat::setAppFolderOverride(QString());
    return 0;
}

} // namespace benchsupport
