#pragma once
#include <QString>

namespace plat {

// The folder "beside the program" where every settings file lives.
// Order: an explicit override (tests), then $HUBDESK_APP_DIR, then the
// folder of the running executable.
QString appFolder();

// The folder of the running executable, whatever the override says.
QString exeFolder();

// Path of a file in the application folder.
QString appFile(const QString& name);

// Tests point the application folder at a temporary folder; an empty
// path removes the override.
void setAppFolderOverride(const QString& path);

} // namespace plat
