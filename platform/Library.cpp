/*
 * Binds a shared library at run time through dlopen and owns the handle until unload, destruction
 * or a move. Both the name constructor and fromPath go through open, which records either the
 * handle and file or an error text. Failures leave a null handle rather than throwing, so symbol
 * then returns nullptr.
 */
#include "platform/Library.h"

#include "platform/AppFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <utility>

namespace plat {
namespace {

QString dlError() {
    // dlerror clears its message as it returns it, so one call must serve both the test and the
    // text.
    const char* text = ::dlerror();
    return text ? QString::fromLocal8Bit(text) : QString();
}

} // namespace

Library::Library(const QString& name) {
    // A name is a name, not a path: no folder can be slipped in through it.
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) {
        m_error = QStringLiteral("Invalid library name \"%1\"").arg(name);
        return;
    }
    const QString file = QStringLiteral("lib%1.so").arg(name);
    QStringList candidates;
    for (const QString& folder : {appFolder(), exeFolder()}) {
        const QString path = QDir(folder).absoluteFilePath(file);
        // Missing files are skipped so that their "not found" does not become the error kept by
        // open; equal folders give one candidate.
        if (QFileInfo::exists(path) && !candidates.contains(path))
            candidates.append(path);
    }
    // Without a slash, dlopen searches for the file instead of taking it as a path.
    candidates.append(file); // the system's search path
    for (const QString& candidate : std::as_const(candidates)) {
        if (open(candidate))
            return;
    }
}

Library Library::fromPath(const QString& absolutePath) {
    Library library;
    if (absolutePath.isEmpty() || !QDir::isAbsolutePath(absolutePath))
        library.m_error = QStringLiteral("Not an absolute library path \"%1\"").arg(absolutePath);
    else
        library.open(QDir::cleanPath(absolutePath));
    return library;
}

bool Library::open(const QString& file) {
    // RTLD_NOW makes unresolved functions fail here, not at their first call; RTLD_LOCAL keeps the
    // library's symbols from resolving those of libraries loaded later.
    m_handle = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle) {
        m_fileName = file;
        m_error.clear();
        return true;
    }
    // Keep the first failure: a file that is there but will not load
    // says more than "not found" on the search path.
    const QString error = dlError();
    if (m_error.isEmpty())
        m_error = error;
    return false;
}

Library::~Library() {
    unload();
}

Library::Library(Library&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)),
      m_fileName(std::move(other.m_fileName)),
      m_error(std::move(other.m_error)) {}

Library& Library::operator=(Library&& other) noexcept {
    if (this != &other) {
        // The old handle must be closed before it is overwritten.
        unload();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_fileName = std::move(other.m_fileName);
        m_error = std::move(other.m_error);
    }
    return *this;
}

void* Library::symbol(const char* name) {
    if (!m_handle)
        return nullptr;
    ::dlerror();
    void* address = ::dlsym(m_handle, name);
    if (!address)
        m_error = dlError();
    return address;
}

// Addresses obtained from symbol must not be used after this. Repeated calls do nothing, as the
// handle is nulled.
void Library::unload() {
    if (!m_handle)
        return;
    ::dlclose(m_handle);
    m_handle = nullptr;
    m_fileName.clear();
}

} // namespace plat
