/*
 * Joins a path to HUBDESK_SOURCE_ROOT; an absolute path comes back unchanged.
 */
#include "tests/support/SourceFile.h"

#include <QDir>

namespace testsupport {

QString SourceFile(const QString& relative) {
    return QDir(QStringLiteral(HUBDESK_SOURCE_ROOT)).filePath(relative);
}

} // namespace testsupport
