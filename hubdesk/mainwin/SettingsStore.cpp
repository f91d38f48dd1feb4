// Setting.vqs access of the main window and the list helpers every device
// page uses on values packed as delimiter-ended lists.
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/nit/NitValues.h"

#include <map>
#include <optional>

// Replaces the object held by SettingsObject and destroys the one before it. A reference from an
// earlier call dangles once this runs again, so take a new one rather than keep the old across a
// call that may reopen the settings.
TMyIniFile& SettingsStore::OpenSettings() {
    SettingsObject = std::make_unique<TMyIniFile>(SettingsPath);
    return *SettingsObject;
}

// Gives the same empty text for a missing tree and for no selection.
QString PageHost::SelectedNodeText() const {
    plat::TTreeNode* n = TreeView1 ? TreeView1->Selected() : nullptr;
    return n ? n->Text() : QString();
}

// Fields count from 1, and any n below 1 gives the first. In "a,b,c" with n = 2 the first pass
// finds the comma at 1 and moves from to 2, the second finds the one at 3 and returns "b". An
// empty result may be an empty field or one past the end.
QString SettingsStore::GetField(const QString& text, QChar separator, int n) {
    // Walks the text in place: copying the rest at each field made long
    // lists (descriptor runs of tens of kilobytes) slow past use.
    qsizetype from = 0;
    for (int k = 1;; ++k) {
        const qsizetype p = text.indexOf(separator, from);
        // Tested before the missing-separator case, so that a last field with no separator after
        // it is still returned: n = 3 gives "c", n = 4 gives nothing.
        if (k >= n)
            return p < 0 ? text.mid(from) : text.mid(from, p - from);
        if (p < 0)
            return QString();
        from = p + 1;
    }
}

// Returns the index just after the nth separator, which is also the length of the first n fields
// with their separators: 4 for "a,b,c" and n = 2. Unlike GetField, a last field without a
// separator does not count, so n = 3 gives 0. A hit is at least 1, which leaves 0 free to mean not
// found.
int SettingsStore::FieldEndPos(const QString& text, QChar separator, int n) {
    if (n < 1)
        return 0;
    int seen = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == separator && ++seen == n)
            return i + 1;
    }
    return 0;
}

// The table is built on the first call. Each run numbers its names upward from its first code, so
// net_name, the thirteenth name of the run from 15, is code 27. A name inserted into a run shifts
// the codes after it, and where runs touch, as at 60 and 61, the later run overwrites the overlap.
// Several codes may share a key, as 62 and 73 do.
QString SettingsStore::DeviceFieldKey(int code) {
    static const std::map<int, QString> keys = [] {
        std::map<int, QString> m;
        auto run = [&m](int first, std::initializer_list<const char*> names) {
            for (const char* n : names)
                m[first++] = QString::fromLatin1(n);
        };
        run(0, {"N_Service_Id", "Pro_Name", "Provider", "N_Pro_No", "N_pmt_pid", "N_pcr_pid", "N_video_pid",
                "N_audio_pid", "N_Pri_PID", "N_ECM_PID", "EIT_schedule_flag", "EIT_present_following_flag",
                "running_status", "free_CA_mode", "Service_Type"});
        run(15, {"net_id", "qam_rf", "qam_FEC_outer", "qam_parameter", "qam_symbol_rate", "qam_FEC_inner", "qpsk_rf",
                 "qpsk_oribital_position", "qpsk_west_east_flag", "qpsk_parameter", "qpsk_symbol_rate",
                 "qpsk_FEC_inner", "net_name", "qam_ts_id", "qam_net_id", "qpsk_ts_id", "qpsk_net_id",
                 "qpsk_modulation"});
        run(40, {"in_net_id", "in_net_name", "in_net_private_des", "in_qam_ts_id", "in_qam_ts_private_des",
                 "in_qam_net_id", "in_qam_rf", "in_qam_symbol_rate", "in_qam_parameter", "in_qam_FEC_outer",
                 "in_qam_FEC_inner", "in_qpsk_ts_id", "in_qpsk_ts_private_des", "in_qpsk_net_id", "in_qpsk_rf",
                 "in_qpsk_symbol_rate", "in_qpsk_parameter", "in_qpsk_oribital_position", "in_qpsk_west_east_flag",
                 "in_qpsk_FEC_inner", "in_qpsk_modulation"});
        run(61, {"service_list_ts_id", "service_list_net_id", "service_list", "private_des_ts_id",
                 "private_des_net_id", "private_des", "in_service_list_ts_id", "in_service_list_net_id",
                 "in_service_list", "in_private_des_ts_id", "in_private_des_net_id", "in_private_des",
                 "service_list_net_id", "private_des_net_id"});
        run(75, {"O_video_pid", "O_audio_pid", "O_Pri_PID", "O_pcr_pid", "PCR_sch", "V_sch", "A_sch", "P_sch",
                 "n_ca_sys_id"});
        run(84, {"cofdm_ts_id", "cofdm_rf", "cofdm_width", "cofdm_constellation", "cofdm_hierarchy", "cofdm_rate",
                 "cofdm_interval", "cofdm_mode", "cofdm_other", "cofdm_net_id"});
        run(100, {"O_Service_Id", "O_pmt_pid"});
        run(200, {"N_Pro_No", "N_Pro_Name", "CA_State", "Pro_Type"});
        run(800, {"net_lcn_des", "nit_version"});
        run(900, {"in_cofdm_ts_id", "in_cofdm_rf", "in_cofdm_width", "in_cofdm_constellation", "in_cofdm_hierarchy",
                  "in_cofdm_rate", "in_cofdm_interval", "in_cofdm_mode", "in_cofdm_other", "in_cofdm_net_id"});
        return m;
    }();
    const auto it = keys.find(code);
    return it == keys.end() ? QString() : it->second;
}

bool SettingsStore::SetDeviceField(int code, int entry, const QString& value, int item) {
    const QString key = DeviceFieldKey(code);
    const QString section = m_window.DeviceSection();
    if (key.isEmpty() || section.isEmpty())
        return false;
    // Reuses the handle already open and opens one only when there is none yet.
    TMyIniFile& ini = *(SettingsObject ? SettingsObject.get() : &OpenSettings());
    std::optional<QString> newValue;
    // The old value is not read here, and entry and item are ignored.
    if (code == 801) {
        newValue = value;
    } else {
        const QString v = ini.ReadString(section, key, QString());
        // The network id and name entries (output and input), and the logical
        // channel list, are whole values of their entry, not comma lists.
        const bool wholeEntry = code == 15 || code == 27 || code == 40 || code == 41 || code == 800;
        // Some empty forms give the service-list and private lists 40 slots a
        // section while their free-slot search goes to 80.
        const int growTo = code >= 61 && code <= 74 ? nitvalues::DescriptorSlots : 0;
        // The new value is built from the old one, so the other entries are carried over. Code 27
        // with entry 2 puts the text in place of the whole second section, whatever item says;
        // code 16 changes one item inside that section. A failed step leaves newValue unset.
        if (nitvalues::SectionCount(v) >= entry) {
            const auto newEntry = wholeEntry ? std::optional<QString>(value)
                                             : nitvalues::ReplaceSlot(nitvalues::Section(v, entry), item, value, growTo);
            if (newEntry)
                newValue = nitvalues::ReplaceSection(v, entry, *newEntry);
        }
    }
    // The limit applies to the whole rebuilt value, not to the text passed in, so a short item can
    // be refused when its list is nearly full.
    if (!newValue || newValue->size() > nitvalues::MaxValueLength)
        return false;
    ini.WriteString(section, key, *newValue);
    return true;
}
