// Frame of the waveform-file library and the helpers its writers share:
// initialisation with the version check, progress hook, DATE tag, the
// temporary output file and the marker run lists.
#include "wavelib/WaveLib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "fileio/FileIOBufferedIO.h"
#include "model/Log.h"
#include "model/Settings.h"
#include "platform/core/Random.h"
#include "platform/core/BoundedText.h"
#include "platform/core/CLocale.h"
#include "platform/core/Paths.h"

namespace {

WaveProgressHookFn g_progressHook = nullptr;

// Highest library version a caller may request.
constexpr double kHighestRequestableVersion = 2.2;

// Run-list text is collected up to this size before it is written.
constexpr std::size_t kRunTextFlushBytes = 1 << 20;

}  // namespace

int WaveLib_Init(char* errorText, double requestedVersion) {
  if (requestedVersion > kHighestRequestableVersion) {
    if (errorText) cz::CopyText(errorText, kWaveLibErrorTextBytes, "*** Init failed: E00010 (Incorrect version)");
    return 0;
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The noise generator's start-up seed (CADENZA_RANDOM_SEED overrides it).
  RandomSeedRandAtStartup(static_cast<uint32_t>(5 * local.tm_sec + local.tm_hour));
  if (errorText) errorText[0] = '\0';
  g_progressHook = nullptr;
  ResetBufferSlots();
  SetBufferUnitInitialized(1);
  return 1;
}

void WaveLib_GetVersion(int* major, int* minor) {
  if (major) *major = kWaveLibVersionMajor;
  if (minor) *minor = kWaveLibVersionMinor;
}

void WaveLib_SetProgressHook(WaveProgressHookFn hook) { g_progressHook = hook; }
void WaveLib_ClearProgressHook() { g_progressHook = nullptr; }

namespace {
WaveIdleHookFn g_idleHook = nullptr;
}  // namespace

void WaveLib_SetIdleHook(WaveIdleHookFn hook) { g_idleHook = hook; }
void WaveLib_Idle() {
  if (g_idleHook) g_idleHook();
}

namespace {
WaveStopHookFn g_stopHook = nullptr;
bool g_stopped = false;  // the hook said stop
}  // namespace

void WaveLib_SetStopHook(WaveStopHookFn hook) {
  g_stopHook = hook;
  g_stopped = false;
}
int WaveLib_WriteStopped() { return g_stopped ? 1 : 0; }
int WaveLib_StopAsked() {
  if (g_stopHook == nullptr) return 0;
  if (!g_stopped && g_stopHook() != 0) g_stopped = true;
  return g_stopped ? 1 : 0;
}

void WaveLib_Progress(int percent) {
  if (g_progressHook) g_progressHook(percent);
}

int WaveLib_FormatDateTag(char* buf, int size) {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  const int n = cz::SnprintfC(buf, static_cast<std::size_t>(size), "{DATE:%04d-%02d-%02d;%02d:%02d:%02d}",
                              t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return n < size ? n : size - 1;
}

// ---- WavePartFile ---------------------------------------------------------------

namespace {
std::string g_writeFailure;  // see WaveLib_WriteFailure
}  // namespace

const char* WaveLib_WriteFailure() { return g_writeFailure.c_str(); }
void WaveLib_ForgetWriteFailure() {
  g_writeFailure.clear();
  g_stopped = false;
}

WavePartFile::~WavePartFile() { Discard(); }

void WavePartFile::Say(const std::string& reason) {
  said_ = true;
  if (quiet_) return;
  g_writeFailure = "Cannot write '" + destPath_ + "': " + reason + ".";
  Log_Message(2, "*** ", g_writeFailure.c_str());
}

int WavePartFile::Said() {
  if (!said_) {
    const int error = out_.error();
    Say(error != 0 ? std::strerror(error) : "write failed");
  }
  return 0;
}

int WavePartFile::Open(const char* path, int64_t atLeast, int64_t startAt, bool quiet) {
  Discard();
  destPath_ = ResolvedLocalPath(path);
  said_ = false;
  quiet_ = quiet;
  if (!file_.Begin(destPath_) || !file_.Holds(atLeast)) {
    Say(file_.Reason());
    file_.Abandon();
    return 0;
  }
  if (startAt > 0 && ::lseek(file_.Descriptor(), startAt, SEEK_SET) != startAt) {
    Say(std::strerror(errno));
    file_.Abandon();
    return 0;
  }
  out_.Start(file_.Descriptor());
  open_ = true;
  return 1;
}

bool WavePartFile::failed() {
  if (!open_ || !out_.failed()) return false;
  Said();
  return true;
}

int WavePartFile::Write(const void* data, std::size_t n) {
  if (capture_ != nullptr) {
    capture_->append(static_cast<const char*>(data), n);
    return 1;
  }
  if (!open_ || failed()) return 0;
  if (n == 0) return 1;
  return out_.Write(data, n) ? 1 : Said();
}

int16_t* WavePartFile::SampleRoom(int32_t least, int32_t* room) {
  *room = 0;
  if (!open_ || least < 0 || least > kWavePartRoomPairs) return nullptr;
  std::size_t bytes = 0;
  unsigned char* at = out_.Room(4 * static_cast<std::size_t>(least), alignof(int32_t), &bytes);
  if (at == nullptr) {
    Said();
    return nullptr;
  }
  *room = static_cast<int32_t>(bytes / 4);
  return reinterpret_cast<int16_t*>(at);
}

void WavePartFile::Wrote(int32_t pairs) { out_.Advance(4 * static_cast<std::size_t>(pairs)); }

int WavePartFile::Zeros(int64_t n) {
  if (!open_) return 0;
  return out_.Zeros(n) ? 1 : Said();
}

int WavePartFile::WriteText(const char* text) { return Write(text, std::strlen(text)); }

int WavePartFile::Commit() { return CommitWithHead(std::string()); }

int WavePartFile::CommitWithHead(const std::string& head) {
  if (!open_) return 0;
  open_ = false;
  int error = out_.Finish();
  // The head goes in front of the bytes once they are all written: the
  // file stays without a name until the rename below.
  for (std::size_t at = 0; error == 0 && at < head.size();) {
    const ssize_t w = ::pwrite(file_.Descriptor(), head.data() + at, head.size() - at, static_cast<off_t>(at));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) error = w < 0 ? errno : EIO;
    else at += static_cast<std::size_t>(w);
  }
  if (error != 0) {
    if (!said_) Say(std::strerror(error));
    Discard();
    return 0;
  }
  // The last moment a stop keeps the destination as it was.
  if (WaveLib_StopAsked()) {
    Discard();
    return 0;
  }
  // A waveform is made again from its project: it is renamed into place at
  // once and flushed to the disk (with the replaced file let go of) on a
  // short-lived thread, so that the build does not wait for the disk. One
  // cut short by a power cut before that is refused by its readers.
  if (file_.Commit(cz::FlushTiming::AfterRename)) return 1;
  Say(file_.Reason());
  return 0;
}

bool WavePartFile::SameDestination() {
  if (!open_) return false;
  // The checks of Open made again: the target it resolves to now, through
  // a temporary file of its own, removed at once.
  cz::ReplacingFile probe;
  const bool same = probe.Begin(destPath_) && probe.Target() == file_.Target();
  probe.Abandon();
  return same;
}

void WavePartFile::Discard() {
  open_ = false;
  out_.Cancel();
  file_.Abandon();
}

// ---- WaveRunListWriter -----------------------------------------------------------

int WaveRunListWriter::Begin(const char* openTag, unsigned mask) {
  mask_ = mask;
  previous_ = -1;
  index_ = 0;
  text_.clear();
  text_.reserve(kRunTextFlushBytes + 64);
  text_ += openTag;
  return 1;
}

void WaveRunListWriter::Entry(int64_t index, int state) {
  // "%ld:%d" by hand: an index and a 0/1 state need no locale, and a busy
  // marker trace has one entry per change of state.
  char digits[24];
  int n = 0;
  uint64_t v = static_cast<uint64_t>(index);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (previous_ != -1) text_ += ';';
  while (n > 0) text_ += digits[--n];
  text_ += ':';
  text_ += state ? '1' : '0';
  if (text_.size() >= kRunTextFlushBytes) FlushText();
}

void WaveRunListWriter::Feed(const unsigned char* bytes, std::size_t n) {
  const unsigned mask = mask_;
  std::size_t i = 0;
  if (previous_ == -1 && n > 0) {
    const int v = (bytes[0] & mask) ? 1 : 0;
    Entry(index_, v);
    previous_ = v;
    i = 1;
  }
  // Runs are skipped eight bytes at a time; the byte loop only looks at the
  // word in which the state changes.
  const uint64_t lanes = 0x0101010101010101ull * (mask & 0xFFu);
  while (i < n) {
    const uint64_t same = previous_ ? lanes : 0;
    while (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, bytes + i, 8);
      if ((w & lanes) != same) break;
      i += 8;
    }
    const std::size_t end = (n - i < 8) ? n : i + 8;
    for (; i < end; ++i) {
      const int v = (bytes[i] & mask) ? 1 : 0;
      if (v != previous_) {
        Entry(index_ + static_cast<int64_t>(i), v);
        previous_ = v;
        ++i;
        break;
      }
    }
  }
  index_ += static_cast<int64_t>(n);
}

void WaveRunListWriter::Change(int64_t index, unsigned byte) {
  const int v = (byte & mask_) ? 1 : 0;
  if (v != previous_) {
    Entry(index, v);
    previous_ = v;
  }
}

int WaveRunListWriter::FlushText() {
  const int ok = out_.Write(text_.data(), text_.size());
  text_.clear();
  return ok;
}

int WaveRunListWriter::End() {
  text_ += '}';
  return FlushText();
}
