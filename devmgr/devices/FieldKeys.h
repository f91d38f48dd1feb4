#pragma once
#include <QChar>

#include <functional>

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
