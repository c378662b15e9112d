#include "platform/core/FileKind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace cz {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool Begins(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The root element after the declaration, processing instructions,
// comments, a document type and blanks.
bool ProjectStart(std::string_view s) {
  if (Begins(s, "\xEF\xBB\xBF")) s.remove_prefix(3);
  for (;;) {
    while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
    std::string_view close;
    if (Begins(s, "<?")) close = "?>";
    else if (Begins(s, "<!--")) close = "-->";
    else if (Begins(s, "<!")) close = ">";
    else break;
    const std::size_t end = s.find(close);
    if (end == std::string_view::npos) return false;
    s.remove_prefix(end + close.size());
  }
  constexpr std::string_view kRoot = "<TV_CZ_DB";
  if (!Begins(s, kRoot)) return false;
  return s.size() > kRoot.size() && (Blank(s[kRoot.size()]) || s[kRoot.size()] == '>' || s[kRoot.size()] == '/');
}

// The words of the text report's column titles ("Lev On" is two).
constexpr const char* kReportTitleWords[] = {"Entry", "Segment", "Pulse", "Pulses", "Delay",  "Rise",
                                             "On",    "Fall",    "Off",   "PRF/PRI", "Freq", "Phase",
                                             "Lev",   "Droop",   "Dev",   "Tstart"};
constexpr std::string_view kMultiSegmentHeading = "===== Multi Segment Waveform creation =====";

// A line of column titles: at least one word, every word a title's.
bool TitleLine(std::string_view line) {
  int words = 0;
  while (!line.empty()) {
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (line.empty()) break;
    std::size_t n = line.find(' ');
    if (n == std::string_view::npos) n = line.size();
    const std::string_view word = line.substr(0, n);
    bool known = false;
    for (const char* title : kReportTitleWords) known = known || word == title;
    if (!known) return false;
    ++words;
    line.remove_prefix(n);
  }
  return words > 0;
}

// "#%3d  BLANK FILLER %4.3f us" or "#%3d  CW FILLER ...", as a build writes
// a filler of its sequence.
bool FillerLine(std::string_view line) {
  if (!Begins(line, "#")) return false;
  line.remove_prefix(1);
  while (!line.empty() && (line.front() == ' ' || (line.front() >= '0' && line.front() <= '9'))) line.remove_prefix(1);
  return Begins(line, "BLANK FILLER ") || Begins(line, "CW FILLER ");
}

// A line without the CR of a CR LF end (a report written on a system that
// ends its lines so).
std::string_view WithoutCr(std::string_view line) {
  return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

bool TextReportStart(std::string_view s) {
  const std::size_t end = s.find('\n');
  // A first line longer than the look is no report's.
  if (end == std::string_view::npos && s.size() >= kKindLookBytes) return false;
  const std::string_view first = WithoutCr(s.substr(0, end));
  if (first == kMultiSegmentHeading || TitleLine(first)) return true;
  if (!first.empty()) return false;
  // No column chosen: the title line and every entry's line are empty.
  while (!s.empty()) {
    std::size_t n = s.find('\n');
    if (n == std::string_view::npos) return true;  // the look ends inside a line
    const std::string_view line = WithoutCr(s.substr(0, n));
    if (!line.empty() && !FillerLine(line)) return false;
    s.remove_prefix(n + 1);
  }
  return true;
}

}  // namespace

const char* FileKindNoun(FileKind kind) {
  switch (kind) {
    case FileKind::kWaveform: return "waveform file";
    case FileKind::kProject: return "project file";
    case FileKind::kTextReport: return "text report";
    case FileKind::kWorkbook: return "workbook";
  }
  return "file";
}

bool StartsAsKind(std::string_view bytes, FileKind kind) {
  if (bytes.empty()) return false;
  switch (kind) {
    case FileKind::kWaveform: return Begins(bytes, "{TYPE:");
    case FileKind::kProject: return ProjectStart(bytes);
    case FileKind::kTextReport: return TextReportStart(bytes);
    case FileKind::kWorkbook: return Begins(bytes, std::string_view("PK\x03\x04", 4));
  }
  return false;
}

KindCheck CheckFileKind(const std::string& hostPath, FileKind kind) {
  // Nothing to be seen there (a link to nothing included): the writer
  // makes the file, or says itself why it cannot (a name too long).
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) != 0) return KindCheck::kMissing;
  if (!S_ISREG(st.st_mode)) return KindCheck::kNotRegular;
  // A file that is there but cannot be read is none of the program's.
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return KindCheck::kOther;
  char bytes[kKindLookBytes];
  ssize_t n = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    do n = ::pread(fd, bytes, sizeof bytes, 0);
    while (n < 0 && errno == EINTR);
  }
  ::close(fd);
  if (n <= 0) return KindCheck::kOther;
  return StartsAsKind(std::string_view(bytes, static_cast<std::size_t>(n)), kind) ? KindCheck::kOwn
                                                                                   : KindCheck::kOther;
}

}  // namespace cz
