/* Makes the program-read stream: the stream ffmpeg muxed (two programs, the
 * SDT with long service names), its PAT and the PMT of program 1 replaced by
 * sections of libdvbpsi's generators: a PAT with the network entry
 * (program 0), a cable NIT with a service list and logical channels, a CAT
 * and a PMT with a CA descriptor. Usage: program_read_sections in.ts out.ts */
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

/* libdvbpsi's headers need this order. */
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/cat.h>
#include <dvbpsi/nit.h>
#include <dvbpsi/pat.h>
#include <dvbpsi/pmt.h>

#include <stdlib.h>
#include <string.h>

static unsigned char counters[0x2000];

static void message(dvbpsi_t *handle, const dvbpsi_msg_level_t level, const char *msg) {
    (void)handle;
    (void)level;
    fprintf(stderr, "dvbpsi: %s\n", msg);
}

/* Each section in whole packets of its PID. */
static void write_sections(FILE *out, int pid, dvbpsi_psi_section_t *section) {
    for (; section; section = section->p_next) {
        const int size = (int)(section->p_payload_end - section->p_data) + 4;
        int at = 0, first = 1;
        while (at < size) {
            unsigned char packet[188];
            memset(packet, 0xFF, sizeof packet);
            packet[0] = 0x47;
            packet[1] = (unsigned char)((first ? 0x40 : 0) | (pid >> 8));
            packet[2] = (unsigned char)(pid & 0xFF);
            packet[3] = (unsigned char)(0x10 | (counters[pid]++ & 0x0F));
            int p = 4;
            if (first)
                packet[p++] = 0;
            const int n = size - at < 188 - p ? size - at : 188 - p;
            memcpy(packet + p, section->p_data + at, (size_t)n);
            at += n;
            first = 0;
            fwrite(packet, 1, sizeof packet, out);
        }
    }
}

int main(int argc, char **argv) {
    if (argc != 3)
        return 2;
    FILE *in = fopen(argv[1], "rb"), *out = fopen(argv[2], "wb");
    if (!in || !out)
        return 1;
    dvbpsi_t *handle = dvbpsi_new(message, DVBPSI_MSG_WARN);

    dvbpsi_pat_t *pat = dvbpsi_pat_new(1, 0, true);
    dvbpsi_pat_program_add(pat, 0, 0x0010);
    dvbpsi_pat_program_add(pat, 1, 0x1000);
    dvbpsi_pat_program_add(pat, 2, 0x1001);
    dvbpsi_psi_section_t *s = dvbpsi_pat_sections_generate(handle, pat, 253);
    write_sections(out, 0x0000, s);
    dvbpsi_DeletePSISections(s);
    dvbpsi_pat_delete(pat);

    /* Network 0x3001: its name, then transport stream 1 with a cable
       delivery (474 MHz, 6.875 Msymbol/s, 64-QAM), its two services and
       their logical channels. */
    dvbpsi_nit_t *nit = dvbpsi_nit_new(0x40, 0x3001, 0x3001, 0, true);
    unsigned char name[] = "Hubdesk Cable";
    dvbpsi_nit_descriptor_add(nit, 0x40, (uint8_t)strlen((char *)name), name);
    dvbpsi_nit_ts_t *ts = dvbpsi_nit_ts_add(nit, 1, 0x3001);
    unsigned char cable[] = {0x04, 0x74, 0x00, 0x00, 0xFF, 0xF2, 0x03, 0x00, 0x68, 0x75, 0x0F};
    dvbpsi_nit_ts_descriptor_add(ts, 0x44, sizeof cable, cable);
    unsigned char services[] = {0x00, 0x01, 0x01, 0x00, 0x02, 0x01};
    dvbpsi_nit_ts_descriptor_add(ts, 0x41, sizeof services, services);
    unsigned char channels[] = {0x00, 0x01, 0xFC, 0x0B, 0x00, 0x02, 0xFC, 0x0C};
    dvbpsi_nit_ts_descriptor_add(ts, 0x83, sizeof channels, channels);
    s = dvbpsi_nit_sections_generate(handle, nit, 0x40);
    write_sections(out, 0x0010, s);
    dvbpsi_DeletePSISections(s);
    dvbpsi_nit_delete(nit);

    /* CA system 0x0B00, EMM PID 0x0064. */
    dvbpsi_cat_t *cat = dvbpsi_cat_new(0, true);
    unsigned char emm[] = {0x0B, 0x00, 0xE0, 0x64};
    dvbpsi_cat_descriptor_add(cat, 0x09, sizeof emm, emm);
    s = dvbpsi_cat_sections_generate(handle, cat);
    write_sections(out, 0x0001, s);
    dvbpsi_DeletePSISections(s);
    dvbpsi_cat_delete(cat);

    /* Program 1: its audio on 0x0100, scrambled with ECMs on 0x0065. */
    dvbpsi_pmt_t *pmt = dvbpsi_pmt_new(1, 0, true, 0x0100);
    unsigned char ecm[] = {0x0B, 0x00, 0xE0, 0x65};
    dvbpsi_pmt_descriptor_add(pmt, 0x09, sizeof ecm, ecm);
    dvbpsi_pmt_es_add(pmt, 0x03, 0x0100);
    s = dvbpsi_pmt_sections_generate(handle, pmt);
    write_sections(out, 0x1000, s);
    dvbpsi_DeletePSISections(s);
    dvbpsi_pmt_delete(pmt);

    /* ffmpeg's stream without its PAT and its PMT of program 1. */
    unsigned char packet[188];
    while (fread(packet, 1, sizeof packet, in) == sizeof packet) {
        const int pid = ((packet[1] & 0x1F) << 8) | packet[2];
        if (pid != 0x0000 && pid != 0x1000)
            fwrite(packet, 1, sizeof packet, out);
    }
    dvbpsi_delete(handle);
    fclose(in);
    return fclose(out) == 0 ? 0 : 1;
}
