#pragma once
// A small stand-in for the in-process automation server model: objects
// called by dispatch id or name, class factories found through four C entry
// points of a shared library, registration in the per-user registry, and
// createObject() for host programs.
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <stdexcept>

class QWidget;

namespace plat::ole {

using DispId = qint32;
inline constexpr DispId DISPID_UNKNOWN = -1;

// Status codes, with the values hosts of the original model know.
enum class Status : qint32 {
    Ok = 0,
    False = 1,
    Fail = qint32(0x80004005u),
    MemberNotFound = qint32(0x80020003u),
    TypeMismatch = qint32(0x80020005u),
    UnknownName = qint32(0x80020006u),
    Exception = qint32(0x80020009u),
    BadParamCount = qint32(0x8002000Eu),
    ClassNotAvailable = qint32(0x80040111u),
    ClassNotRegistered = qint32(0x80040154u),
    InvalidClassString = qint32(0x800401F3u),
    Disconnected = qint32(0x80010108u),
    WrongThread = qint32(0x8001010Eu),
};
QString toString(Status status);

// Miscellaneous-status flags of a control.
inline constexpr quint32 OLEMISC_ACTSLIKELABEL = 0x2000;
inline constexpr quint32 OLEMISC_SIMPLEFRAME = 0x10000;

enum class InvokeKind { Method, PropertyGet, PropertyPut };

struct InvokeResult {
    Status status = Status::Ok;
    QString error;  // the failure's message
    QVariant value; // the out Value of a method, the value of a property get
    bool ok() const { return status == Status::Ok; }
};

// A failure inside a call: its status and message go back to the caller.
class EOleError : public std::runtime_error {
public:
    EOleError(Status status, const QString& message);
    Status status() const { return m_status; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    Status m_status;
};

// Argument readers for Invoke. Where an integer is due a whole number or a
// text holding one passes; where a text is due a number gives its decimal
// text; an empty argument is 0, "" or false. Anything else raises
// TypeMismatch naming the parameter.
int argInteger(const QVariant& value, const QString& parameter);
QString argText(const QVariant& value, const QString& parameter);
bool argBool(const QVariant& value, const QString& parameter);

// Events of an object: dispatch id, name and arguments.
using EventSink = std::function<void(DispId id, const QString& name, const QVariantList& args)>;

class IDispatchObject {
public:
    virtual void AddRef() = 0;
    // The last release frees the object (once a call in progress returns).
    virtual void Release() = 0;
    // Names compare without regard to case; DISPID_UNKNOWN when unknown.
    virtual DispId GetIDOfName(const QString& name) const = 0;
    virtual InvokeResult Invoke(DispId id, const QVariantList& args, InvokeKind kind = InvokeKind::Method) = 0;
    // The control's widget, for a host that embeds it (null when gone).
    virtual QWidget* Control() = 0;
    // One sink receives the object's events; an empty one stops them.
    virtual void Advise(EventSink sink) = 0;

protected:
    ~IDispatchObject() = default;
};

// Name lookup and call in one step.
InvokeResult invokeByName(IDispatchObject& object, const QString& name, const QVariantList& args,
                          InvokeKind kind = InvokeKind::Method);

class IClassFactory {
public:
    // Creates an object with its control in `parent` (may be null).
    virtual Status CreateInstance(QWidget* parent, IDispatchObject** object) = 0;
    // While locked the library reports that it cannot be unloaded.
    virtual void LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

// The four entry points of a server library.
extern "C" {
using DllGetClassObjectProc = qint32 (*)(const char* classId, IClassFactory** factory);
using DllCanUnloadNowProc = qint32 (*)(); // Ok: may be unloaded; False: objects live
using DllRegisterServerProc = qint32 (*)();
using DllUnregisterServerProc = qint32 (*)();
}

// What a server registers. Keys live under classesKey():
//   CLSID\<classId>                Name
//   CLSID\<classId>\InprocServer32 Path (absolute), ThreadingModel
//   CLSID\<classId>\MiscStatus     Flags (decimal)
//   CLSID\<classId>\ProgID         ProgID
//   CLSID\<classId>\TypeLib        TypeLib
//   <progId>\CLSID                 CLSID
//   TypeLib\<typeLibId>\<version>  Name, Path
struct ServerRegistration {
    QString classId;
    QString progId;
    QString name;
    QString typeLibId;
    QString typeLibVersion = QStringLiteral("1.0");
    QString libraryPath;
    QString threadingModel = QStringLiteral("Apartment");
    quint32 miscStatus = 0;
};
QString classesKey();
// Both raise EIniFileException when the registry store cannot be written.
void registerServer(const ServerRegistration& server);
void unregisterServer(const ServerRegistration& server);

// The absolute path of the shared library (or program) holding `address`.
QString modulePath(const void* address);

// A counted reference to an object.
class DispatchRef {
public:
    DispatchRef() = default;
    // Takes over one reference the caller holds.
    explicit DispatchRef(IDispatchObject* object) : m_object(object) {}
    DispatchRef(const DispatchRef& other);
    DispatchRef& operator=(const DispatchRef& other);
    DispatchRef(DispatchRef&& other) noexcept;
    DispatchRef& operator=(DispatchRef&& other) noexcept;
    ~DispatchRef();

    IDispatchObject* get() const { return m_object; }
    IDispatchObject* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    void reset();

private:
    IDispatchObject* m_object = nullptr;
};

// Creates an object by ProgID ("SerlinkProj1.Serlink") or class id
// ("{...}") for a host: the registered library is loaded by its absolute
// path (and stays loaded), its factory asked for the class. Raises EOleError
// (ClassNotRegistered, InvalidClassString, ClassNotAvailable, Fail).
DispatchRef createObject(const QString& progIdOrClassId, QWidget* parent = nullptr);

} // namespace plat::ole
