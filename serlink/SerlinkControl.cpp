/*
 * Answers automation calls on a serial-link widget. A name becomes a dispatch id, and Invoke
 * checks thread and lifetime before it converts the arguments and reaches the TSerlink, or a map
 * of kept values for properties the widget lacks. Errors thrown on the way come back as a status
 * and a text. Events travel the other way, from the widget through the sink given to Advise. The
 * reference count, the count of running calls and the released mark together decide whether
 * Release or Invoke deletes the object.
 */
#include "serlink/SerlinkControl.h"

#include "serlink/SerlinkImpl1.h"
#include "serlink/SerlinkProj1_TLB.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QThread>

#include <atomic>

using namespace plat::ole;

namespace serlink {
namespace {

// Raised by the constructor and lowered as the destructor's last step, so canUnload stays false
// until the widget has been torn down too.
std::atomic<int> g_live{0};

// Null means the id is no method. Invoke tests for that before callMethod, which dereferences the
// result without a test of its own.
const SerlinkProj1::Method* methodOf(DispId id) {
    for (const auto& m : SerlinkProj1::Methods) {
        if (m.id == id)
            return &m;
    }
    return nullptr;
}

const SerlinkProj1::Property* propertyOf(DispId id) {
    for (const auto& p : SerlinkProj1::Properties) {
        if (p.id == id)
            return &p;
    }
    return nullptr;
}

// Colours go as the original toolkit's numbers: 0x00BBGGRR.
int toColorNumber(const QColor& c) {
    // Red takes the low byte: red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023. Alpha is
    // dropped.
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// Bits above the low 24 are masked off, so a negative number still gives components from 0 to 255.
QColor fromColorNumber(int n) {
    return QColor(n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF);
}

} // namespace

SerlinkControl::SerlinkControl(QWidget* parent) : m_thread(QThread::currentThread()) {
    ++g_live;
    // These start values also fix each property's type, because putProperty converts a new value
    // to the type it finds here. An integer property must start as an int and a text as a QString.
    m_kept = {{"AutoScroll", false}, {"AutoSize", false}, {"AxBorderStyle", 0},   {"KeyPreview", false},
              {"PixelsPerInch", 96}, {"PrintScale", 1},   {"Scaled", true},       {"DropTarget", false},
              {"HelpFile", QString()}, {"ScreenSnap", false}, {"SnapBuffer", 10}, {"DoubleBuffered", false}};
    m_control = new TSerlink(parent);
    // The lambda keeps a bare this. That holds because the destructor deletes the TSerlink, so the
    // widget cannot outlive the object it reports to. Event names must match the table exactly,
    // case included; others are dropped.
    m_control->OnEvent = [this](const QString& name, const QVariantList& args) {
        if (!m_sink)
            return;
        for (const auto& e : SerlinkProj1::Events) {
            if (name == QLatin1String(e.name))
                m_sink(e.id, name, args);
        }
    };
}

SerlinkControl::~SerlinkControl() {
    // The QPointer is null when the parent widget has already deleted the control, which prevents
    // a second delete.
    if (m_control) {
        delete m_control.data();
    }
    --g_live;
}

int SerlinkControl::liveCount() {
    return g_live;
}

TSerlink* SerlinkControl::serlink() const {
    return m_control;
}

void SerlinkControl::AddRef() {
    ++m_refs;
}

// The last reference may be dropped while Invoke is still on the stack, for instance from an event
// during a wait. Then m_calls is 1, nothing is deleted here, and Invoke deletes the object when
// its count falls to 0.
void SerlinkControl::Release() {
    if (--m_refs > 0)
        return;
    // Set before the waits end, so that a call arriving from here on is refused as Disconnected.
    m_released = true;
    if (m_control)
        m_control->endWaits();
    // A call still running (waiting) ends first; the object goes as it returns.
    if (m_calls == 0)
        delete this;
}

// Case is ignored, and methods are searched first, so a method would win over a property of the
// same name.
DispId SerlinkControl::GetIDOfName(const QString& name) const {
    for (const auto& m : SerlinkProj1::Methods) {
        if (name.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0)
            return m.id;
    }
    for (const auto& p : SerlinkProj1::Properties) {
        if (name.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0)
            return p.id;
    }
    return DISPID_UNKNOWN;
}

QWidget* SerlinkControl::Control() {
    return m_control;
}

// One sink is held: a new one replaces the last, and an empty one stops delivery.
void SerlinkControl::Advise(EventSink sink) {
    m_sink = std::move(sink);
}

// The thread test comes first because the members read after it have no lock. No EOleError or
// other std::exception leaves this method; each becomes a result.
InvokeResult SerlinkControl::Invoke(DispId id, const QVariantList& args, InvokeKind kind) {
    // Apartment rules: only the creating thread may call.
    if (QThread::currentThread() != m_thread)
        return {Status::WrongThread, QStringLiteral("Serlink was called from a thread other than the one that created it"), {}};
    if (m_released || !m_control)
        return {Status::Disconnected, QStringLiteral("The Serlink control is gone"), {}};
    InvokeResult result;
    // Calls can nest while one waits, so this is a count and not a flag; only the outermost call
    // may delete the object.
    ++m_calls;
    try {
        const SerlinkProj1::Property* property = propertyOf(id);
        if (const SerlinkProj1::Method* method = methodOf(id)) {
            if (kind == InvokeKind::PropertyPut)
                throw EOleError(Status::MemberNotFound, QStringLiteral("%1 is a method").arg(QLatin1String(method->name)));
            result.value = callMethod(id, args);
        } else if (property) {
            // Any kind other than PropertyPut reads the property, so a plain Method call on a
            // property id works as a get.
            if (kind == InvokeKind::PropertyPut) {
                if (args.size() != 1)
                    throw EOleError(Status::BadParamCount, QStringLiteral("%1 takes one value").arg(QLatin1String(property->name)));
                if (property->readOnly)
                    throw EOleError(Status::MemberNotFound, QStringLiteral("%1 is read-only").arg(QLatin1String(property->name)));
                putProperty(id, args[0]);
            } else {
                if (!args.isEmpty())
                    throw EOleError(Status::BadParamCount, QStringLiteral("%1 takes no parameters").arg(QLatin1String(property->name)));
                result.value = getProperty(id);
            }
        } else {
            throw EOleError(Status::MemberNotFound, QStringLiteral("No member with dispatch id %1").arg(id));
        }
    } catch (const EOleError& e) {
        result = {e.status(), e.message(), {}};
    } catch (const std::exception& e) {
        // Takes errors without a status of their own, such as an ESerlinkError about a bad frame
        // value.
        result = {Status::Exception, QString::fromUtf8(e.what()), {}};
    }
    // After the delete no member may be touched; result is a local and is still good to return.
    if (--m_calls == 0 && m_released)
        delete this;
    return result;
}

// The id must be one that methodOf knows.
QVariant SerlinkControl::callMethod(DispId id, const QVariantList& args) {
    const SerlinkProj1::Method& m = *methodOf(id);
    // No parameter is optional. The cases below index the converted list directly, so a method's
    // count in the table must cover the highest index its case uses.
    if (args.size() != m.count)
        throw EOleError(Status::BadParamCount,
                        QStringLiteral("%1 takes %2 parameters, not %3").arg(QLatin1String(m.name)).arg(m.count).arg(args.size()));
    // Every argument is read before anything is done.
    QVariantList a;
    for (int i = 0; i < m.count; ++i) {
        const QString name = QLatin1String(m.params[i].name);
        switch (m.params[i].type) {
        case SerlinkProj1::ParamType::Bool: a << argBool(args[i], name); break;
        case SerlinkProj1::ParamType::Integer: a << argInteger(args[i], name); break;
        case SerlinkProj1::ParamType::Text: a << argText(args[i], name); break;
        // Passed on with whatever type the caller gave.
        case SerlinkProj1::ParamType::Variant: a << args[i]; break;
        }
    }
    // The control may go during a wait; it lives until this call returns.
    TSerlink& c = *m_control;
    auto s = [&](int i) { return a[i].toString(); };
    auto n = [&](int i) { return a[i].toInt(); };
    // A method added to the table needs a case here as well; without one its call does nothing and
    // still returns 0.
    switch (id) {
    case SerlinkProj1::DISPID_Open_port: c.Open_port(a[0].toBool()); break;
    case SerlinkProj1::DISPID_sendstr: c.sendstr(a[0]); break;
    case SerlinkProj1::DISPID_dev1_conuser: c.dev1_conuser(s(0), n(1)); break;
    case SerlinkProj1::DISPID_ComSet: c.ComSet(n(0), s(1)); break;
    case SerlinkProj1::DISPID_dev1_congroup: c.dev1_congroup(s(0), n(1), n(2), n(3), n(4), n(5), n(6), n(7), n(8)); break;
    case SerlinkProj1::DISPID_dev2_conuser: c.dev2_conuser(s(0), s(1), n(2)); break;
    case SerlinkProj1::DISPID_delay: c.delay(n(0)); break;
    case SerlinkProj1::DISPID_dev2_consendfp: c.dev2_consendfp(s(0)); break;
    case SerlinkProj1::DISPID_dev2_common: c.dev2_common(s(0), n(1)); break;
    case SerlinkProj1::DISPID_dev3_conuser: c.dev3_conuser(s(0), n(1), s(2)); break;
    case SerlinkProj1::DISPID_dev3_common: c.dev3_common(n(0), s(1)); break;
    case SerlinkProj1::DISPID_acceptsend: c.acceptsend(s(0)); break;
    }
    return 0; // Value
}

// State the widget has is read live from it, two properties are constants, and the rest come from
// m_kept. A name absent there gives an invalid QVariant.
QVariant SerlinkControl::getProperty(DispId id) const {
    const TSerlink& c = *m_control;
    const QString name = QLatin1String(propertyOf(id)->name);
    if (name == QLatin1String("Visible")) return c.isVisible();
    if (name == QLatin1String("Caption")) return c.windowTitle();
    if (name == QLatin1String("Color")) return toColorNumber(c.palette().color(QPalette::Window));
    if (name == QLatin1String("Font")) return c.font();
    if (name == QLatin1String("Enabled")) return c.isEnabled();
    if (name == QLatin1String("Active")) return c.isActiveWindow();
    if (name == QLatin1String("AlignDisabled")) return false;
    if (name == QLatin1String("VisibleDockClientCount")) return 0;
    return m_kept.value(name);
}

void SerlinkControl::putProperty(DispId id, const QVariant& value) {
    TSerlink& c = *m_control;
    const QString name = QLatin1String(propertyOf(id)->name);
    if (name == QLatin1String("Visible")) {
        c.setVisible(argBool(value, name));
    } else if (name == QLatin1String("Caption")) {
        c.setWindowTitle(argText(value, name));
    } else if (name == QLatin1String("Color")) {
        // The palette is copied, changed and set back, which leaves its other roles as they were.
        QPalette p = c.palette();
        p.setColor(QPalette::Window, fromColorNumber(argInteger(value, name)));
        c.setPalette(p);
    } else if (name == QLatin1String("Font")) {
        // Only a variant that holds a QFont is taken; a font described as text is refused.
        if (value.typeId() != QMetaType::QFont)
            throw EOleError(Status::TypeMismatch, QStringLiteral("Type mismatch: Font must be a font"));
        c.setFont(value.value<QFont>());
    } else if (name == QLatin1String("Enabled")) {
        c.setEnabled(argBool(value, name));
    } else {
        // The old value chooses the conversion: PixelsPerInch starts as the integer 96, so a new
        // value goes through argInteger. Anything neither Bool nor Int is kept as text.
        const QVariant old = m_kept.value(name);
        m_kept[name] = old.typeId() == QMetaType::Bool ? QVariant(argBool(value, name))
            : old.typeId() == QMetaType::Int           ? QVariant(argInteger(value, name))
                                                       : QVariant(argText(value, name));
    }
}

SerlinkFactory& SerlinkFactory::instance() {
    static SerlinkFactory factory;
    return factory;
}

// The out pointer is cleared before the thread test, so a WrongThread result leaves it null. On
// success the caller owns the one reference the object starts with.
Status SerlinkFactory::CreateInstance(QWidget* parent, IDispatchObject** object) {
    if (!object)
        return Status::Fail;
    *object = nullptr;
    // A widget lives on the application's user-interface thread only.
    if (!qApp || QThread::currentThread() != qApp->thread())
        return Status::WrongThread;
    *object = new SerlinkControl(parent);
    return Status::Ok;
}

// Each lock needs its own unlock, since canUnload waits for the count to come back to 0.
void SerlinkFactory::LockServer(bool lock) {
    m_locks += lock ? 1 : -1;
}

bool SerlinkFactory::canUnload() const {
    return SerlinkControl::liveCount() == 0 && m_locks <= 0;
}

// Only fills a record for the caller; nothing is registered here.
ServerRegistration registration(const QString& libraryPath) {
    ServerRegistration r;
    r.classId = QLatin1String(SerlinkProj1::CLASS_Serlink);
    r.progId = QLatin1String(SerlinkProj1::ProgID_Serlink);
    r.name = QStringLiteral("Serlink Control");
    r.typeLibId = QLatin1String(SerlinkProj1::LIBID_SerlinkProj1);
    r.typeLibVersion = QLatin1String(SerlinkProj1::TypeLibVersion);
    r.libraryPath = libraryPath;
    r.miscStatus = OLEMISC_ACTSLIKELABEL | OLEMISC_SIMPLEFRAME;
    return r;
}

} // namespace serlink
