/*
 * Creates objects from server libraries and calls their members by name, with the registry as the
 * map from class to library. registerServer writes the keys that createObject follows: from ProgID
 * to class id, from class id to library path, then through the library's DllGetClassObject and a
 * factory to an object held in a DispatchRef. invokeByName calls a member of such an object, and
 * the arg functions turn loosely typed QVariant values into C++ ones or throw EOleError. Loaded
 * libraries are kept in one table that createObject guards with a mutex.
 */
#include "platform/Automation.h"

#include "platform/Library.h"
#include "platform/Registry.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <cmath>
#include <dlfcn.h>
#include <limits>
#include <utility>

namespace plat::ole {
namespace {

// Joins the parts below the classes root: CLSID and an id give \Software\Classes\CLSID\id.
QString key(const QStringList& parts) {
    return classesKey() + QLatin1Char('\\') + parts.join(QLatin1Char('\\'));
}

// Bool is left out on purpose of the callers' own rules: argInteger turns it into -1 or 0, argBool
// takes it as it is and argText refuses it.
bool isIntegral(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// A whole number in a text: optional sign, decimal digits, 32 bits.
bool wholeNumber(const QString& text, int* out) {
    const QString t = text.trimmed();
    int i = (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) ? 1 : 0;
    // Refuses an empty text and a lone sign.
    if (i == t.size())
        return false;
    for (int j = i; j < t.size(); ++j) {
        // isDigit also accepts the digits of other scripts, which lie above '9' in Unicode; the
        // second test keeps to 0 to 9.
        if (!t[j].isDigit() || t[j].unicode() > '9')
            return false;
    }
    // The loop has settled the form only, and toInt settles the range: "2147483647" passes,
    // "2147483648" fails and leaves 0 in out, so callers must look at the result first.
    bool ok = false;
    *out = t.toInt(&ok);
    return ok;
}

// Builds the error and leaves the throw to the caller. A text is shown in quotes with its content,
// any other value by its type name.
EOleError mismatch(const QVariant& value, const QString& parameter, const char* wanted) {
    const QString shown = value.typeId() == QMetaType::QString ? QStringLiteral("\"%1\"").arg(value.toString())
                                                               : QString::fromLatin1(value.typeName());
    // All three texts go in through one arg call, so a "%1" inside the shown value is not taken
    // for a placeholder.
    return EOleError(Status::TypeMismatch,
                     QStringLiteral("Type mismatch: %1 must be %2, not %3").arg(parameter, QLatin1String(wanted), shown));
}

} // namespace

QString toString(Status status) {
    switch (status) {
    case Status::Ok: return QStringLiteral("OK");
    case Status::False: return QStringLiteral("False");
    case Status::Fail: return QStringLiteral("Unspecified error");
    case Status::MemberNotFound: return QStringLiteral("Member not found");
    case Status::TypeMismatch: return QStringLiteral("Type mismatch");
    case Status::UnknownName: return QStringLiteral("Unknown name");
    case Status::Exception: return QStringLiteral("Exception occurred");
    case Status::BadParamCount: return QStringLiteral("Invalid number of parameters");
    case Status::ClassNotAvailable: return QStringLiteral("Class not available");
    case Status::ClassNotRegistered: return QStringLiteral("Class not registered");
    case Status::InvalidClassString: return QStringLiteral("Invalid class string");
    case Status::Disconnected: return QStringLiteral("The object is gone");
    case Status::WrongThread: return QStringLiteral("Called from the wrong thread");
    }
    // Reached by codes outside the list, since createObject casts whatever number a library
    // returns to Status. The code is padded to eight hex digits, so an unlisted 10 would read
    // 0x0000000a.
    return QStringLiteral("Status 0x%1").arg(quint32(status), 8, 16, QLatin1Char('0'));
}

EOleError::EOleError(Status status, const QString& message)
    : std::runtime_error(message.toStdString()), m_status(status) {}

// A missing or null value counts as 0. A floating-point value must have no fraction and a text
// must be a plain whole number: 3.0 and " 3 " give 3, while 3.5 and "3.0" throw.
int argInteger(const QVariant& value, const QString& parameter) {
    if (!value.isValid() || value.isNull())
        return 0;
    if (isIntegral(value)) {
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        if (ok && n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return int(n);
        throw EOleError(Status::TypeMismatch, QStringLiteral("Overflow: %1 does not fit 32 bits").arg(parameter));
    }
    // True becomes -1, the automation convention for a true value, and argBool reads it back as
    // true because it takes any nonzero integer so.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? -1 : 0;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) <= std::numeric_limits<int>::max())
            return int(d);
    }
    int n = 0;
    if (value.typeId() == QMetaType::QString && wholeNumber(value.toString(), &n))
        return n;
    throw mismatch(value, parameter, "a whole number");
}

// Numbers are written out as text, so 5 gives "5". A missing or null value gives a null string,
// and a Bool or any other type throws.
QString argText(const QVariant& value, const QString& parameter) {
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (isIntegral(value) || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return value.toString();
    throw mismatch(value, parameter, "a text");
}

// Texts are trimmed and may be true or false in any letter case, or a whole number: " TRUE " and
// "-1" give true, "0" gives false, "yes" throws. Floating-point values throw too, even 1.0.
bool argBool(const QVariant& value, const QString& parameter) {
    if (!value.isValid() || value.isNull())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isIntegral(value))
        return value.toLongLong() != 0;
    if (value.typeId() == QMetaType::QString) {
        const QString t = value.toString().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        int n = 0;
        if (wholeNumber(t, &n))
            return n != 0;
    }
    throw mismatch(value, parameter, "true or false");
}

// An unknown name comes back as a status in the result and is not thrown, so callers have to check
// the result. Otherwise the outcome is whatever Invoke returns.
InvokeResult invokeByName(IDispatchObject& object, const QString& name, const QVariantList& args, InvokeKind kind) {
    const DispId id = object.GetIDOfName(name);
    if (id == DISPID_UNKNOWN)
        return {Status::UnknownName, QStringLiteral("Unknown name \"%1\"").arg(name), {}};
    return object.Invoke(id, args, kind);
}

QString classesKey() {
    return QStringLiteral("\\Software\\Classes");
}

void registerServer(const ServerRegistration& s) {
    const QString clsid = QStringLiteral("CLSID");
    Registry::writeString(key({clsid, s.classId}), QStringLiteral("Name"), s.name);
    // createObject reads this value to find the library, so key and value name must stay the same
    // in both places.
    Registry::writeString(key({clsid, s.classId, QStringLiteral("InprocServer32")}), QStringLiteral("Path"), s.libraryPath);
    Registry::writeString(key({clsid, s.classId, QStringLiteral("InprocServer32")}), QStringLiteral("ThreadingModel"),
                          s.threadingModel);
    Registry::writeString(key({clsid, s.classId, QStringLiteral("MiscStatus")}), QStringLiteral("Flags"),
                          QString::number(s.miscStatus));
    Registry::writeString(key({clsid, s.classId, QStringLiteral("ProgID")}), QStringLiteral("ProgID"), s.progId);
    Registry::writeString(key({clsid, s.classId, QStringLiteral("TypeLib")}), QStringLiteral("TypeLib"), s.typeLibId);
    // The link from ProgID back to class id. createObject starts here when it is given a ProgID;
    // without this value only the class id in braces would work.
    Registry::writeString(key({s.progId, clsid}), clsid, s.classId);
    const QString typeLib = key({QStringLiteral("TypeLib"), s.typeLibId, s.typeLibVersion});
    Registry::writeString(typeLib, QStringLiteral("Name"), s.name);
    Registry::writeString(typeLib, QStringLiteral("Path"), s.libraryPath);
}

// Deletes at the level of the class id, the ProgID and the type library id. The last lies above
// the version key that registerServer wrote, so the version plays no part here.
void unregisterServer(const ServerRegistration& s) {
    Registry::deleteKey(key({QStringLiteral("CLSID"), s.classId}));
    Registry::deleteKey(key({s.progId}));
    Registry::deleteKey(key({QStringLiteral("TypeLib"), s.typeLibId}));
}

// Asks the dynamic loader which loaded module contains the address, so a library can find its own
// file by passing the address of something inside it. An address in no module gives a null string.
QString modulePath(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

DispatchRef::DispatchRef(const DispatchRef& other) : m_object(other.m_object) {
    if (m_object)
        m_object->AddRef();
}

DispatchRef& DispatchRef::operator=(const DispatchRef& other) {
    if (this != &other) {
        // The new object gains its reference before the old one is released, so if both refs hold
        // the same object its count cannot reach zero in between.
        if (other.m_object)
            other.m_object->AddRef();
        reset();
        m_object = other.m_object;
    }
    return *this;
}

// A move takes over the reference the source held, so the count stays as it is and the source is
// left empty.
DispatchRef::DispatchRef(DispatchRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}

DispatchRef& DispatchRef::operator=(DispatchRef&& other) noexcept {
    if (this != &other) {
        reset();
        m_object = std::exchange(other.m_object, nullptr);
    }
    return *this;
}

DispatchRef::~DispatchRef() {
    reset();
}

void DispatchRef::reset() {
    // The member is cleared before Release runs, so if the object's teardown leads back to this
    // ref, it finds null and does not release twice.
    if (IDispatchObject* object = std::exchange(m_object, nullptr))
        object->Release();
}

DispatchRef createObject(const QString& progIdOrClassId, QWidget* parent) {
    QString classId = progIdOrClassId.trimmed();
    // A leading brace marks a class id, which is used as it stands. Anything else is taken for a
    // ProgID and looked up first.
    if (!classId.startsWith(QLatin1Char('{'))) {
        classId = Registry::readString(key({classId, QStringLiteral("CLSID")}), QStringLiteral("CLSID"));
        if (classId.isEmpty())
            throw EOleError(Status::InvalidClassString,
                            QStringLiteral("Invalid class string \"%1\": no such ProgID is registered").arg(progIdOrClassId));
    }
    const QString path = Registry::readString(key({QStringLiteral("CLSID"), classId, QStringLiteral("InprocServer32")}),
                                              QStringLiteral("Path"));
    if (path.isEmpty())
        throw EOleError(Status::ClassNotRegistered, QStringLiteral("Class not registered: %1").arg(classId));

    // Servers stay loaded for the life of the process, like an in-process
    // server whose host never asks to free unused libraries.
    static QMutex mutex;
    // The table is never deleted, so no destructor at exit unloads a library whose objects may
    // still be in use. It is keyed by path, so classes served by one file share one Library.
    static auto* loaded = new QHash<QString, Library*>();
    Library* library = nullptr;
    {
        QMutexLocker lock(&mutex);
        library = loaded->value(path);
        if (!library) {
            auto opened = std::make_unique<Library>(Library::fromPath(path));
            // A failed load throws before anything is inserted, and unique_ptr frees the Library,
            // so a later call tries the path again.
            if (!opened->isLoaded())
                throw EOleError(Status::ClassNotRegistered,
                                QStringLiteral("Cannot load the server of %1: %2").arg(classId, opened->errorString()));
            library = opened.release();
            loaded->insert(path, library);
        }
    }
    // The lock is released by now, so server code can itself call createObject without deadlocking
    // on the mutex.
    const auto getClassObject = library->resolve<DllGetClassObjectProc>("DllGetClassObject");
    if (!getClassObject)
        throw EOleError(Status::ClassNotRegistered, QStringLiteral("%1 is no server library").arg(path));
    IClassFactory* factory = nullptr;
    const QByteArray id = classId.toLatin1();
    const auto found = Status(getClassObject(id.constData(), &factory));
    // A server may report success and still hand back no factory. Ok would make no sense in an
    // error, so ClassNotAvailable replaces it; CreateInstance is checked the same way below, with
    // Fail.
    if (found != Status::Ok || !factory)
        throw EOleError(found == Status::Ok ? Status::ClassNotAvailable : found,
                        QStringLiteral("%1 does not serve %2").arg(path, classId));
    IDispatchObject* object = nullptr;
    const Status created = factory->CreateInstance(parent, &object);
    if (created != Status::Ok || !object)
        throw EOleError(created == Status::Ok ? Status::Fail : created,
                        QStringLiteral("Cannot create %1: %2").arg(progIdOrClassId, toString(created)));
    return DispatchRef(object);
}

} // namespace plat::ole
