// A small SCPI instrument on 127.0.0.1 for the device-layer tests: raw
// socket transport, one client at a time (a cleared session reconnects),
// messages ending in a line feed outside definite-length blocks, commands
// split at ';' outside quotes. It keeps an in-memory file system keyed by
// full instrument path, an error queue, a journal of every command (blocks
// as "<head>#<len>") and a few injectable faults.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace cz::test {

class FakeInstrument {
 public:
  // Binds to port 0 on the loopback address, so the kernel picks a free port, which getsockname
  // then reads back. The serving thread starts last, after port_ and dirs_ are set, so Serve never
  // sees them half-built.
  FakeInstrument(std::string idn, std::string options) : idn_(std::move(idn)), options_(std::move(options)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_, 4);
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // These are the known directories for :MMEM:CDIR, and :MMEM:MDIR adds to them. CDIR succeeds
    // only on an exact match, trailing separator included, so "D:\\w" and "D:\\w\\" are different
    // entries.
    dirs_ = {"D:\\", "/var/", "/var/user/", "/var/nerrin/", "/hdd/"};
    thread_ = std::thread([this] { Serve(); });
  }
  // Setting stop_ ends the 50 ms poll loops in Serve, Fill and Babble. So join returns within
  // about one poll step, even while a client stays connected.
  ~FakeInstrument() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }

  std::string Resource() const { return "TCPIP0::127.0.0.1::" + std::to_string(port_) + "::SOCKET"; }

  // ---- state, read and set by tests (under the lock) ----
  std::string File(const std::string& path) {
    std::lock_guard<std::mutex> g(mu_);
    auto it = files_.find(path);
    // An absent path reads as the text <missing>, so a test comparing contents fails visibly
    // instead of matching an empty file.
    return it == files_.end() ? std::string("<missing>") : it->second;
  }
  bool HasFile(const std::string& path) {
    std::lock_guard<std::mutex> g(mu_);
    return files_.count(path) != 0;
  }
  void PutFile(const std::string& path, const std::string& bytes) {
    std::lock_guard<std::mutex> g(mu_);
    // Keys must be full resolved paths such as D:\\x.wv, because the command handler looks files
    // up by the result of Resolve.
    files_[path] = bytes;
  }
  std::vector<std::string> Journal() {
    std::lock_guard<std::mutex> g(mu_);
    return journal_;
  }
  void ClearJournal() {
    std::lock_guard<std::mutex> g(mu_);
    journal_.clear();
  }
  std::vector<double> List(const std::string& key) {
    std::lock_guard<std::mutex> g(mu_);
    // operator[] inserts an empty list for an unknown key, so this returns an empty vector until a
    // LIST:FREQ or LIST:POW block has arrived. The only keys ever filled are "FREQ" and "POW".
    return lists_[key];
  }
  // Counts accepted connections, so a reconnect after a cleared or dropped session shows up as an
  // increment.
  int Connects() const { return connects_; }

  // ---- faults ----
  // "*OPC?" answered "0" in a message holding this text.
  void OpcZeroOn(const std::string& text) { Set(opcZeroOn_, text); }
  // Queue this error after a command holding the text.
  void ErrorAfter(const std::string& text, const std::string& error) {
    std::lock_guard<std::mutex> g(mu_);
    errorOn_ = text;
    errorText_ = error;
  }
  // Close the connection once a block has delivered this many bytes.
  void DropBlockAfter(std::size_t bytes) { dropAfter_ = bytes; }
  // Answer every query that starts with `prefix` with these bytes as they
  // stand (NULs and line feeds included), the terminating line feed added.
  void Answer(const std::string& prefix, const std::string& bytes) {
    std::lock_guard<std::mutex> g(mu_);
    answers_[prefix] = bytes;
  }
  // Once: the reply to a message holding this text goes out without its
  // line feed and is followed by bytes that never end, as fast as the
  // socket takes them (everyMs 0) or one byte every everyMs, until the
  // client drops the connection.
  void BabbleAfter(const std::string& text, int everyMs) {
    std::lock_guard<std::mutex> g(mu_);
    babbleOn_ = text;
    babbleEveryMs_ = everyMs;
  }
  // Put an entry into the error queue.
  void QueueError(const std::string& e) {
    std::lock_guard<std::mutex> g(mu_);
    errors_.push_back(e);
  }

 private:
  // Assigns a string fault field under mu_, because the server thread reads these fields inside
  // Execute and Session.
  void Set(std::string& field, const std::string& v) {
    std::lock_guard<std::mutex> g(mu_);
    field = v;
  }

  // Serves one connection to completion before accepting the next, and later clients wait in the
  // listen backlog. in_ is cleared per connection so that bytes left over from a dropped session
  // never reach the next one.
  void Serve() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      // The 50 ms poll time-out lets the loop recheck stop_ even when no client ever connects.
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      ++connects_;
      in_.clear();
      Session(fd);
      ::close(fd);
    }
  }

  // Buffered input of the current connection.
  bool Fill(int fd) {
    // Waits in 50 ms poll steps until data arrives, the peer closes or stop_ is set. It returns
    // false on close, error or stop, so every reader above unwinds and Session ends.
    for (;;) {
      if (stop_) return false;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[65536];
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      in_.append(buf, static_cast<std::size_t>(n));
      return true;
    }
  }
  // Appends exactly n bytes to out, refilling the buffer as needed. On false, nothing is consumed
  // from in_ and out is left unchanged.
  bool Take(int fd, std::size_t n, std::string* out) {
    while (in_.size() < n) {
      if (!Fill(fd)) return false;
    }
    out->append(in_, 0, n);
    in_.erase(0, n);
    return true;
  }

  // Reads one message (to the line feed outside a block); false on close.
  bool ReadMessage(int fd, std::string* msg) {
    msg->clear();
    // A single quote toggles this state, so a line feed or '#' inside a quoted SCPI string neither
    // ends the message nor starts a block.
    bool inQuote = false;
    for (;;) {
      std::string c;
      if (!Take(fd, 1, &c)) return false;
      msg->push_back(c[0]);
      if (c[0] == '\'') inQuote = !inQuote;
      // A '#' outside quotes starts a definite-length block: one count digit, that many length
      // digits, then the data copied unexamined, line feeds included. For example, #14abcd gives
      // count 1, length 4 and data abcd, while #0 reads an empty block.
      if (!inQuote && c[0] == '#') {
        std::string n;
        if (!Take(fd, 1, &n)) return false;
        msg->push_back(n[0]);
        std::string digits;
        if (!Take(fd, static_cast<std::size_t>(n[0] - '0'), &digits)) return false;
        *msg += digits;
        std::size_t len = digits.empty() ? 0 : std::stoul(digits);
        // This is the drop fault. A block at least as long as the threshold is cut after
        // dropAfter_ bytes, the fault disarms itself, and false makes Serve close the socket.
        // Shorter blocks pass untouched.
        if (dropAfter_ && len >= dropAfter_) {
          std::string part;
          Take(fd, dropAfter_, &part);
          dropAfter_ = 0;
          in_.clear();
          return false;
        }
        if (!Take(fd, len, msg)) return false;
        continue;
      }
      // The terminating line feed is removed, so msg holds only the commands.
      if (c[0] == '\n' && !inQuote) {
        msg->pop_back();
        return true;
      }
    }
  }

  // Runs every command of a message, then sends all their answers as one line. A message without
  // queries sends nothing. replied_ is reset per message because the add helper in Execute uses it
  // to choose the ';' separator.
  void Session(int fd) {
    std::string msg;
    while (ReadMessage(fd, &msg)) {
      std::string reply;
      replied_ = false;
      for (const std::string& cmd : Split(msg)) Execute(cmd, msg, &reply);
      bool babble = false;
      int everyMs = 0;
      {
        std::lock_guard<std::mutex> g(mu_);
        // The babble fault matches the whole message, not a single command, and clearing babbleOn_
        // here makes it fire only once.
        babble = !babbleOn_.empty() && msg.find(babbleOn_) != std::string::npos;
        if (babble) babbleOn_.clear();
        everyMs = babbleEveryMs_;
      }
      if (babble) {
        Babble(fd, reply, everyMs);
        // Returning ends the session: Serve closes the socket and goes back to accepting.
        return;
      }
      if (replied_) {
        reply.push_back('\n');
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
    }
  }

  // Sends head, then filler bytes until the peer is gone or the fake stops.
  void Babble(int fd, std::string head, int everyMs) {
    // The filler is one byte per step when paced, otherwise a 64 KiB chunk that keeps the socket
    // full. The first chunk carries the collected reply without its line feed.
    const std::string filler(everyMs > 0 ? 1 : 65536, 'z');
    for (std::string out = head + filler; !stop_; out = filler) {
      std::size_t at = 0;
      while (at < out.size() && !stop_) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        // A hang-up or error on the socket means the client dropped the connection, which is the
        // only normal way out besides stop_.
        if (p.revents & (POLLERR | POLLHUP)) return;
        ssize_t n = ::send(fd, out.data() + at, out.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        // EAGAIN, EWOULDBLOCK and EINTR only retry after the next poll, while any other send error
        // ends the babble.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
        if (n > 0) at += static_cast<std::size_t>(n);
      }
      if (everyMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
    }
  }

  // Splits at ';' outside single quotes and trims spaces. A block header with count digit 1-9 is
  // copied whole with its data, so ';' or quotes in binary data never split or toggle. For
  // example, "A 1; B '#;'" yields "A 1" and "B '#;'".
  static std::vector<std::string> Split(const std::string& msg) {
    std::vector<std::string> out;
    std::string cur;
    bool q = false;
    for (std::size_t i = 0; i < msg.size(); ++i) {
      char c = msg[i];
      if (c == '#' && !q && i + 1 < msg.size() && msg[i + 1] >= '1' && msg[i + 1] <= '9') {
        std::size_t n = msg[i + 1] - '0';
        std::size_t len = std::stoul(msg.substr(i + 2, n));
        cur += msg.substr(i, 2 + n + len);
        i += 1 + n + len;
        continue;
      }
      if (c == '\'') q = !q;
      if (c == ';' && !q) {
        out.push_back(Trim(cur));
        cur.clear();
      } else {
        cur.push_back(c);
      }
    }
    // Only an empty final piece is dropped; an empty piece between two ';' is kept and reaches
    // Execute as "".
    if (!Trim(cur).empty()) out.push_back(Trim(cur));
    return out;
  }
  // Trims only spaces; a string of nothing but spaces becomes empty.
  static std::string Trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  }
  // The first quoted SCPI string of a command, quotes undoubled.
  static std::string Quoted(const std::string& cmd) {
    std::string out;
    std::size_t i = cmd.find('\'');
    if (i == std::string::npos) return out;
    for (++i; i < cmd.size(); ++i) {
      if (cmd[i] == '\'') {
        if (i + 1 < cmd.size() && cmd[i + 1] == '\'') {
          out.push_back('\'');
          ++i;
          continue;
        }
        break;
      }
      out.push_back(cmd[i]);
    }
    return out;
  }
  std::string Resolve(const std::string& name) const {
    if (name.size() > 1 && name[1] == ':') return name;
    if (!name.empty() && name[0] == '/') return name;
    return cwd_ + name;
  }
  // Splits at the first '#'. The head includes the count and length digits, so :MMEM:DATA
  // 'x',#14abcd gives head :MMEM:DATA 'x',#14 and data abcd. The length digits are not checked
  // against the data again.
  static std::string BlockData(const std::string& cmd, std::string* head) {
    std::size_t h = cmd.find('#');
    std::size_t n = cmd[h + 1] - '0';
    *head = cmd.substr(0, h + 2 + n);
    return cmd.substr(h + 2 + n);
  }

  // Runs under the lock: it journals the command, applies the error fault, tries the canned
  // answers by prefix, then the built-in commands. A matching answer prefix skips everything after
  // it, including any state change the command would have made.
  void Execute(const std::string& cmd, const std::string& msg, std::string* reply) {
    std::lock_guard<std::mutex> g(mu_);
    std::string head;
    // A command counts as a block when its first '#' comes before any quote, with npos for "no
    // quote" being larger than any position, or when it holds ",#". For example, :MMEM:DATA
    // 'f',#14abcd passes only the second test because its quote comes first.
    bool block = cmd.find('#') != std::string::npos && cmd.find('\'') > cmd.find('#');
    block = block || cmd.find(",#") != std::string::npos;
    std::string data = block ? BlockData(cmd, &head) : std::string();
    journal_.push_back(block ? head : cmd);
    // Joins the answers of one message with ';' in command order, for example "1;0".
    auto add = [&](const std::string& r) {
      *reply += (replied_ ? ";" : "") + r;
      replied_ = true;
    };
    // The error fault stays armed, so every later command holding the text queues the error again.
    if (!errorOn_.empty() && cmd.find(errorOn_) != std::string::npos) errors_.push_back(errorText_);
    // answers_ is a sorted map, so when prefixes overlap the alphabetically first match wins.
    for (const auto& [prefix, bytes] : answers_) {
      if (cmd.rfind(prefix, 0) == 0) return add(bytes);
    }
    if (cmd == "*IDN?") add(idn_);
    else if (cmd == "*OPT?") add(options_);
    else if (cmd == "*CLS") errors_.clear();
    else if (cmd == "*OPC?") add(!opcZeroOn_.empty() && msg.find(opcZeroOn_) != std::string::npos ? "0" : "1");
    else if (cmd == ":SYST:ERR?") {
      if (errors_.empty()) add("0,\"No error\"");
      else { add(errors_.front()); errors_.pop_front(); }
    } else if (cmd.rfind(":MMEM:MSIS", 0) == 0) drive_ = Quoted(cmd);
    else if (cmd.rfind(":MMEM:CDIR", 0) == 0) {
      std::string d = Quoted(cmd);
      // A relative name gets the drive set by :MMEM:MSIS in front of it. drive_ starts empty, so
      // before any MSIS the name is used exactly as given.
      std::string full = (d.size() > 1 && d[1] == ':') || d[0] == '/' ? d : drive_ + d;
      if (full.size() == 2 && full[1] == ':') full += '\\';  // "D:" is the drive's top
      // Only a directory already in dirs_ can be entered; otherwise error -256 is queued and cwd_
      // stays unchanged.
      if (dirs_.count(full)) cwd_ = full;
      else errors_.push_back("-256,\"Directory not found\"");
    } else if (cmd.rfind(":MMEM:MDIR", 0) == 0) {
      std::string d = Quoted(cmd);
      dirs_.insert((d.size() > 1 && d[1] == ':') || d[0] == '/' ? d : drive_ + d);
    } else if (cmd.rfind(":MMEM:CAT?", 0) == 0) {
      std::string pat = Quoted(cmd), dir = cwd_, ext;
      if (!pat.empty()) {
        std::size_t star = pat.find('*');
        dir = Resolve(pat.substr(0, star));
        ext = pat.substr(star + 1);
        if (ext == ".*") ext.clear();
      }
      std::string list;
      for (auto& [k, v] : files_) {
        // A key with another separator after the directory prefix lies in a subdirectory and is
        // skipped, so only direct children are listed.
        if (k.rfind(dir, 0) != 0 || k.find_first_of("\\/", dir.size()) != std::string::npos) continue;
        if (!ext.empty() && (k.size() < ext.size() || k.compare(k.size() - ext.size(), ext.size(), ext) != 0)) continue;
        list += ",\"" + k.substr(dir.size()) + ",BIN," + std::to_string(v.size()) + "\"";
      }
      // An empty listing still gets the fixed 0,1000000 answer, but also queues error 469.
      if (list.empty()) errors_.push_back("469,\"No files found\"");
      add("0,1000000" + list);
    } else if (cmd.rfind("MMEM:DEL", 0) == 0 || cmd.rfind(":MMEM:DEL", 0) == 0) {
      files_.erase(Resolve(Quoted(cmd)));
    } else if (cmd.rfind(":MMEM:DATA?", 0) == 0) {
      // Answers as a block whose first digit counts the length digits; a 3000-byte file gives
      // #43000 followed by the bytes.
      auto it = files_.find(Resolve(Quoted(cmd)));
      if (it == files_.end()) errors_.push_back("-256,\"File name not found\"");
      else add("#" + std::to_string(std::to_string(it->second.size()).size()) + std::to_string(it->second.size()) + it->second);
    } else if (cmd.rfind(":MMEM:DATA", 0) == 0 || cmd.rfind("MMEM:DATA", 0) == 0) {
      // The DATA? branch above must come first, since :MMEM:DATA is also a prefix of the query.
      files_[Resolve(Quoted(cmd))] = data;
    } else if (cmd.find("LIST:FREQ #") != std::string::npos || cmd.find("LIST:POW #") != std::string::npos) {
      // Block data is read as raw 8-byte doubles in host byte order, and a trailing partial value
      // is dropped: 20 bytes give 2 values.
      std::vector<double> v(data.size() / 8);
      std::memcpy(v.data(), data.data(), v.size() * 8);
      lists_[cmd.find("FREQ") != std::string::npos ? "FREQ" : "POW"] = v;
    } else if (cmd == "STAT:OPER:COND?") add("0");
    else if (cmd.find('?') != std::string::npos) add("0");
  }

  std::string idn_, options_;
  int listen_ = -1;
  std::uint16_t port_ = 0;
  // stop_, connects_ and dropAfter_ are atomics touched without mu_. replied_ and in_ below are
  // used only on the server thread.
  std::atomic<bool> stop_{false};
  bool replied_ = false;
  std::string in_;
  std::atomic<int> connects_{0};
  std::atomic<std::size_t> dropAfter_{0};
  std::thread thread_;
  std::mutex mu_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::vector<double>> lists_;
  std::map<std::string, std::string> answers_;
  std::set<std::string> dirs_;
  std::deque<std::string> errors_;
  std::vector<std::string> journal_;
  // cwd_ starts at the drive top D:\\, which is also in dirs_. Relative names in DEL, DATA and
  // CAT? resolve against it.
  std::string drive_, cwd_ = "D:\\", opcZeroOn_, errorOn_, errorText_, babbleOn_;
  int babbleEveryMs_ = 0;
};

}  // namespace cz::test
