// Printers through the print dialog ("WINPRN"): the user picks a CUPS
// destination in our print dialog, and the text is drawn on pages of that
// printer's paper and resolution with a fixed-pitch font (gdipages.h), as a
// PDF document streamed into one CUPS job.
//
// States of the print-dialog printer (one for the whole process):
//
//     closed --GdiOpen: dialog OK, job and document started--> open
//       ^  \--dialog cancelled (122) / no job (172)--> closed
//       |                                 open --GdiWrite--> open (or 172)
//       +--GdiClose (0 once CUPS accepted the job; nothing drawn: no job)--+
//
// Invariants:
//   1. While open, the job exists and the pages stream into it; the page
//      state's y is 0 until the first line and again after GdiClose.
//   2. A job is reported printed only when the whole PDF reached CUPS and
//      CUPS accepted it; any failure cancels it.
#include <algorithm>
#include <string>
#include <vector>

#include "app/errors.h"
#include "core/status.h"
#include "core/text.h"
#include "devices/device.h"
#include "devices/gdipages.h"
#include "devices/winprint.h"
#include "lang/env.h"
#include "platform/cups.h"
#include "ui/printdialog.h"

namespace tl {

namespace {

struct Dialog {
  bool open = false;
  CupsJob job;
  GdiPages pages;
};
Dialog g_gdi;

Status Fail(Status code, const std::string& context) {
  ErrorRecord(1, ModDevices, code, code);
  return ErrorContext(code, StrMake(context.data(), uint16_t(std::min<size_t>(context.size(), 1024))),
                      true);
}

bool ToJob(void* ctx, const char* data, size_t n) {
  std::string err;
  return CupsJobWrite(static_cast<CupsJob*>(ctx), data, n, &err);
}

// ---- The driver of the device table ----------------------------------------------

Status DrvOpen(Device* dev, DynString) {
  uint16_t m = StrMark();
  Status st = GdiOpen(StrMake(dev->name, dev->name_length), EnvGet(kEnvSecSystem, kEnvItemApDesc));
  StrRelease(m);
  if (st == 0) dev->handle = 0;
  return st;
}

Status DrvWrite(Device*, const char* bytes, uint16_t length) { return GdiWrite(bytes, length); }

Status DrvClose(Device*) { return GdiClose(); }

const DeviceDriver kDialogDriver = {&DrvOpen, &DrvWrite, nullptr, &DrvClose, nullptr};

}  // namespace

Status GdiOpen(DynString device_string, DynString doc_name) {
  if (g_gdi.open) return Fail(DEVICEIOERROR, "another printer is open");
  if (StrIsError(device_string)) return device_string.length;
  const bool landscape = StrView(device_string).find("/LANDSCAPE") != std::string_view::npos;
  std::string title = StrIsError(doc_name) ? "" : std::string(StrView(doc_name));
  if (title.empty()) title = "Tillora";

  // 1. The dialog: every destination, the default one selected.
  std::vector<CupsDest> dests = CupsDestList();
  std::vector<std::string> names;
  int selected = -1;
  for (const CupsDest& d : dests) {
    if (d.is_default) selected = int(names.size());
    names.push_back(d.name);
  }
  int chosen = -1;
  Status st = PrintDialog(names, selected, &chosen);
  if (st == UserCanceled) return UserCanceled;
  if (st) return Fail(st, "PrintDialog");
  const std::string& dest = names[size_t(chosen)];

  // 2. The page of that printer, turned for /LANDSCAPE.
  CupsPage paper;
  CupsDestPage(dest, &paper);
  int horz = 0, vert = 0;
  GdiPageDots(paper.width_hmm, paper.length_hmm, paper.dpi, landscape, &horz, &vert);

  // 3. The document: a PDF job.
  std::string err;
  if (!CupsJobStart(dest, title, kCupsFormatPdf, &g_gdi.job, &err)) return Fail(DEVICEIOERROR, err);
  // 4. The pages with the default font.
  if (GdiPagesBegin(&g_gdi.pages, horz, vert, paper.dpi, title, &ToJob, &g_gdi.job)) {
    CupsJobCancel(&g_gdi.job);
    return Fail(DEVICEIOERROR, dest);
  }
  g_gdi.open = true;
  return 0;
}

Status GdiWrite(const char* bytes, uint16_t length) {
  if (!g_gdi.open) return DEVICEIOERROR;
  return GdiPagesWrite(&g_gdi.pages, bytes, length);
}

Status GdiClose() {
  if (!g_gdi.open) return 0;
  g_gdi.open = false;
  bool drew = false;
  Status st = GdiPagesEnd(&g_gdi.pages, &drew);
  if (st || !drew) {
    // A document that failed, or that has nothing on it: no sheet at all.
    CupsJobCancel(&g_gdi.job);
    return st ? Fail(st, "PDF document") : 0;
  }
  std::string err;
  if (!CupsJobFinish(&g_gdi.job, &err)) return Fail(DEVICEIOERROR, err);
  return 0;
}

void WinPrintInstallDialog() { DeviceDriverSet(kDriverDialog, &kDialogDriver); }

}  // namespace tl
