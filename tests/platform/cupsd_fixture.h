// A private CUPS scheduler for printing tests: cupsd on its own port and in
// its own folder (never the machine's), raw queues whose device is a socket
// served by socat that appends every byte it receives to a file.
//
// Use: PrivateCupsd cupsd; if (!cupsd.Start(&why)) GTEST_SKIP() << why;
// then AddRawQueue, print through libcups (CUPS_SERVER points at it), and
// WaitReceived. Everything it started is stopped, by process id, when it
// goes out of scope.
#pragma once
#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tl_test {

class PrivateCupsd {
 public:
  PrivateCupsd() = default;
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;
  ~PrivateCupsd() {
    Stop();
    for (auto& [name, q] : queues_) StopPid(&q.socat, true);
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

  // Starts cupsd (again, after Stop, on the same port and folder) and points
  // libcups at it. False, with the reason, when cupsd cannot start at all.
  bool Start(std::string* why) {
    if (dir_.empty() && !MakeFolder(why)) return false;
    const char* argv[] = {"cupsd", "-f", "-c", conf_.c_str(), "-s", files_.c_str(), nullptr};
    cupsd_ = Spawn(FindTool("cupsd"), argv, dir_ + "/cupsd.out", false);
    if (cupsd_ <= 0) {
      *why = "cupsd cannot be started (install cups-daemon)";
      return false;
    }
    for (int i = 0; i < 200; ++i) {
      if (Connects(port_)) return true;
      int status;
      if (waitpid(cupsd_, &status, WNOHANG) == cupsd_) {
        cupsd_ = 0;
        *why = "cupsd ended at start: " + Tail(dir_ + "/log/error_log") + Tail(dir_ + "/cupsd.out");
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    *why = "cupsd did not listen on port " + std::to_string(port_) + " within 5 s";
    Stop();
    return false;
  }

  // Stops cupsd (SIGTERM, then SIGKILL) and waits for it.
  void Stop() { StopPid(&cupsd_, false); }

  // Adds an enabled raw queue on a socket device served by a new socat
  // listener; make_default makes it the server's default destination.
  bool AddRawQueue(const std::string& name, bool make_default, std::string* why) {
    Queue q;
    q.port = FreePort();
    q.file = dir_ + "/received-" + name + ".bin";
    std::ofstream(q.file, std::ios::binary).close();
    std::string listen = "TCP-LISTEN:" + std::to_string(q.port) + ",bind=127.0.0.1,reuseaddr,fork";
    std::string out = "OPEN:" + q.file + ",creat,append";
    const char* sargv[] = {"socat", "-u", listen.c_str(), out.c_str(), nullptr};
    q.socat = Spawn(FindTool("socat"), sargv, dir_ + "/socat-" + name + ".out", true);
    if (q.socat <= 0) {
      *why = "socat cannot be started (install socat)";
      return false;
    }
    queues_[name] = q;
    bool listening = false;
    for (int i = 0; i < 200 && !listening; ++i) {
      listening = Connects(q.port);
      if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!listening) {
      *why = "socat did not listen";
      return false;
    }
    std::string uri = "socket://127.0.0.1:" + std::to_string(q.port);
    if (!Run({"lpadmin", "-p", name, "-E", "-v", uri, "-m", "raw"}, why)) return false;
    if (make_default && !Run({"lpadmin", "-d", name}, why)) return false;
    return true;
  }

  // The bytes the queue's device received so far.
  std::string Received(const std::string& name) const {
    auto it = queues_.find(name);
    if (it == queues_.end()) return "";
    std::ifstream f(it->second.file, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // Waits (up to ms) until the device has received at least n bytes.
  std::string WaitReceived(const std::string& name, size_t n, int ms = 10000) const {
    std::string got;
    for (int waited = 0;; waited += 20) {
      got = Received(name);
      if (got.size() >= n || waited >= ms) return got;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  int port() const { return port_; }
  const std::string& dir() const { return dir_; }

 private:
  struct Queue {
    int port = 0;
    pid_t socat = 0;
    std::string file;
  };

  static std::string FindTool(const std::string& name) {
    for (const char* d : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
      std::string p = std::string(d) + name;
      if (access(p.c_str(), X_OK) == 0) return p;
    }
    return name;
  }

  static int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
    if (s >= 0) close(s);
    return port;
  }

  static bool Connects(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    bool ok = s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (s >= 0) close(s);
    return ok;
  }

  static std::string Tail(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string s = ss.str();
    return s.size() > 600 ? s.substr(s.size() - 600) : s;
  }

  // Starts a program with its output in a log file; own_group puts it in a
  // process group of its own (socat's per-connection children go with it).
  static pid_t Spawn(const std::string& path, const char* const* argv, const std::string& log,
                     bool own_group) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    if (own_group) {
      posix_spawnattr_setflags(&at, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&at, 0);
    }
    pid_t pid = 0;
    int rc = posix_spawn(&pid, path.c_str(), &fa, &at, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&at);
    return rc == 0 ? pid : 0;
  }

  static void StopPid(pid_t* pid, bool group) {
    if (*pid <= 0) return;
    kill(group ? -*pid : *pid, SIGTERM);
    int status;
    for (int i = 0; i < 250; ++i) {
      if (waitpid(*pid, &status, WNOHANG) == *pid) {
        *pid = 0;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(group ? -*pid : *pid, SIGKILL);
    waitpid(*pid, &status, 0);
    *pid = 0;
  }

  bool Run(std::vector<std::string> args, std::string* why) {
    std::vector<const char*> argv;
    for (auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    std::string log = dir_ + "/tools.out";
    pid_t pid = Spawn(FindTool(args[0]), argv.data(), log, false);
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      *why = args[0] + " failed: " + Tail(log);
      return false;
    }
    return true;
  }

  bool MakeFolder(std::string* why) {
    char tmpl[] = "/tmp/tl-cupsd-XXXXXX";
    if (!mkdtemp(tmpl)) {
      *why = "no temporary folder";
      return false;
    }
    dir_ = tmpl;
    chmod(dir_.c_str(), 0755);
    port_ = FreePort();
    // cupsd refuses to run its jobs as root: as root it becomes lp, else it
    // stays the current user.
    std::string user_name = "lp", group_name = "lp";
    uid_t uid = 0;
    gid_t gid = 0;
    if (geteuid() == 0) {
      if (passwd* pw = getpwnam("lp")) uid = pw->pw_uid, gid = pw->pw_gid;
    } else {
      uid = geteuid();
      gid = getegid();
      if (passwd* pw = getpwuid(uid)) user_name = pw->pw_name;
      if (struct group* gr = getgrgid(gid)) group_name = gr->gr_name;
    }
    for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log"}) {
      std::string p = dir_ + "/" + sub;
      mkdir(p.c_str(), 0775);
      if (chown(p.c_str(), uid, gid) != 0) {
      }
    }
    conf_ = dir_ + "/cupsd.conf";
    files_ = dir_ + "/cups-files.conf";
    std::ofstream c(conf_);
    c << "Listen 127.0.0.1:" << port_ << "\n"
      << "WebInterface No\nBrowsing No\nDefaultAuthType None\nLogLevel warn\n"
      << "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
      << "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n"
      << "<Policy default>\n<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n</Policy>\n";
    c.close();
    std::ofstream f(files_);
    f << "ServerRoot " << dir_ << "\nRequestRoot " << dir_ << "/spool\n"
      << "TempDir " << dir_ << "/spool/tmp\nCacheDir " << dir_ << "/cache\n"
      << "StateDir " << dir_ << "/state\nAccessLog " << dir_ << "/log/access_log\n"
      << "ErrorLog " << dir_ << "/log/error_log\nPageLog " << dir_ << "/log/page_log\n"
      << "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\nSandboxing Relaxed\n"
      << "User " << user_name << "\nGroup " << group_name << "\n";
    f.close();
    if (!c || !f) {
      *why = "cannot write the cupsd configuration in " + dir_;
      return false;
    }
    // Clients of this process (libcups, lpadmin) talk to this cupsd only.
    std::string server = "127.0.0.1:" + std::to_string(port_);
    setenv("CUPS_SERVER", server.c_str(), 1);
    unsetenv("LPDEST");
    unsetenv("PRINTER");
    cupsSetServer(server.c_str());
    return true;
  }

  std::string dir_, conf_, files_;
  int port_ = 0;
  pid_t cupsd_ = 0;
  std::map<std::string, Queue> queues_;
};

// The number of pages of a PDF document as cairo writes it: its page
// objects ("/Type /Page", not "/Type /Pages").
inline int PdfPageObjects(const std::string& pdf) {
  int n = 0;
  const std::string key = "/Type /Page";
  for (size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1))
    if (at + key.size() >= pdf.size() || pdf[at + key.size()] != 's') ++n;
  return n;
}

}  // namespace tl_test
