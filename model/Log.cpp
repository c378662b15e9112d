/*
 * Builds each log line in a fixed buffer on the stack and hands it to one of two outputs chosen by
 * state that the setters keep. Log_Message and Log_Level put a local-time stamp first (Log_Level
 * adds a level tag and checks the mask), while Log_Status sends its pieces bare and keeps a copy
 * for Log_LastStatus. Deliver prefers an extended output with a nonzero context, then a plain
 * output, and writes to standard output when neither kind is attached. Quiet mode drops stamped
 * lines that lack "***"; status lines are never dropped.
 */
#include "model/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// 0xC is LOG_ERROR | LOG_SEVERE (4 | 8), so info and warning lines are dropped until Log_SetMask
// widens the mask.
int g_mask = 0xC;
bool g_quiet = false;  // Log_Quiet
LogSinkFn g_log_sink = nullptr;
LogSinkFn g_status_sink = nullptr;
LogSinkExFn g_log_sink_ex = nullptr;
LogSinkExFn g_status_sink_ex = nullptr;
// Both extended setters overwrite it, so the context of the latest of the two calls serves both
// outputs.
int g_context = 0;  // shared by both extended outputs
LogClockFn g_clock = nullptr;
char g_last_status[cz::kLogLineMax + 1] = "";  // Log_LastStatus

// One line: up to kLogLineMax characters and the terminator. No allocation.
struct LineBuffer {
  char text[cz::kLogLineMax + 1];
  std::size_t len = 0;

  LineBuffer() { text[0] = '\0'; }
  void Append(const char* piece) {
    if (piece == nullptr) return;
    // len never exceeds kLogLineMax, so this cannot underflow. With len 1020, an 8-character piece
    // copies only 4 characters, and once the line is full every later piece is dropped.
    std::size_t room = cz::kLogLineMax - len;
    if (room == 0) return;
    // strnlen stops at room, so a long piece is read no further than what fits.
    std::size_t n = strnlen(piece, room);
    std::memcpy(text + len, piece, n);
    len += n;
    text[len] = '\0';
  }
  void AppendPieces(int count, va_list ap) {
    // The caller's count must equal the number of const char* arguments that follow it; va_arg
    // cannot tell.
    for (int i = 0; i < count; ++i) Append(va_arg(ap, const char*));
  }
};

void LocalTime(int* h, int* m, int* s) {
  if (g_clock != nullptr) {
    g_clock(h, m, s);
    return;
  }
  std::time_t now = std::time(nullptr);
  std::tm tmv{};
  localtime_r(&now, &tmv);
  *h = tmv.tm_hour;
  *m = tmv.tm_min;
  *s = tmv.tm_sec;
}

// "hh:mm:ss" of the local time now. The text is kept for the second it
// names: a build logs thousands of lines a second, and the local time's
// conversion costs more than the rest of a line.
const char* TimeText() {
  // Per thread, so threads do not share the stamp buffer; the returned text stays valid until the
  // same thread's next call.
  thread_local std::time_t second = -1;
  thread_local char text[16] = "";
  if (g_clock == nullptr) {
    const std::time_t now = std::time(nullptr);
    if (now == second) return text;
    second = now;
  } else {
    // A test clock is asked on every call, and resetting the cached second makes the next
    // system-clock call convert afresh instead of reusing the test's text.
    second = -1;
  }
  int h = 0, m = 0, s = 0;
  LocalTime(&h, &m, &s);
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, s);
  return text;
}

void Stamp(LineBuffer& line, const char* tag) {
  line.Append(TimeText());
  // Untagged lines get three spaces after the time; tagged ones get two spaces and the tag, e.g.
  // "12:00:05   e " followed by the pieces.
  line.Append(tag == nullptr ? "   " : "  ");
  if (tag != nullptr) line.Append(tag);
}

void Deliver(const LineBuffer& line, LogSinkFn plain, LogSinkExFn extended) {
  if (plain == nullptr && extended == nullptr) {
    std::fputs(line.text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  } else if (g_context != 0 && extended != nullptr) {
    extended(g_context, line.text);
  } else if (plain != nullptr) {
    plain(line.text);
  }
}

const char* LevelTag(int level) {
  switch (level) {
    case LOG_INFO: return " i ";
    case LOG_WARNING: return " w ";
    case LOG_ERROR: return " e ";
    case LOG_SEVERE: return " ! ";
    // A level with several bits, such as 12, passes the mask check when any bit matches but gets
    // no tag here.
    default: return "";
  }
}

// A line that a quiet log drops: any but a failure's.
bool Dropped(const LineBuffer& line) { return g_quiet && std::strstr(line.text, "***") == nullptr; }

}  // namespace

void Log_Message(int count, ...) {
  LineBuffer line;
  Stamp(line, nullptr);
  va_list ap;
  va_start(ap, count);
  line.AppendPieces(count, ap);
  va_end(ap);
  if (!Dropped(line)) Deliver(line, g_log_sink, g_log_sink_ex);
}

void Log_Status(int count, ...) {
  LineBuffer line;
  va_list ap;
  va_start(ap, count);
  line.AppendPieces(count, ap);
  va_end(ap);
  // Copies the terminator too (len + 1 fits the kLogLineMax + 1 buffer) and does so before
  // delivery, so an output that reads Log_LastStatus already sees this line.
  std::memcpy(g_last_status, line.text, line.len + 1);
  Deliver(line, g_status_sink, g_status_sink_ex);
}

const char* Log_LastStatus() { return g_last_status; }

void Log_Level(int level, int count, ...) {
  // Checked before the line is built, so masked-out levels cost no formatting or clock reads.
  if ((level & g_mask) == 0) return;
  LineBuffer line;
  Stamp(line, LevelTag(level));
  va_list ap;
  va_start(ap, count);
  line.AppendPieces(count, ap);
  va_end(ap);
  if (!Dropped(line)) Deliver(line, g_log_sink, g_log_sink_ex);
}

void Log_Quiet(int on) { g_quiet = on != 0; }
int Log_IsQuiet() { return g_quiet ? 1 : 0; }

void Log_SetMask(int mask) { g_mask = mask; }
int Log_GetMask() { return g_mask; }
void Log_SetLogSink(LogSinkFn output) { g_log_sink = output; }
void Log_SetStatusSink(LogSinkFn output) { g_status_sink = output; }
void Log_SetLogSinkEx(int context, LogSinkExFn output) {
  g_context = context;
  g_log_sink_ex = output;
}
void Log_SetStatusSinkEx(int context, LogSinkExFn output) {
  g_context = context;
  g_status_sink_ex = output;
}
void Log_SetClock(LogClockFn clock) { g_clock = clock; }
