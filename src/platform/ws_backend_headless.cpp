// The headless backend: no display at all. The desktop surface stays in
// memory (tests read its pixels, scripts save it as PNG), input comes only
// from WsInject* (tests) and the input script, and time is the window
// system's virtual clock, which moves only when told to.
#include "platform/ws_internal.h"

namespace tl {

namespace {

bool Open(int* w, int* h, const std::string&, std::string*) {
  if (*w == 0) *w = 1024;
  if (*h == 0) *h = 768;
  return true;
}

void Close() {}
void Present(SDL_Surface*) {}
void Poll(int) {}

}  // namespace

const Backend kBackendHeadless = {"headless", Open, Close, Present, Poll, nullptr, false};

}  // namespace tl
