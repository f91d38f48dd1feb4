#pragma once
// Key groups of a device's NIT values (one section a "\"-entry, one slot a
// ","-item), in the order the NIT resets write them. Every writer of empty
// NIT values takes its keys from here.
#include <QStringList>

namespace nitkeys {

// The input-side twins.
inline QStringList In(const QStringList& keys) {
    QStringList out;
    for (const QString& k : keys)
        out << QStringLiteral("in_") + k;
    return out;
}

// Network keys without the logical channel list (the input side has none).
inline const QStringList& Network() {
    static const QStringList k{"net_id", "net_name", "net_private_des"};
    return k;
}
inline const QStringList& OutputNetwork() {
    static const QStringList k = Network() + QStringList{"net_lcn_des"};
    return k;
}
inline const QStringList& InputNetwork() {
    static const QStringList k = In(Network());
    return k;
}

// The 34 output list keys: cable and satellite, terrestrial, descriptor slots.
inline const QStringList& OutputLists() {
    static const QStringList k{
        "qam_ts_id", "qam_ts_private_des", "qam_net_id", "qam_rf", "qam_symbol_rate", "qam_parameter",
        "qam_FEC_outer", "qam_FEC_inner", "qpsk_ts_id", "qpsk_ts_private_des", "qpsk_net_id", "qpsk_rf",
        "qpsk_symbol_rate", "qpsk_parameter", "qpsk_oribital_position", "qpsk_west_east_flag", "qpsk_FEC_inner",
        "qpsk_modulation", "cofdm_ts_id", "cofdm_net_id", "cofdm_rf", "cofdm_width", "cofdm_constellation",
        "cofdm_hierarchy", "cofdm_rate", "cofdm_interval", "cofdm_mode", "cofdm_other", "service_list_ts_id",
        "service_list_net_id", "service_list", "private_des", "private_des_ts_id", "private_des_net_id"};
    return k;
}
// Cable and satellite delivery keys.
inline QStringList QamQpsk() {
    return OutputLists().mid(0, 18);
}
// Terrestrial delivery keys.
inline QStringList Cofdm() {
    return OutputLists().mid(18, 10);
}
// Service-list and private descriptor-slot keys.
inline QStringList DescriptorLists() {
    return OutputLists().mid(28, 6);
}
// The 34 input list keys (descriptor slots before terrestrial).
inline const QStringList& InputLists() {
    static const QStringList k =
        In(QamQpsk() + QStringList{"service_list_ts_id", "service_list_net_id", "service_list", "private_des_ts_id",
                                   "private_des_net_id", "private_des"} +
           Cofdm());
    return k;
}

// Parallel slot lists: slot n of each list of a group describes the same
// transport stream; the "_ts_id" list, first, tells whether it is taken.
inline const QStringList& CableGroup() {
    static const QStringList k{"qam_ts_id",       "qam_net_id",    "qam_rf",        "qam_symbol_rate",
                               "qam_parameter",   "qam_FEC_outer", "qam_FEC_inner", "qam_ts_private_des"};
    return k;
}
inline const QStringList& SatelliteGroup() {
    static const QStringList k{"qpsk_ts_id",          "qpsk_net_id",      "qpsk_rf",
                               "qpsk_oribital_position", "qpsk_west_east_flag", "qpsk_parameter",
                               "qpsk_symbol_rate",    "qpsk_FEC_inner",   "qpsk_modulation",
                               "qpsk_ts_private_des"};
    return k;
}
inline const QStringList& TerrestrialGroup() {
    static const QStringList k = Cofdm();
    return k;
}
inline const QStringList& ServiceListGroup() {
    static const QStringList k{"service_list_ts_id", "service_list_net_id", "service_list"};
    return k;
}
inline const QStringList& PrivateDesGroup() {
    static const QStringList k{"private_des_ts_id", "private_des_net_id", "private_des"};
    return k;
}

} // namespace nitkeys
