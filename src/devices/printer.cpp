// Printer parameters, code-page conversion and control codes. See printer.h.
#include "devices/printer.h"

#include <cstring>

#include "app/paths.h"
#include "data/stream.h"
#include "devices/device.h"
#include "lang/env.h"

namespace tl {
namespace {

constexpr uint16_t kEnvItemPrinters = 0;  // item 9.0

// The code-page conversion. ORDER CODEPAGE: the three rows line up.
constexpr uint8_t kSource[11] = {0xBA, 0xD1, 0xF1, 0xE1, 0xE9, 0xED, 0xF3, 0xFA, 0x0E, 0x0F, 0x12};
// Entries pair with kSource by index, so byte 0xE1 (index 3) goes out as 0xA0. The last three map
// to themselves so that DeviceConvert can still recognise them as control codes afterwards.
constexpr uint8_t kToPrinter[11] = {0xA7, 0xA5, 0xA4, 0xA0, 0x82, 0xA1,
                                    0xA2, 0xA3, 0x0E, 0x0F, 0x12};
// The blanks make 0x0E, 0x0F and 0x12 keep one column each on devices without control codes, while
// DeviceConvert drops the other seven codes.
constexpr uint8_t kToOther[11] = {0xBA, 0xD1, 0xF1, 0xE1, 0xE9, 0xED, 0xF3, 0xFA, ' ', ' ', ' '};

// Byte maps built from the rows above on first use: 256 entries each.
struct Maps {
  uint8_t printer[256];
  uint8_t other[256];
  int8_t control[256];  // slot of a control code, -1 for other bytes
  bool made = false;
};
Maps g_maps;

const Maps& TheMaps() {
  if (!g_maps.made) {
    for (int b = 0; b < 256; ++b) {
      g_maps.printer[b] = g_maps.other[b] = uint8_t(b);
      g_maps.control[b] = -1;
    }
    // Must follow the identity fill above, because it overrides only the listed bytes.
    for (int i = 0; i < 11; ++i) {
      g_maps.printer[kSource[i]] = kToPrinter[i];
      g_maps.other[kSource[i]] = kToOther[i];
    }
    for (int i = 0; i < 10; ++i) g_maps.control[uint8_t(kControlCodes[i])] = int8_t(i);
    g_maps.made = true;
  }
  return g_maps;
}

// The table as kept in item 9.0: entries 0..n, 96 bytes each. Loads it when
// the item is empty; a table that cannot be stored is rebuilt on each use
// from a static copy.
uint8_t g_fallback[(kPrinterModels + 1) * kPrinterEntrySize];
uint16_t g_fallback_entries = 0;

DynString Table() {
  DynString t = EnvGet(kEnvSecDialog, kEnvItemPrinters);
  // An item shorter than one entry counts as empty, which is how PrinterTableReset forces a
  // reload.
  if (t.length >= kPrinterEntrySize) return t;
  if (g_fallback_entries) return StrMake(g_fallback, uint16_t(g_fallback_entries * kPrinterEntrySize));
  uint8_t table[(kPrinterModels + 1) * kPrinterEntrySize] = {};
  // Bytes 80 and 88 open slots 10 and 11 (10 * 8 and 11 * 8), so a model without an entry of its
  // own still gets a width and a page length.
  table[80] = 80;
  table[88] = 72;
  uint16_t entries = 1;
  uint16_t m = StrMark();
  DynString name = AppPathJoin(StrFromZ("VMPRNP00.DAT"), APPPATH_DEFAULT);
  if (!StrIsError(name)) {
    uint16_t s = StreamOpen(name, kOpenReadOnly | kOpenNoReport);
    if (s < kStreamSlots) {
      uint16_t got = StreamRead(s, kPrinterHeaderSize, kPrinterModels * kPrinterEntrySize,
                                table + kPrinterEntrySize, kPrinterModels * kPrinterEntrySize);
      // The division drops an incomplete last entry: 200 bytes read give 1 + 2 = 3 entries.
      if (got != kNothing) entries = uint16_t(1 + got / kPrinterEntrySize);
      StreamClose(s);
    }
  }
  StrRelease(m);
  DynString bytes = StrMake(table, uint16_t(entries * kPrinterEntrySize));
  if (EnvSet(kEnvSecDialog, kEnvItemPrinters, bytes) == 0)
    return EnvGet(kEnvSecDialog, kEnvItemPrinters);
  std::memcpy(g_fallback, table, bytes.length);
  g_fallback_entries = entries;
  return StrMake(g_fallback, bytes.length);
}

}  // namespace

DynString PrinterSlot(uint16_t model, uint16_t slot) {
  if (slot >= 12) return StrMake("", 0);
  DynString t = Table();
  uint16_t entries = uint16_t(t.length / kPrinterEntrySize);
  uint16_t e = model < entries ? model : 0;
  // Model 2, slot 11 starts at 2 * 96 + 11 * 8 = 280.
  const char* p = t.data + e * kPrinterEntrySize + slot * kPrinterSlotSize;
  uint16_t n = kPrinterSlotSize;
  while (n && p[n - 1] == 0) --n;
  return StrMake(p, n);
}

uint8_t PrinterSlotByte(uint16_t model, uint16_t slot) {
  DynString s = PrinterSlot(model, slot);
  return s.length ? uint8_t(s.data[0]) : 0;
}

void PrinterTableReset() {
  EnvSet(kEnvSecDialog, kEnvItemPrinters, StrMake("", 0));
  // Without this, Table would keep returning the static copy and not read the file again.
  g_fallback_entries = 0;
}

DynString DeviceConvert(uint8_t kind, uint16_t model, DynString text) {
  if (StrIsError(text)) return text;
  // The dialog kind is compared as a whole value first, so whatever bits it shares with the flags
  // cannot select PDF or control-code handling.
  const bool pdf = kind != kDevDialog && (kind & kDevPdf);
  const bool control = kind != kDevDialog && (kind & kDevControl);
  if (pdf) return StrCopy(text);
  const Maps& maps = TheMaps();
  const uint8_t* map = control ? maps.printer : maps.other;
  // The sequences of the ten slots, read once.
  DynString seq[10] = {};
  // Counted in 32 bits because one input byte can grow to 8, which may pass the 16-bit string
  // length before the limit is checked.
  uint32_t size = 0;
  for (uint16_t i = 0; i < text.length; ++i) {
    int8_t c = maps.control[map[uint8_t(text.data[i])]];
    if (c < 0) {
      ++size;
    } else if (control) {
      // An empty slot still yields a non-null pointer, so it is looked up once and then adds
      // nothing to the size.
      if (!seq[c].data) seq[c] = PrinterSlot(model, uint16_t(c));
      size += seq[c].length;
    }
  }
  if (size > kStrMax) return StrError(STRINGTOOLONG);
  DynString out = StrAlloc(uint16_t(size));
  if (StrIsError(out)) return out;
  char* w = out.data;
  // This pass must decide byte for byte as the counting pass did, since the output holds exactly
  // the size counted there.
  for (uint16_t i = 0; i < text.length; ++i) {
    uint8_t b = map[uint8_t(text.data[i])];
    int8_t c = maps.control[b];
    if (c < 0) {
      *w++ = char(b);
    } else if (control && seq[c].length) {
      std::memcpy(w, seq[c].data, seq[c].length);
      w += seq[c].length;
    }
  }
  return out;
}

}  // namespace tl
