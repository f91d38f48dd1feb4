#pragma once
// The automation object of the control: ISerlink by dispatch id or name
// over a TSerlink, its standard properties and events, its reference count,
// and the class factory that creates it.
#include "platform/Automation.h"

#include <QPointer>
#include <QVariantMap>

class QThread;
class TSerlink;

namespace serlink {

class SerlinkControl final : public plat::ole::IDispatchObject {
public:
    // Creates the control's TSerlink in `parent`; call on the host's
    // user-interface thread. Holds one reference.
    explicit SerlinkControl(QWidget* parent = nullptr);

    // Objects alive in this process.
    static int liveCount();

    TSerlink* serlink() const;

    void AddRef() override;
    void Release() override;
    plat::ole::DispId GetIDOfName(const QString& name) const override;
    plat::ole::InvokeResult Invoke(plat::ole::DispId id, const QVariantList& args,
                                   plat::ole::InvokeKind kind = plat::ole::InvokeKind::Method) override;
    QWidget* Control() override;
    void Advise(plat::ole::EventSink sink) override;

private:
    ~SerlinkControl();
    QVariant callMethod(plat::ole::DispId id, const QVariantList& args);
    QVariant getProperty(plat::ole::DispId id) const;
    void putProperty(plat::ole::DispId id, const QVariant& value);

    QPointer<TSerlink> m_control;
    QThread* m_thread;
    int m_refs = 1;
    int m_calls = 0;
    bool m_released = false;
    plat::ole::EventSink m_sink;
    QVariantMap m_kept; // the properties Qt has no counterpart for
};

// The class factory behind DllGetClassObject.
class SerlinkFactory final : public plat::ole::IClassFactory {
public:
    static SerlinkFactory& instance();
    plat::ole::Status CreateInstance(QWidget* parent, plat::ole::IDispatchObject** object) override;
    void LockServer(bool lock) override;
    // No object lives and no host holds a lock.
    bool canUnload() const;

private:
    int m_locks = 0;
};

plat::ole::ServerRegistration registration(const QString& libraryPath);

} // namespace serlink
