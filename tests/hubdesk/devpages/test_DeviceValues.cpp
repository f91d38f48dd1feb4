// The record of the device's own values a page keeps: what a send takes for
// a field the operator left alone, changed by typing, picking or code, and
// what a read's fill and another device leave of it.
#include "hubdesk/devpages/DevicePage.h"
#include "platform/Controls.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Controls {
    plat::TEdit edit;
    plat::TComboBox box;
    plat::TCheckBox check;
    DeviceValues values;
    enum { kEdit, kBox, kCheck, kPair };

    Controls() {
        box.Items.AddStrings({"a", "b", "c"});
        values.Watch(kEdit, {&edit});
        values.Watch(kBox, {&box});
        values.Watch(kCheck, {&check});
        // One value shown by two controls.
        values.Watch(kPair, {&edit, &box});
    }
    // A read of the device: every field taken, the controls filled.
    void read(qint64 device) {
        const DeviceValues::Filling fill(values);
        for (int key : {kEdit, kBox, kCheck, kPair})
            values.Take(key, device);
        edit.SetText(QString::number(device));
        box.SetItemIndex(-1);
        check.SetChecked(true);
    }
    qint64 sent(int key) const { return values.Sent(key, [] { return qint64(-7); }); }
};

} // namespace

TEST(DeviceValues, AFieldGoesOutAsTheDeviceSentItUntilItsControlChanges) {
    struct Row {
        const char* name;
        std::function<void(Controls&)> change; // nothing: untouched
        std::vector<int> changed;
    };
    const std::vector<Row> rows = {
        {"untouched", {}, {}},
        {"edit typed", [](Controls& c) { QTest::keyClicks(&c.edit, "5"); }, {Controls::kEdit, Controls::kPair}},
        {"edit stepped by code", [](Controls& c) { c.edit.SetText("9"); }, {Controls::kEdit, Controls::kPair}},
        {"item picked", [](Controls& c) { c.box.SetItemIndex(1); }, {Controls::kBox, Controls::kPair}},
        {"box unticked", [](Controls& c) { c.check.SetChecked(false); }, {Controls::kCheck}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Controls c;
        c.read(0xFFFFFFFF);
        if (row.change)
            row.change(c);
        for (int key : {Controls::kEdit, Controls::kBox, Controls::kCheck, Controls::kPair}) {
            const bool changed = std::find(row.changed.begin(), row.changed.end(), key) != row.changed.end();
            EXPECT_EQ(c.sent(key), changed ? -7 : qint64(0xFFFFFFFF)) << key;
            EXPECT_EQ(c.values.Typed(key), changed) << key;
        }
    }
}

TEST(DeviceValues, AReadTakesTheDeviceAfreshAndAnotherDeviceForgetsIt) {
    Controls c;
    // Never read: the control's value, with the checks of a typed one.
    EXPECT_EQ(c.sent(Controls::kEdit), -7);
    EXPECT_TRUE(c.values.Typed(Controls::kEdit));
    c.read(0);
    EXPECT_EQ(c.sent(Controls::kEdit), 0);
    c.edit.SetText("3");
    EXPECT_EQ(c.sent(Controls::kEdit), -7);
    // The next whole read takes the device's value again, untouched.
    c.read(200001);
    EXPECT_EQ(c.sent(Controls::kEdit), 200001);
    c.values.Forget();
    EXPECT_EQ(c.sent(Controls::kEdit), -7);
    EXPECT_EQ(c.sent(Controls::kBox), -7);
}
