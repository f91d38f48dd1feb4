#pragma once
// The four entry points of libSerlinkProj1.so; see platform/Automation.h for
// what they do. Nothing else is exported.
#include <QtGlobal>

#if defined(SERLINK_BUILD)
#define SERLINK_EXPORT __attribute__((visibility("default")))
#else
#define SERLINK_EXPORT
#endif

namespace plat::ole {
class IClassFactory;
}

extern "C" {
SERLINK_EXPORT qint32 DllGetClassObject(const char* classId, plat::ole::IClassFactory** factory);
SERLINK_EXPORT qint32 DllCanUnloadNow();
SERLINK_EXPORT qint32 DllRegisterServer();
SERLINK_EXPORT qint32 DllUnregisterServer();
}
