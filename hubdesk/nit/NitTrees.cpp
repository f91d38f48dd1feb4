// NIT trees of the device pages and the table keys of a tables device.
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/Hubdesk.h"
#include "hubdesk/nit/NitKeys.h"

// The scrambling multiplexer page's input NIT tree comes with that page.
void NitEditors::BuildInputNitTreeScrambler(int) {}

void NitEditors::ResetDeviceTables(const QString& name) {
    TFrmMain& f = frm;
    TMyIniFile ini(f.SettingsPath);
    const QString bs = QStringLiteral("\\");
    const QString c40 = QStringLiteral(",").repeated(40);
    const QString c80 = QStringLiteral(",").repeated(80);
    // The selection flags emptied are those of the device now selected.
    ini.WriteString(f.SelectedNodeText(), QStringLiteral("o_mux_info"), QStringLiteral("0").repeated(560));
    WriteKeys(ini, name, nitkeys::Network(), bs.repeated(4));
    WriteKeys(ini, name, nitkeys::QamQpsk(), c40 + bs.repeated(4));
    WriteKeys(ini, name, nitkeys::DescriptorLists(), c80 + bs.repeated(4));
    WriteKeys(ini, name, {"OUT_CA_Sys_ID", "OUT_EMM_PID"}, QString());
    ini.WriteString(name, QStringLiteral("OUT_SDT_INFO"), QStringLiteral("1,0001,"));
    WriteKeys(ini, name, nitkeys::InputNetwork(), bs.repeated(8));
    WriteKeys(ini, name, nitkeys::In(nitkeys::QamQpsk()), (c40 + bs).repeated(8));
    WriteKeys(ini, name, nitkeys::In(nitkeys::DescriptorLists()), (c80 + bs).repeated(8));
    WriteKeys(ini, QStringLiteral("Mux_Descriptor"), {"pdes", "Descriptor"}, QString());
}
