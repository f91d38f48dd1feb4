#!/usr/bin/env python3
"""Makes the captures a fake single-channel multiplexer serves for a channel
read, from program_read.ts (tables made by ffmpeg and libdvbpsi): run once by
hand, the results are committed.

mux_one_input.ts: an input as the device captures it: PAT, CAT, the two PMTs
back to back in one packet, the SDT of three packets, the NIT, the device's
settings section of the input (rate 30, its PID list) and a stuffing packet.

mux_one_output.ts: the output: the settings section (send SDT only, rate 20,
map words over two packets), the EMM map, the PSI of the two programs, the
service map, the NIT and a stuffing packet.

The device's own sections are written here from their byte layout, not by
the program's builders."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
stream = open(os.path.join(here, "program_read.ts"), "rb").read()
packets = [stream[i:i + 188] for i in range(0, len(stream), 188)]


def crc32_mpeg2(data):
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def section_of(packet):
    """The one-packet section a packet carries (pointer_field 0)."""
    length = ((packet[6] & 0x0F) << 8) | packet[7]
    return packet[5:5 + 3 + length]


def packetize(section, pid, cc=0, step=1):
    """A section in packets of its PID, the last one filled with FF. The
    device heads its own packets 47 5F FF 10, then 47 1F FF 10 (step 0)."""
    out = b""
    payload = b"\x00" + section
    first = True
    while payload:
        head = bytes([0x47, (0x40 if first else 0) | (pid >> 8), pid & 0xFF, 0x10 | (cc & 0x0F)])
        chunk, payload = payload[:184], payload[184:]
        out += head + chunk + b"\xFF" * (184 - len(chunk))
        first = False
        cc += step
    return out


def private_section(table_id, ext, data, section_number=0, last=0, version=3):
    head = bytes([table_id, 0xB0 | ((len(data) + 9) >> 8), (len(data) + 9) & 0xFF]) + ext
    head += bytes([0xC1 | (version << 1), section_number, last])
    body = head + data
    return body + struct.pack(">I", crc32_mpeg2(body))


def word(code, channel, in_pid, out_pid):
    return struct.pack(">I", code << 30 | channel << 26 | in_pid << 13 | out_pid)


STUFFING = bytes([0x47, 0x1F, 0xFF, 0x10]) + b"\xFF" * 184

pat, nit, cat, pmt1, sdt = packets[0], packets[1], packets[2], packets[3], packets[4:7]
pmt2 = packets[7]
# Both PMTs in one packet, one section after the other.
pmts = packetize(section_of(pmt1) + section_of(pmt2), 0x1000)

input_pids = [0x0000, 0x0001, 0x0010, 0x0011, 0x0100, 0x0101, 0x1000, 0x1001, 0x1FFF]
input_settings = private_section(0x00, bytes([0x00, 30]), b"".join(struct.pack(">H", p) for p in input_pids))
capture = pat + cat + pmts + b"".join(sdt) + nit + packetize(input_settings, 0x1FFF, step=0) + STUFFING
open(os.path.join(here, "mux_one_input.ts"), "wb").write(capture)

words = [word(2, 0, 0x1000, 0x1000), word(2, 0, 0x1001, 0x1001), word(0, 0, 0x0100, 0x0100),
         word(0, 0, 0x0101, 0x0101), word(3, 0, 0x0065, 0x0065), word(0, 0, 0x0064, 0x0064), word(0, 0, 0, 0)]
# PIDs passed through from input 2, enough for a second packet.
words += [word(1, 1, 0x0200 + k, 0x0300 + k) for k in range(40)]
settings = private_section(0x00, bytes([0x40, 20]), b"".join(words))
emm_map = private_section(0x01, b"\xFF\xFF", bytes([0x09, 0x06]) + struct.pack(">HHH", 0x0064, 0x0B00, 0x0064) +
                          bytes([0x09, 0x06]) + struct.pack(">HHH", 2 << 13 | 0x0070, 0x0B01, 0x0071), 0, 1)
service_map = private_section(0x01, b"\xFF\xFF", bytes([0x09, 0x09, 0]) + struct.pack(">HHI", 1, 1, 0x46603) +
                              bytes([0x09, 0x09, 0]) + struct.pack(">HHI", 2, 2, 0x40602), 1, 1)
settings_packets = packetize(settings, 0x1FFF, step=0)
assert len(settings_packets) == 2 * 188 and settings_packets[188:193] == bytes([0x47, 0x1F, 0xFF, 0x10, 0x24])
capture = (settings_packets + packetize(emm_map, 0x1FFF, step=0) + pat + cat + b"".join(sdt) + pmts +
           packetize(service_map, 0x1FFF, step=0) + nit + STUFFING)
open(os.path.join(here, "mux_one_output.ts"), "wb").write(capture)
