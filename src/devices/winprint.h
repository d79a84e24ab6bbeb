// The drivers behind three device kinds: printers reached through the
// spooler (CUPS destinations, raw jobs: the printer gets the bytes a printer
// port would), printers reached through the print dialog (pages drawn with a
// fixed-pitch font, sent as one PDF job), and the report window (printed
// output shown on screen). The PDF kind has no driver: it stays 148.
//
// Only one spooler device and one print-dialog device can be open at a time
// (each driver keeps one job for the whole process).
#pragma once
#include <cstdint>

#include "core/strarea.h"
#include "devices/device.h"

namespace tl {

// ---- Spooler ----------------------------------------------------------------
// 0 when CUPS has a destination of that name, else 163 (nothing recorded).
Status WinPrinterExists(DynString name);
// Starts a raw job named doc_name on the printer (empty name: CUPS's default
// destination). 0; 141 (INTERNALERROR) when there is no default; 163 with the
// name in the error context when there is no such printer; 172 when another
// spooler device is open. A job that cannot start is not reported here: the
// writes then fail with 172.
Status SpoolerOpen(DynString name, DynString doc_name);
// Streams bytes into the job: 0, or 172 (DEVICEIOERROR) when CUPS took fewer
// bytes or failed (the job is then cancelled: nothing of it prints).
Status SpoolerWrite(const char* bytes, uint16_t length);
// Ends the job: 0 once CUPS has accepted the whole job; 172 when it did not
// (nothing is printed). Nothing open: 0.
Status SpoolerClose();

// ---- Print dialog -----------------------------------------------------------
// Shows the print dialog (the CUPS destinations, the default selected), then
// starts a PDF job on the printer chosen, with pages at its paper size and
// resolution (turned when the device string holds "/LANDSCAPE"). 0; 122
// (UserCanceled) when the dialog is cancelled; 172 when the document cannot
// start or another print-dialog device is open; 179 when the dialog cannot
// be shown.
Status GdiOpen(DynString device_string, DynString doc_name);
// Draws text (CR LF separated lines, paged by the driver). 0 or 172.
Status GdiWrite(const char* bytes, uint16_t length);
// Ends the page and the document and sends the job: 0 once CUPS accepted
// it (a document with nothing drawn sends no job); 172 when it did not.
Status GdiClose();

// ---- Report window ----------------------------------------------------------
// A fresh temporary file opened read-write: its stream number in *stream, 0;
// or 130 (DiskIO).
Status ReportOpen(uint16_t* stream);
// Appends text to the report's file: 0, or 137 (DISKWRITERROR) when short.
Status ReportWrite(uint16_t stream, const char* bytes, uint16_t length);
// Shows the collected text in the report window sized to the device and
// returns when the window is closed. A device carrying an error shows
// nothing and returns it; 146 (STRINGTOOLONG) for 64 MB or more; 130 when
// the file cannot be read. The file is closed (and removed) afterwards.
Status ReportShow(Device* dev);
// Closes and removes the report's file when ReportShow did not. Never fails.
void ReportDiscard(uint16_t stream);

// Installs the spooler, print-dialog and report-window drivers in the device
// table. Harmless to repeat.
void WinPrintInstall();
// Its parts, one for each driver.
void WinPrintInstallSpooler();
void WinPrintInstallDialog();
void WinPrintInstallReport();

}  // namespace tl
