#pragma once
#include <QString>

namespace plat {

// The per-user registry: keys named by backslash paths ("\Software\zuziv")
// holding named string values. Kept in a file of our own in the user's
// configuration folder ($XDG_CONFIG_HOME/hubdesk/registry.ini), one section
// per key; key paths and value names compare without regard to case, and
// leading, trailing and doubled backslashes of a key path do not count.
class Registry {
public:
    // The value, or `def` when the key or the value is missing.
    static QString readString(const QString& keyPath, const QString& valueName, const QString& def = QString());
    // Creates the key and the value when missing.
    // Throws EIniFileException when the store cannot be written.
    static void writeString(const QString& keyPath, const QString& valueName, const QString& value);
    static bool valueExists(const QString& keyPath, const QString& valueName);
    static bool keyExists(const QString& keyPath);
    // Removes the key with all its values and subkeys; a missing key is no
    // error. Throws EIniFileException when the store cannot be written.
    static void deleteKey(const QString& keyPath);

    // The file that holds the store.
    static QString fileName();
    // Tests point the store at a file of their own; an empty path removes
    // the override.
    static void setFileOverride(const QString& fileName);
};

} // namespace plat
