// Register-bank entries: a DMA engine is configured through four banks (transfer, region, span and unit
// descriptors), each entry written in compact or full form by the device's bank kind; and the packing of the
// register ids device modules name device registers by.
#pragma once

#include <cstdint>

inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_BANK_KINDS = 5;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_FULL_ENTRY_SIZE = 64;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_COMPACT_ENTRY_SIZE = 16;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_COMPACT_UNIT_SIZE = 4;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_BANK_TAIL_SIZE = 12;

// Source descriptors of banks 0 to 3, in words.
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_TRANSFER_WORDS = 12;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_REGION_WORDS = 9;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_SPAN_WORDS = 8;
inline constexpr uint32_t KA_QMZ_PROGRAM_CONTROL_INIT_UNIT_WORDS = 4;

// The bank kind of a register-bank device index (the same number); kinds 0 to 2 write compact entries.
uint32_t ka_qmz_program_control_init_bank_kind(uint32_t device_index);
bool ka_qmz_program_control_init_bank_is_compact(uint32_t bank_kind);
// Entries bank b of a kind holds; 0 for an unknown kind or bank.
uint32_t ka_qmz_program_control_init_bank_limit(uint32_t bank_kind, uint32_t bank);
// The engine's place in the device address space.
uint32_t ka_qmz_program_control_init_bank_base_address(uint32_t bank_kind);

// The bytes written (16 or 64; 4 or 64 for bank 3), or -1 with nothing written when the entry number is not
// below the bank's limit for the kind. Compact is any nonzero value.
int32_t ka_qmz_program_control_init_write_bank0_entry(uint32_t bank_kind, uint32_t entry, int32_t compact,
                                                      const uint32_t transfer[12], uint8_t *destination);
int32_t ka_qmz_program_control_init_write_bank1_entry(uint32_t bank_kind, uint32_t entry, int32_t compact,
                                                      const uint32_t region[9], uint8_t *destination);
int32_t ka_qmz_program_control_init_write_bank2_entry(uint32_t bank_kind, uint32_t entry, int32_t compact,
                                                      const uint32_t span[8], uint8_t *destination);
int32_t ka_qmz_program_control_init_write_bank3_entry(uint32_t bank_kind, uint32_t entry, int32_t compact,
                                                      const uint32_t unit[4], uint8_t *destination);

uint32_t ka_qmz_program_control_init_bank0_entry_size(uint32_t bank_kind, int32_t compact);
uint32_t ka_qmz_program_control_init_bank1_entry_size(uint32_t bank_kind, int32_t compact);
uint32_t ka_qmz_program_control_init_bank2_entry_size(uint32_t bank_kind, int32_t compact);
uint32_t ka_qmz_program_control_init_bank3_entry_size(uint32_t bank_kind, int32_t compact);
uint32_t ka_qmz_program_control_init_bank_entry_offset(uint32_t bank_kind, uint32_t position, int32_t compact);
uint32_t ka_qmz_program_control_init_bank3_entry_offset(uint32_t bank_kind, uint32_t position, int32_t compact);

// The 12-byte part-8 record from three words: word 1, word 2, word 0's low byte widened. Returns 12.
int32_t ka_qmz_program_control_init_write_bank_tail(uint32_t bank_kind, uint32_t entry, const uint32_t source[3],
                                                    uint8_t *destination);
uint32_t ka_qmz_program_control_init_get_fixed_size_12();

// ((b + 64 a) << 20) + c in 32 bits.
uint32_t ka_qmz_program_control_init_make_device_id(uint32_t ignored, uint32_t a, int32_t b, uint32_t c);
