#pragma once
// A program that keeps a link to every device needs a descriptor per
// connected device: the common soft limit of 1024 open files is far below
// what the system allows a process.

namespace plat {

// Raises this process's soft limit of open files to its hard limit. Returns
// the soft limit in force afterwards (-1 when it cannot be read).
long raiseOpenFilesLimit();

} // namespace plat
