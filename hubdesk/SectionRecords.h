#pragma once
// The main window's text records of parsed PSI sections. Every field is a
// text: hex digits upper case, decimal numbers without leading zeros. The
// single-channel multiplexer's parse wrappers fill them; the NIT editors,
// the NIT store and the device parameter pages read them.
#include <QString>

#include <array>

// One entry of a program association section.
struct PAT {
    QString program_number; // decimal
    QString PID;            // 4 hex digits: the program_map_PID, for program 0 the network PID
};
// Filled from the first entry; the ones after the last parsed entry are empty.
using mux_pat_table = std::array<PAT, 500>;

struct PMT {
    QString program_number; // decimal
    QString PCR_PID;        // 4 hex digits
    // "9,4,11.0.225.0.,": tag, length, every byte with ".", then "," (decimal).
    std::array<QString, 50> descriptors;
    // "2,257,10.4.101-110-103-0-.,": stream_type, PID, then each descriptor
    // as tag, length, every byte with "-", then "." and "," (decimal).
    std::array<QString, 50> streams;
};

struct SDT {
    QString transport_stream_id; // decimal
    QString original_network_id; // 4 hex digits
    // "1,0,-1,4,0,72.5.1-0-0-0-0-.,": service_id, EIT_schedule_flag,
    // EIT_present_following_flag, running_status, free_CA_mode (flags "0" or
    // "-1"), then the descriptors one after the other (tag, length, every byte
    // with "-", then "."), then ",".
    std::array<QString, 70> services;
};

struct NIT {
    QString network_id; // 4 hex digits
    // "64,3,41.42.43.,": tag, length (decimal), every byte as 2 hex digits
    // with ".", then ",".
    std::array<QString, 80> descriptors;
    // "1,0001,65.2.00-01-.,": transport_stream_id (decimal),
    // original_network_id (4 hex digits), then each descriptor as tag,
    // length (decimal), every byte as 2 hex digits with "-", then "." and ",".
    std::array<QString, 80> transport_streams;
};

// One CA descriptor of a conditional access section.
struct CAT {
    QString CA_system_id; // decimal
    QString CA_PID;       // 4 hex digits
    // "2-7-9-": the number of private bytes, then every byte, each with "-"
    // (decimal); all of them, up to 255.
    QString private_data;
};
using mux_cat_table = std::array<CAT, 500>;
