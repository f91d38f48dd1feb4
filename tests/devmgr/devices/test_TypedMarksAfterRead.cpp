// What the operator typed and did not write is gone after a read of the
// device: in every device window the program can make, every control of it
// typed as it stands (texts, lists, boxes, sliders), then every register
// row read anew with other bytes. Save All and each page's own save,
// untouched since, send the device's new bytes (or leave the item out and
// name it), nothing of what was typed before the read.
#include "RoundTripImage.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <iostream>

namespace {

using namespace devmgrtest;

// The controls the operator types into, as the window holds them.
std::vector<QWidget*> InputControls(TBaseForm& w) {
    std::vector<QWidget*> controls;
    for (QWidget* control : w.findChildren<QWidget*>()) {
        const auto* button = qobject_cast<QAbstractButton*>(control);
        if (qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control) ||
            qobject_cast<QAbstractSlider*>(control) || (button && button->isCheckable()))
            controls.push_back(control);
    }
    return controls;
}

TEST(TypedMarksAfterRead, AReadTakesOffWhatWasTypedBeforeIt) {
    testsupport::ScriptedDialogs boxes;
    boxes.allowUnusedAnswers();
    QRandomGenerator random(1442);
    int windows = 0;
    int typed = 0;
    int sent = 0;
    std::set<std::string> wrong;
    ForEveryWindowKindOf([&](TFormMain& form, TBaseForm& w, int category, int model) {
        if (w.RegisterImage.Rows().empty())
            return;
        w.FirstShowPending = false;
        const std::string kind = KindOf(w, category, model);
        ReadEveryRow(form, w, kind, DeviceImage(w, category, model, Fill::Random, random));
        for (QWidget* control : InputControls(w)) {
            Free(w);
            TypeAsItStands(control);
            ++typed;
        }
        Free(w);
        const std::map<int, QByteArray> device = DeviceImage(w, category, model, Fill::Random, random);
        ReadEveryRow(form, w, kind, device);
        ++windows;
        for (const TWrite& write : Writes(w))
            sent += CheckWrite(w, write, kind, "after every control typed and a read", device,
                               [](int, int) { return false; }, boxes, wrong);
    });
    EXPECT_GT(windows, 0);
    std::cout << typed << " controls of " << windows << " window kinds typed, then read anew: " << sent
              << " items sent; " << wrong.size() << " rows an upload builds\n";
}

} // namespace
