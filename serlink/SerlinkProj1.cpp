/*
 * Lets a host load the control through four C functions: one hands out the shared factory, one
 * asks that factory whether the library may go, and two write or remove the registration under the
 * library's own path. Registration errors come back as a status, since no exception may cross the
 * C boundary.
 */
#include "serlink/SerlinkProj1.h"

#include "platform/Automation.h"
#include "serlink/SerlinkControl.h"
#include "serlink/SerlinkProj1_TLB.h"

using plat::ole::Status;

namespace {

QString thisLibrary() {
    // The address of a function in this library tells modulePath which loaded module is meant.
    return plat::ole::modulePath(reinterpret_cast<const void*>(&DllRegisterServer));
}

} // namespace

qint32 DllGetClassObject(const char* classId, plat::ole::IClassFactory** factory) {
    if (!factory)
        return qint32(Status::Fail);
    *factory = nullptr;
    // Letter case in the id does not matter. For an unknown id the caller's pointer is already
    // null.
    if (!classId || QString::fromLatin1(classId).compare(QLatin1String(SerlinkProj1::CLASS_Serlink), Qt::CaseInsensitive) != 0)
        return qint32(Status::ClassNotAvailable);
    *factory = &serlink::SerlinkFactory::instance();
    return qint32(Status::Ok);
}

qint32 DllCanUnloadNow() {
    return qint32(serlink::SerlinkFactory::instance().canUnload() ? Status::Ok : Status::False);
}

qint32 DllRegisterServer() {
    try {
        plat::ole::registerServer(serlink::registration(thisLibrary()));
        return qint32(Status::Ok);
    } catch (const std::exception&) {
        return qint32(Status::Fail);
    }
}

qint32 DllUnregisterServer() {
    try {
        plat::ole::unregisterServer(serlink::registration(thisLibrary()));
        return qint32(Status::Ok);
    } catch (const std::exception&) {
        return qint32(Status::Fail);
    }
}
