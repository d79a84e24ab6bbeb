// CUPS destinations and streamed jobs (see cups.h for the job's life).
//
// Every call goes to the server libcups chooses: the questions about
// destinations through its per-thread default connection (the program has
// one thread), each job through a connection of its own.
//
// Destinations are the scheduler's own queues, asked for by IPP: libcups's
// lookup of a name it does not know browses the network for a second first,
// and the device layer asks about every file name it opens.
//
// A write to a scheduler that has gone away fails on a closed socket; such
// a write must come back as a failure, never end the process, so SIGPIPE is
// held back around each call that sends job data.
#include "platform/cups.h"

#include <cups/cups.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace tl {
namespace {

// The page a destination gets when the server does not say (raw queues).
constexpr CupsPage kDefaultPage = {21000, 29700, 300};

// Holds SIGPIPE back for the life of the guard; a SIGPIPE raised meanwhile
// by this thread is taken off again before the old mask returns.
struct PipeGuard {
  sigset_t old_mask;
  bool was_pending = false;
  PipeGuard() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe, &old_mask);
  }
  ~PipeGuard() {
    if (!was_pending) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      const timespec zero = {0, 0};
      while (sigtimedwait(&pipe, nullptr, &zero) == -1 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  }
};

// CUPS queue names: printable, at most 127 bytes, no blank, "/", "#" or
// "\\" (a name with those could never be a queue, and must not turn into
// another path of the server).
bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 127) return false;
  for (unsigned char c : name)
    if (c <= ' ' || c == 127 || c == '/' || c == '#' || c == '\\') return false;
  return true;
}

std::string LastError(const char* what) {
  std::string e = what;
  const char* text = cupsLastErrorString();
  if (text && *text) e += std::string(": ") + text;
  return e;
}

}  // namespace

bool CupsDestExists(const std::string& name) {
  if (!ValidName(name)) return false;
  char uri[HTTP_MAX_URI];
  if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                       "/printers/%s", name.c_str()) < HTTP_URI_STATUS_OK)
    return false;
  ipp_t* req = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "printer-name");
  ipp_t* resp = cupsDoRequest(CUPS_HTTP_DEFAULT, req, "/");
  bool found = resp && cupsLastError() <= IPP_STATUS_OK_CONFLICTING &&
               ippFindAttribute(resp, "printer-name", IPP_TAG_NAME);
  ippDelete(resp);
  return found;
}

bool CupsDefaultDest(std::string* name) {
  cups_dest_t* d = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (!d) return false;
  *name = d->name ? d->name : "";
  cupsFreeDests(1, d);
  return !name->empty();
}

std::vector<CupsDest> CupsDestList() {
  std::vector<CupsDest> out;
  std::string def;
  if (!CupsDefaultDest(&def)) def.clear();
  ipp_t* req = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "printer-name");
  ipp_t* resp = cupsDoRequest(CUPS_HTTP_DEFAULT, req, "/");
  for (ipp_attribute_t* a = ippFindAttribute(resp, "printer-name", IPP_TAG_NAME);
       a && out.size() < kCupsMaxDests; a = ippFindNextAttribute(resp, "printer-name", IPP_TAG_NAME)) {
    const char* n = ippGetString(a, 0, nullptr);
    if (n && *n) out.push_back(CupsDest{n, def == n});
  }
  ippDelete(resp);
  return out;
}

bool CupsDestPage(const std::string& name, CupsPage* page) {
  *page = kDefaultPage;
  cups_dest_t* d = name.empty() ? nullptr : cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
  if (!d) return false;
  bool told = false;
  cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, d);
  if (info) {
    cups_size_t size;
    // Media outside 5 cm .. 2 m are not pages anyone prints on.
    if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, d, info, 0, &size) && size.width >= 5000 &&
        size.length >= 5000 && size.width <= 200000 && size.length <= 200000) {
      page->width_hmm = size.width;
      page->length_hmm = size.length;
      told = true;
    }
    ipp_attribute_t* res = cupsFindDestDefault(CUPS_HTTP_DEFAULT, d, info, "printer-resolution");
    if (res && ippGetValueTag(res) == IPP_TAG_RESOLUTION) {
      int yres = 0;
      ipp_res_t units = IPP_RES_PER_INCH;
      int xres = ippGetResolution(res, 0, &yres, &units);
      if (units == IPP_RES_PER_CM) xres = xres * 254 / 100;
      if (xres >= 72 && xres <= 2400) page->dpi = xres;
    }
    cupsFreeDestInfo(info);
  }
  cupsFreeDests(1, d);
  return told;
}

// A connection of its own for each job: cancelling a job whose document is
// still being sent means dropping that request mid-way, which only closing
// its connection does.
http_t* Connect() {
  return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000,
                      nullptr);
}

bool CupsJobStart(const std::string& dest, const std::string& title, const char* format,
                  CupsJob* job, std::string* err) {
  CupsJobCancel(job);
  if (dest.empty() || !CupsDestExists(dest)) {
    *err = "no printer named \"" + dest + "\"";
    return false;
  }
  PipeGuard guard;
  http_t* http = Connect();
  if (!http) {
    *err = LastError("the printer server cannot be reached");
    return false;
  }
  job->conn = http;
  job->dest = dest;
  int id = cupsCreateJob(http, dest.c_str(), title.c_str(), 0, nullptr);
  if (id <= 0) {
    *err = LastError("the job could not be created");
    CupsJobCancel(job);
    return false;
  }
  job->id = id;
  if (cupsStartDocument(http, dest.c_str(), id, title.c_str(), format, 1) !=
      HTTP_STATUS_CONTINUE) {
    *err = LastError("the document could not be started");
    CupsJobCancel(job);
    return false;
  }
  job->document_open = true;
  return true;
}

bool CupsJobWrite(CupsJob* job, const char* data, size_t n, std::string* err) {
  if (!job->document_open) {
    *err = "no job is open";
    return false;
  }
  PipeGuard guard;
  http_t* http = static_cast<http_t*>(job->conn);
  // libcups takes at most an int's worth of bytes in one request.
  while (n > 0) {
    size_t piece = std::min<size_t>(n, 1 << 20);
    if (cupsWriteRequestData(http, data, piece) != HTTP_STATUS_CONTINUE) {
      *err = LastError("the printer server did not take the data");
      CupsJobCancel(job);
      return false;
    }
    data += piece;
    n -= piece;
  }
  return true;
}

bool CupsJobFinish(CupsJob* job, std::string* err) {
  if (!job->document_open) {
    *err = "no job is open";
    CupsJobCancel(job);
    return false;
  }
  PipeGuard guard;
  http_t* http = static_cast<http_t*>(job->conn);
  ipp_status_t st = cupsFinishDocument(http, job->dest.c_str());
  job->document_open = false;
  if (st > IPP_STATUS_OK_EVENTS_COMPLETE) {
    *err = LastError("the printer server did not accept the job");
    CupsJobCancel(job);
    return false;
  }
  httpClose(http);
  *job = CupsJob{};
  return true;
}

void CupsJobCancel(CupsJob* job) {
  PipeGuard guard;
  // Closing the connection first drops a document still being sent, so the
  // scheduler never sees its end; then the job itself is cancelled.
  if (job->conn) httpClose(static_cast<http_t*>(job->conn));
  if (job->id > 0) {
    if (http_t* http = Connect()) {
      cupsCancelJob2(http, job->dest.c_str(), job->id, 0);
      httpClose(http);
    }
  }
  *job = CupsJob{};
}

}  // namespace tl
