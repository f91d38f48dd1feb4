#pragma once
#include <QString>

namespace plat {

// A shared library bound at run time by its plain name: "Sectora" is found
// as libSectora.so in the application folder, then beside the executable,
// then on the system's library search path. A library that cannot be found
// or loaded is reported by isLoaded() and errorString(), never fatal.
// The library is freed with the object.
class Library {
public:
    explicit Library(const QString& name);
    // The library in exactly this file. Only an absolute path is taken: a
    // relative one would depend on the current folder and is refused.
    static Library fromPath(const QString& absolutePath);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;

    bool isLoaded() const noexcept { return m_handle != nullptr; }
    QString errorString() const { return m_error; }
    // The file that was loaded (empty when none was).
    QString fileName() const { return m_fileName; }

    // The exported symbol, or nullptr (errorString() says why).
    void* symbol(const char* name);
    template <typename Fn>
    Fn resolve(const char* name) {
        return reinterpret_cast<Fn>(symbol(name));
    }

    void unload();

private:
    Library() = default;
    bool open(const QString& file);

    void* m_handle = nullptr;
    QString m_fileName;
    QString m_error;
};

} // namespace plat
