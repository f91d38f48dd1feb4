#pragma once
// The key rule most fields of the device windows share: the keys the filter
// lets through pass (and backspace), every other key is dropped, and Enter
// runs the field's exit handler. The windows' key handlers of the Parts'
// names call it.
#include "devmgr/psi/DescriptorPages.h"
#include "platform/Controls.h"

#include <functional>

inline void EnterRunsExit(plat::TEdit* edit, QChar& key, psi::TKeyFilter keys) {
    if (psi::IsEnterKey(key, keys)) {
        key = QChar();
        if (edit->OnExit)
            edit->OnExit();
    }
}

// The key rule of the NIT pages' fields that refuse letters only: letters
// from `first` on (A or G) in either case are dropped, Enter is dropped and
// runs `enter` when one is given; every other key passes to the field's check.
inline void RefuseLetters(QChar& key, char16_t first, const std::function<void()>& enter) {
    const char16_t c = key.unicode();
    if (c == u'\r') {
        key = QChar();
        if (enter)
            enter();
    } else if ((c >= first && c <= u'Z') || (c >= first + (u'a' - u'A') && c <= u'z')) {
        key = QChar();
    }
}
