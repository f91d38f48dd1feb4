#pragma once
#include <QString>

namespace testsupport {

// A file committed with the sources (fixtures, the shipped starter file),
// by its path from the source root. The root is compiled into this one
// object only, so test objects stay the same across checkouts and a
// compiler cache can share them.
QString SourceFile(const QString& relative);

} // namespace testsupport
