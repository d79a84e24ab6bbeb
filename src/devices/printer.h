// Printer parameters and the byte conversions of the device layer: the
// printer-parameter file "VMPRNP00.DAT", the code-page conversion table and
// the replacement of in-text control codes by a printer's escape sequences.
//
// "VMPRNP00.DAT" (in the APPPATH_DEFAULT folder): a 160-byte header that is
// never read, then 96-byte printer entries numbered from 1. Entry 0 is built
// in: 96 zero bytes but byte 80 = 80 (width) and byte 88 = 72 (page length).
// An entry is twelve 8-byte slots; a slot's content is its bytes without
// trailing zero bytes:
//   slots 0..9  the sequences for control codes 0x0F 0x12 0x0E 0x14 0x10 0x11
//               0x1C 0x1D 0x1E 0x1F (even slots switch a mode on, odd off)
//   slot 10     first byte: default width
//   slot 11     first byte: default page length
// The table is read on first use and kept in environment item 9.0 (entries
// 0..6: only the models LPT1..LPT6 use the file's entries).
#pragma once
#include <cstdint>

#include "core/strarea.h"

namespace tl {

constexpr uint16_t kPrinterHeaderSize = 160;
constexpr uint16_t kPrinterEntrySize = 96;
constexpr uint16_t kPrinterSlotSize = 8;
constexpr uint16_t kPrinterModels = 6;  // entries 1..6 can be used
constexpr uint16_t kPrinterSlotWidth = 10;
constexpr uint16_t kPrinterSlotPageLength = 11;
// The control codes that slots 0..9 replace, in slot order.
// ORDER CONTROLCODES
constexpr char kControlCodes[10] = {0x0F, 0x12, 0x0E, 0x14, 0x10, 0x11, 0x1C, 0x1D, 0x1E, 0x1F};

// Slot content of a model's entry (entry 0 when the file lacks the model's),
// as a view valid until the environment store changes. Loads the file on
// first use; a missing file leaves entry 0 alone.
DynString PrinterSlot(uint16_t model, uint16_t slot);
// The first byte of a slot (0 when the slot is empty).
uint8_t PrinterSlotByte(uint16_t model, uint16_t slot);
// Forgets the loaded table (the next use reads the file again).
void PrinterTableReset();

// Converts text for a device of that kind byte and model: code-page
// conversion (not for PDF), then each control code replaced by the model's
// sequence on control-code devices (0x40), removed on others (not for PDF).
// New string; error string 145 when the area is full, 146 when the result
// would pass 65,535 bytes.
DynString DeviceConvert(uint8_t kind, uint16_t model, DynString text);

}  // namespace tl
