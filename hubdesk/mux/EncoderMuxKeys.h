#pragma once
// The low-rate encoder multiplexer's program keys, in the order of its
// program text and program frame.
#include <QStringList>

namespace encmux {

// Input programs the page holds (one flag each in o_mux_info).
constexpr int kInputPrograms = 70;

inline const QStringList& ProgramKeys() {
    static const QStringList keys{"Pro_Name",    "Provider",    "Pro_Type",    "CA_State",    "CA_Sys_ID",
                                  "O_Pro_No",    "N_Pro_No",    "O_pmt_pid",   "N_pmt_pid",   "O_pcr_pid",
                                  "N_pcr_pid",   "O_video_pid", "N_video_pid", "O_audio_pid", "N_audio_pid",
                                  "O_Pri_PID",   "N_Pri_PID",   "O_ECM_PID",   "N_ECM_PID"};
    return keys;
}

} // namespace encmux
