#pragma once
// Every device window the program can make (the window table's rows), each
// made as the program makes it with its content built, handed on by name
// ("category/model class").
#include "../core/DatFixture.h"

#include "devmgr/core/Base_Form.h"
#include "devmgr/core/Main.h"
#include "devmgr/core/TEquClass.h"
#include "platform/EventLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace devmgrtest {

// Each window with the main window it was made under, and its category
// and model.
inline void ForEveryWindowKindOf(
    const std::function<void(TFormMain& form, TBaseForm& window, int category, int model)>& visit) {
    DatFolder dat;
    dat.write(2);
    TFormMain form;
    plat::processMessages();
    for (const auto& [category, model] : DeviceWindowKinds()) {
        std::unique_ptr<TBaseForm> window(CreateDeviceWindow(category, model, nullptr));
        ASSERT_NE(window, nullptr) << category << "/" << model;
        window->BuildContent();
        visit(form, *window, category, model);
    }
}

inline void ForEveryWindowKind(const std::function<void(TBaseForm& window, const std::string& kind)>& visit) {
    ForEveryWindowKindOf([&](TFormMain&, TBaseForm& window, int category, int model) {
        visit(window, std::to_string(category) + "/" + std::to_string(model) + " " + window.metaObject()->className());
    });
}

} // namespace devmgrtest
