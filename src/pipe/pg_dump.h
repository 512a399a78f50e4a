// Program-group dumps: a text file ("<prefix>_<number>.pgd") that records a process group and the payload
// buffers of its terminals, for replaying or inspecting what the PSYS was given.
//
// Results are small positive codes: 0 success, 1 a terminal index without terminal, 2 the file cannot be
// opened, 5 the file cannot be written or closed, 14 a missing argument (null file, name or address, device
// address 0), 22 a payload that is not in the buffer table or has size 0.
#pragma once

#include <cstdint>
#include <cstdio>

#include "psys/psys_records.h"

enum : int32_t
{
    KA_PGD_OK = 0,
    KA_PGD_NO_TERMINAL = 1,
    KA_PGD_OPEN_FAILED = 2,
    KA_PGD_WRITE_FAILED = 5,
    KA_PGD_MISSING_ARGUMENT = 14,
    KA_PGD_NO_PAYLOAD = 22,
};

inline constexpr uint32_t KA_PGD_MAX_NAME = 1023;

// One payload buffer known to the caller; payloads are found by their device address.
struct ka_pgd_buffer_entry
{
    uint64_t host_address;
    uint32_t device_address;
    uint32_t size;
};
static_assert(sizeof(ka_pgd_buffer_entry) == 16);

struct ka_pgd_process_group_desc
{
    uint64_t host_address;
    uint32_t device_address;
    const ka_pgd_buffer_entry *buffers;
    uint16_t buffer_count;
};

int32_t ka_pgd_open(const char *prefix, uint32_t number, FILE **file);
int32_t ka_pgd_close(FILE *file);
int32_t ka_pgd_write_info(uint32_t number, FILE *file);
// With words set and a size of at least 4, one line per whole 32-bit word of the buffer follows the record.
int32_t ka_pgd_write_buffer(const char *name, uint64_t host_address, uint32_t device_address, uint32_t size, bool words,
                            bool input, FILE *file);
int32_t ka_pgd_write_link(const char *group_name, uint64_t field_host_address, uint32_t device_address, FILE *file);
// 0 with nothing written for a terminal kind without payload record or a terminal without buffer address.
int32_t ka_pgd_write_terminal_payload(const char *group_name, const ka_qmz_terminal *terminal,
                                      const ka_pgd_buffer_entry *buffers, uint16_t buffer_count, FILE *file);
int32_t ka_pgd_dump_process_group(const char *prefix, const ka_pgd_process_group_desc *desc, uint32_t number);
int32_t ka_pgd_dump_process_group_light(const char *prefix, const ka_pgd_process_group_desc *desc, uint32_t number);
