#pragma once
// The settings store of the network management program (Setting.vqs, one
// section a device) and the value-list helpers every page uses on values
// packed as separator-ended lists. The main window owns it (it is a base of
// PageHost) and hands it to every page; a page that needs no more of the
// window than this includes this header, not Hubdesk.h.
#include "hubdesk/MyIniFiles.h"

#include <QString>

#include <cstdint>
#include <memory>

class PageHost;

class SettingsStore {
public:
    explicit SettingsStore(PageHost& window) : m_window(window) {}
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // A fresh handle on Setting.vqs, kept as SettingsObject.
    TMyIniFile& OpenSettings();
    static QString GetField(const QString& text, QChar separator, int n);
    static int FieldEndPos(const QString& text, QChar separator, int n);
    // Changes item `item` of entry `entry` of the key named by `code` in the
    // selected device's section; true when it wrote. Codes 15, 27, 40, 41
    // and 800 replace the whole entry, 801 the whole value. The service-list
    // and private lists (61 to 74) grow to an item up to 80. Nothing is
    // written for an unknown code, an entry or item the value does not hold,
    // a value holding the separators it would go between, or a result longer
    // than the store reads back.
    bool SetDeviceField(int code, int entry, const QString& value, int item);
    // The key of a SetDeviceField code; empty for an unknown code.
    static QString DeviceFieldKey(int code);

    // Text helpers (TextHelpers.cpp).
    // CRC-32/MPEG-2 of the first n bytes; all ones for n <= 0.
    static uint32_t Crc32Mpeg2(const uint8_t* data, int n);
    // Value of a hex text (either case) on 32 bits: only its last eight
    // digits count; 0 for the empty text, -1 for any other character. All
    // ones ("FFFFFFFF") is the same value as that -1.
    static int32_t HexToInt(const QString& text);
    // a to the power b (b >= 1) by repeated multiplication, wrapping on 32
    // bits; 1 for b = 0, a for a negative b.
    static int32_t IntPower(int32_t a, int32_t b);
    // True when the text holds anything but "0".."9"; false for "".
    static bool IsNotDecimalText(const QString& text);
    static int FindNthSeparator(const QString& text, const QString& separator, int n);
    // The locale's decimal separator: the second character of 0.5 written
    // in the current locale.
    static void GetDecimalSeparator(QString& text);
    static QString DeleteListField(const QString& text, int n);

    std::unique_ptr<TMyIniFile> SettingsObject;
    QString SettingsPath;

private:
    PageHost& m_window;
};
