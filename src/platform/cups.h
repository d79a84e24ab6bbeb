// Printers: the CUPS destinations of the print server, and jobs streamed to
// them. A printer of the program is a CUPS destination of the same name; the
// default printer is CUPS's default destination (LPDEST, PRINTER, the user's
// lpoptions, then the server's default).
//
// The server is the one libcups finds (CUPS_SERVER, client.conf, the local
// scheduler). Nothing here knows the runtime: results are plain, errors come
// back as text for the caller to record.
//
// Life of a job:
//
//     (CupsJob{}) --CupsJobStart ok--> streaming --CupsJobWrite ok--+
//          |                             |   ^                     |
//          | fails: nothing at server    |   +---------------------+
//          v                             |--CupsJobFinish ok--> accepted (will print)
//       (none)                           |--CupsJobFinish / CupsJobWrite fail,
//                                        |  CupsJobCancel--> cancelled (nothing printed)
//
// Invariants:
//   1. A job is reported accepted only when the scheduler answered the end
//      of its document with success; every other ending cancels it, so a
//      failure is never a half-printed document reported as printed.
//   2. One CupsJob owns one job id; after Finish or Cancel it owns nothing.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace tl {

// MIME types of a job's document.
constexpr const char* kCupsFormatRaw = "application/vnd.cups-raw";
constexpr const char* kCupsFormatPdf = "application/pdf";

// At most this many destinations are listed (a print server with more is
// cut, in CUPS's order).
constexpr size_t kCupsMaxDests = 256;

struct CupsDest {
  std::string name;
  bool is_default;
};

// Whether the print server has a destination of that name. False for an
// empty name or a server that cannot be reached.
bool CupsDestExists(const std::string& name);
// The default destination's name; false when there is none (or no server).
bool CupsDefaultDest(std::string* name);
// The destinations, the default one marked, in the server's (name) order.
// Empty when there are none or no server.
std::vector<CupsDest> CupsDestList();

// A destination's page: its default media in hundredths of millimetres and
// its default resolution in dots per inch. Destinations that do not say (raw
// queues) get A4 at 300 dpi; the result says whether the server told.
struct CupsPage {
  int width_hmm;
  int length_hmm;
  int dpi;
};
bool CupsDestPage(const std::string& name, CupsPage* page);

struct CupsJob {
  int id = 0;  // 0: no job
  std::string dest;
  bool document_open = false;
  void* conn = nullptr;  // the job's own connection to the server (http_t)
};
// Creates a job on the destination with the title and starts its one
// document of the given format. False, with the reason in *err and nothing
// left at the server, when the destination does not exist or the server
// refuses.
bool CupsJobStart(const std::string& dest, const std::string& title, const char* format,
                  CupsJob* job, std::string* err);
// Streams bytes into the job's document. False when the server did not take
// them all (the job is then cancelled, *err says why).
bool CupsJobWrite(CupsJob* job, const char* data, size_t n, std::string* err);
// Ends the document. True only when the scheduler accepted the whole job;
// false (job cancelled, *err says why) otherwise.
bool CupsJobFinish(CupsJob* job, std::string* err);
// Cancels the job (if any) and forgets it. Never fails.
void CupsJobCancel(CupsJob* job);

}  // namespace tl
