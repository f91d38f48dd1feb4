#pragma once
// Key groups of a device's NIT values (one section a "\"-entry, one slot a
// ","-item). The resetters write whole groups; the order carries no meaning.
#include <QStringList>

namespace nitkeys {

// Cable and satellite delivery keys.
inline const QStringList& QamQpsk() {
    static const QStringList k{"qam_ts_id", "qam_ts_private_des", "qam_net_id", "qam_rf", "qam_symbol_rate",
                               "qam_parameter", "qam_FEC_outer", "qam_FEC_inner", "qpsk_ts_id", "qpsk_ts_private_des",
                               "qpsk_net_id", "qpsk_rf", "qpsk_symbol_rate", "qpsk_parameter", "qpsk_oribital_position",
                               "qpsk_west_east_flag", "qpsk_FEC_inner", "qpsk_modulation"};
    return k;
}
// Terrestrial delivery keys.
inline const QStringList& Cofdm() {
    static const QStringList k{"cofdm_ts_id", "cofdm_net_id", "cofdm_rf", "cofdm_width", "cofdm_constellation",
                               "cofdm_hierarchy", "cofdm_rate", "cofdm_interval", "cofdm_mode", "cofdm_other"};
    return k;
}
// Service list and private descriptor keys.
inline const QStringList& DescriptorLists() {
    static const QStringList k{"service_list_ts_id", "service_list_net_id", "service_list",
                               "private_des_ts_id", "private_des_net_id", "private_des"};
    return k;
}
// The input-side twins.
inline QStringList In(const QStringList& keys) {
    QStringList out;
    for (const QString& k : keys)
        out << QStringLiteral("in_") + k;
    return out;
}

} // namespace nitkeys
