// Real child processes for the data tests: a forked child runs a body and ends
// with its result as exit status (it never returns into the test framework);
// a pair of pipes lets the test and the child wait for each other; a child
// can be killed outright at a point it reports.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace tl {
namespace datatest {

struct ChildLink {
  int to_child[2] = {-1, -1};
  int to_parent[2] = {-1, -1};
  bool in_child = false;

  bool Open() { return ::pipe(to_child) == 0 && ::pipe(to_parent) == 0; }
  void Send(char c) {
    int fd = in_child ? to_parent[1] : to_child[1];
    (void)!::write(fd, &c, 1);
  }
  // The next byte from the other side; 0 after 20 s or when it is gone.
  char Wait() {
    int fd = in_child ? to_child[0] : to_parent[0];
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    if (::poll(&p, 1, 20000) == 1 && ::read(fd, &c, 1) == 1) return c;
    return 0;
  }
  void Close() {
    for (int* fds : {to_child, to_parent})
      for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0) ::close(fds[i]), fds[i] = -1;
  }
  ~ChildLink() { Close(); }
};

// Runs body in a forked child. Fork before opening any data file: an open
// stream's offset would be shared with the child.
inline pid_t SpawnChild(ChildLink* link, const std::function<int()>& body) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (link) link->in_child = true;
    int r = body();
    std::fflush(nullptr);
    ::_exit(r);
  }
  return pid;
}

// The child's exit status; 128 + the signal when a signal ended it.
inline int ChildExit(pid_t pid) {
  int st = 0;
  if (::waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// Kills the child at once (nothing of it runs any more) and reaps it.
inline int KillChild(pid_t pid) {
  ::kill(pid, SIGKILL);
  return ChildExit(pid);
}

}  // namespace datatest
}  // namespace tl
