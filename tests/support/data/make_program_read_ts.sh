#!/bin/sh
# Makes program_read.ts, the stream every program-read test serves: run once
# by hand (needs ffmpeg, tshark, a C compiler and libdvbpsi-dev); the result
# is committed, so neither tool is a build dependency. tshark's reading of
# the tables is kept beside it in program_read.tshark.txt.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Two programs, each one short audio stream, with service names long enough
# for an SDT of three packets.
name1="Hubdesk Programme One - a service name long enough to stretch the service description table over more than one transport stream packet 0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 end"
name2="Hubdesk Programme Two - a second long service name so that the two service descriptors together need three packets 0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 end"
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "sine=frequency=440:duration=0.1" -f lavfi -i "sine=frequency=880:duration=0.1" \
    -map 0:a -map 1:a -c:a mp2 -b:a 64k \
    -program "program_num=1:title=$name1:st=0" -program "program_num=2:title=$name2:st=1" \
    -metadata service_provider="Hubdesk" -mpegts_transport_stream_id 1 -mpegts_original_network_id 0x3001 \
    -mpegts_pmt_start_pid 0x1000 -mpegts_start_pid 0x0100 -mpegts_flags +resend_headers \
    -f mpegts "$work/ffmpeg.ts"

cc -O2 -o "$work/sections" "$here/program_read_sections.c" $(pkg-config --cflags --libs libdvbpsi)
"$work/sections" "$work/ffmpeg.ts" "$here/program_read.ts"

# The tables as a decoder we did not write reads them.
tshark -r "$here/program_read.ts" -V -Y "mpeg_pat || mpeg_pmt || mpeg_ca || dvb_nit || dvb_sdt" \
    -O mpeg_pat,mpeg_pmt,mpeg_ca,dvb_nit,dvb_sdt,mpeg_descr 2>/dev/null |
    grep -v "^Frame\|^ *\[\|Arrival Time\|Epoch\|Time delta\|Time since" > "$here/program_read.tshark.txt"
for want in "Program Number: 0x0000" "Program Number: 0x0001" "Program Number: 0x0002" \
    "Network ID: 0x3001" "Descriptor Tag: Cable Delivery System Descriptor (0x44)" \
    "Descriptor Tag: Service List Descriptor (0x41)" "System ID: 0x0b00" "CA PID: 0x0065" "Logical Channel Descriptor" "Service Name: Hubdesk Programme One"; do
    grep -qi "$want" "$here/program_read.tshark.txt" || { echo "tshark does not read: $want" >&2; exit 1; }
done
echo "program_read.ts: $(($(wc -c < "$here/program_read.ts") / 188)) packets"
