// Playback of a multi-segment waveform (apply the trigger settings, trigger,
// ask which segment plays) and the naming and counting rules of the build.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/Log.h"
#include "model/ModelHost.h"
#include "model/Records.h"
#include "engine/Jitter.h"
#include "instrument/InstrumentTransfer.h"
#include "instrument/MultiSegment.h"
#include "instrument/MultiSegmentInternal.h"
#include "instrument/VisaDev.h"
#include "platform/core/CLocale.h"

namespace {

// All playback commands go to slot 0; RequireInstrument only checks that this slot is open and
// never opens it.
constexpr int kMswId = 0;
constexpr double kArmSettleSeconds = 0.2;
constexpr double kRunPollSeconds = 0.1;
// With 20 polls 0.1 s apart, ApplyMswSettings waits at most about 2 s for the ARB to leave its
// running state before it switches RF on again.
constexpr int kRunPolls = 20;
// VisaDev_Query keeps at most 1,023 reply bytes in a buffer of this size and drains and logs the
// rest, so a long reply cannot spill into the next command.
constexpr std::size_t kReplySize = 1024;

// These tables are indexed by the 1-based value through Keyword, so trigMode 2 gives "SING"; any
// value outside a table sends no command for that setting.
const char* const kTriggerModes[] = {"AUTO", "SING", "RETR", "AAUT", "ARET"};   // 1..5
const char* const kExtTriggerModes[] = {"SAME", "NEXT", "NSEAM"};               // 1..3
const char* const kTriggerSources[] = {"INT", "EXT", "BEXT", "OBAS"};           // 1..4

// The keyword of a 1-based enumeration value, or null outside the table.
template <std::size_t N>
const char* Keyword(const char* const (&table)[N], int value) {
  // N is deduced from the array, so the bound follows the table: 0 or N + 1 gives null.
  return value >= 1 && value <= static_cast<int>(N) ? table[value - 1] : nullptr;
}

int32_t PathOf(int index) {
  // An index outside MultiSegmentTable falls back to path 1, so its commands use "SOUR1:" and
  // "OUTP1:".
  return index >= 0 && index < MultiSegmentCount ? MultiSegmentTable[index].bbPath : 1;
}

}  // namespace

namespace msw_detail {

int RequireInstrument() {
  if (VisaDev_IsOpen(kMswId)) return 1;
  Log_Message(1, "*** No instrument connection established.");
  Log_Status(1, "Error: No Instrument Connected.");
  return 0;
}

// VisaDev_Write reads the "*OPC?" reply, requires it to start with '1' and then checks the error
// queue, so 1 here means the instrument finished the command without a queued error.
int Send(const std::string& command) { return VisaDev_Write(kMswId, command.c_str()); }

int Ask(const std::string& command, std::string* reply) {
  char buffer[kReplySize] = {};
  if (!VisaDev_Query(kMswId, command.c_str(), buffer, sizeof buffer)) return 0;
  *reply = buffer;
  return 1;
}

// Returns 0 so that callers can write return ScpiFailure().
int ScpiFailure() {
  Log_Status(1, "Error: SCPI Error. See Log.");
  return 0;
}

}  // namespace msw_detail

using msw_detail::Ask;
using msw_detail::Send;

// ---- rules -------------------------------------------------------------------------

std::string MswPathSuffix(int32_t bbPath) { return bbPath >= 1 ? cz::FormatC("%d", bbPath) : std::string(); }

std::string MswInstrumentDirectory(int unixPaths, const char* defaultDir, const char* pathLin,
                                   const char* pathWin) {
  // Null paths count as empty. With Unix paths, defaultDir "/var/user/" and pathLin "msw/" give
  // "/var/user/msw/", which becomes "/var/user/msw".
  const std::string base = defaultDir ? defaultDir : "";
  std::string dir;
  if (unixPaths) {
    const std::string lin = pathLin ? pathLin : "";
    dir = !lin.empty() && lin[0] == '/' ? lin : base + lin;
  } else {
    const std::string win = pathWin ? pathWin : "";
    dir = win.size() >= 3 && win[1] == ':' && win[2] == '\\' ? win : base + win;
  }
  // Only one separator is removed, so "a//" becomes "a/".
  if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  return dir;
}

std::string MswFileName(const std::string& directory, int unixPaths, const char* target, const char* extension) {
  return directory + (unixPaths ? "/" : "\\") + target + extension;
}

std::string MswSegmentName(const std::string& directory, int unixPaths, const char* target, int number) {
  // Segment 3 of target "w" in "/d" with Unix paths is "/d/w-seg3.wv".
  return directory + (unixPaths ? "/" : "\\") + cz::FormatC("%s-seg%d.wv", target, number);
}

int32_t MswBlankRepetitions(int64_t n, int sequencerOn) {
  // 1,200 samples give r = 2 (600 > 512 played twice). 1,024 samples give 1, since 1,024 / 2 = 512
  // is not above 512.
  if (!sequencerOn || n <= 1000) return 1;
  for (int32_t r = kMswBlankRepetitionSearch; r >= 2; --r)
    if (n % r == 0 && n / r > kMswMinSegmentSamples) return r;
  return 1;
}

std::string MswSanitizeComment(const char* comment) {
  std::string out(comment ? comment : "");
  // The text is cut to 1,023 bytes before the replacements.
  if (out.size() > 1023) out.resize(1023);
  for (char& c : out) {
    // The unsigned cast keeps bytes of 0x80 and above: as signed char they would be negative and
    // be blanked.
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    else if (c == '{') c = '(';
    else if (c == '}') c = ')';
  }
  return out;
}

int MswRepetitionCount(const char* text, int32_t* count) {
  double value = 0.0;
  if (!EvalRuleNumber(text ? text : "", &value)) return 0;
  // The value is rounded half up: 2.5 gives 3, -0.4 gives 0 and is accepted, and -0.6 gives -1 and
  // is refused.
  value = std::floor(value + 0.5);
  // The negated test also refuses NaN.
  if (!(value >= 0.0 && value <= kMswMaxRepetitions)) return 0;
  *count = static_cast<int32_t>(value);
  return 1;
}

int MswRepetitionBeforeBuild(const char* text, int32_t* count) {
  std::string t;
  // Blanks and tabs are dropped first, so "rand( 1, 5, 1 )" is read as "rand(1,5,1)".
  for (const char* c = text ? text : ""; *c; ++c)
    if (*c != ' ' && *c != '\t') t += *c;
  if (!HasArgumentList(t.c_str())) return MswRepetitionCount(t.c_str(), count);
  char keyword[64] = {}, arguments[64] = {};
  if (!SplitRuleSection(t.c_str(), keyword, arguments) || std::string(keyword) != "rand") return 0;
  // The rule's three numbers, read as its draw reads them but without a
  // draw: a rule that cannot draw, or whose every value is beyond the
  // sequencer's counts, is a typing error to be said now.
  double v[3] = {0.0, 0.0, 0.0};
  const char* from = arguments;
  for (int k = 0; k < 3; ++k) {
    const char* end = std::strchr(from, ',');
    // The first two numbers must end at a comma and the third must not, so "rand(1,5)" and
    // "rand(1,5,1,2)" are both refused.
    if ((k < 2) != (end != nullptr)) return 0;
    const std::string number = end ? std::string(from, static_cast<std::size_t>(end - from)) : std::string(from);
    if (HasArgumentList(number.c_str()) || !EvalRuleNumber(number.c_str(), &v[k])) return 0;
    if (end) from = end + 1;
  }
  // The step must be positive; NaN is refused as well.
  if (!(v[2] > 0.0)) return 0;
  double highest = v[0];  // max below min: always min
  if (v[1] >= v[0]) {
    const uint64_t values = GridValues(v[1] - v[0], v[2]);
    if (values == 0) return 0;
    // highest is min plus (values - 1) steps; for example, 3 grid values from min 1 with step 4
    // give 9.
    highest = v[0] + static_cast<double>(values - 1) * v[2];
  }
  // The rule is refused only when its whole range lies outside 0 .. 65,535, so min -5 to max 5
  // passes. The -1 tells the caller that the count is drawn at build time.
  if (std::floor(highest + 0.5) < 0.0 || std::floor(v[0] + 0.5) > kMswMaxRepetitions) return 0;
  return -1;
}

// ---- playback --------------------------------------------------------------------

int ApplyMswSettings(int index, int nextSegment, int trigMode, int extMode, int source, double delay,
                     int seqMode) {
  Log_Message(1, "===== Apply MSW settings =====");
  if (!msw_detail::RequireInstrument()) return 0;
  const std::string s = MswPathSuffix(PathOf(index));
  // The sequence is sent with the RF output off; it is switched on again at
  // the end when it was on.
  std::string reply;
  if (!Ask("OUTP" + s + ":STAT?", &reply)) return msw_detail::ScpiFailure();
  // A reply of "1" means on; "0" or a non-number means off.
  const bool rfWasOn = std::atoi(reply.c_str()) != 0;
  if (rfWasOn && !Send("OUTP" + s + ":STAT OFF; *OPC?")) return msw_detail::ScpiFailure();

  // A trigger mode outside the table (such as 0) leaves the current mode as it is.
  if (const char* k = Keyword(kTriggerModes, trigMode))
    if (!Send("SOUR" + s + ":BB:ARB:SEQ " + k + "; *OPC?")) return msw_detail::ScpiFailure();
  // In sequencer mode the segment mode is SEQUENCER, whatever extMode is.
  const char* mode = seqMode ? "SEQUENCER" : Keyword(kExtTriggerModes, extMode);
  if (mode != nullptr && !Send("SOUR" + s + ":BB:ARB:TRIG:SMOD " + mode + "; *OPC?"))
    return msw_detail::ScpiFailure();
  if (const char* k = Keyword(kTriggerSources, source))
    if (!Send("SOUR" + s + ":BB:ARB:TRIG:SOUR " + k + "; *OPC?")) return msw_detail::ScpiFailure();
  if (!Send("SOUR" + s + cz::FormatC(":BB:ARB:WSEG:NEXT %d; *OPC?", nextSegment)))
    return msw_detail::ScpiFailure();
  // Mode 1 (AUTO) is not armed; every other mode is armed and given 0.2 s to settle.
  if (trigMode != 1) {
    if (!Send("SOUR" + s + ":BB:ARB:TRIG:ARM:EXEC; *OPC?")) return msw_detail::ScpiFailure();
    ModelHost_Delay(kArmSettleSeconds);
  }
  // "%f" sends six decimals, so 1.5 goes out as "1.500000".
  if (!Send("SOUR" + s + cz::FormatC(":BB:ARB:TRIG:EXT:DELAY %f; *OPC?", delay)))
    return msw_detail::ScpiFailure();

  if (rfWasOn) {
    if (trigMode != 1) {
      // The loop stops early once the reply no longer contains "RUN"; after 20 polls RF is
      // switched on anyway.
      for (int k = 0; k < kRunPolls; ++k) {
        if (!Ask("SOUR" + s + ":BB:ARB:TRIG:RMOD?", &reply)) return msw_detail::ScpiFailure();
        if (reply.find("RUN") == std::string::npos) break;
        ModelHost_Delay(kRunPollSeconds);
      }
    }
    if (!Send("OUTP" + s + ":STAT ON; *OPC?")) {
      // An "ON" that failed leaves the output in no known state: off again.
      msw_detail::ScpiFailure();
      const RfAfterFailure rf = VisaDev_RfOffAfterFailure(0, "OUTP" + s + ":STAT OFF; *OPC?");
      // This replaces ScpiFailure's status with one that also reports the outcome of the attempt
      // to switch RF off.
      Log_Status(1, TransferFailureStatus("Error: SCPI Error. See Log.", std::string(), rf).c_str());
      return 0;
    }
  }
  return 1;
}

int TriggerMsw(int index) {
  Log_Message(1, "===== Trigger Multi Segment =====");
  if (!msw_detail::RequireInstrument()) return 0;
  if (!Send("SOUR" + MswPathSuffix(PathOf(index)) + ":BB:ARB:TRIG:EXEC; *OPC?")) return msw_detail::ScpiFailure();
  return 1;
}

int QueryMswSegment(int index, int* segment) {
  // The dummy lets a null pointer be passed. The result is -1 before any check, so every failure
  // leaves -1.
  int dummy = -1;
  if (segment == nullptr) segment = &dummy;
  *segment = -1;
  Log_Message(1, "===== Trigger Multi Segment =====");
  if (!msw_detail::RequireInstrument()) return 0;
  const std::string s = MswPathSuffix(PathOf(index));
  std::string reply;
  if (!Ask("SOUR" + s + ":BB:ARB:TRIG:RMOD?", &reply)) return msw_detail::ScpiFailure();
  // A running ARB only adds a log line; the segment is still read.
  if (reply.find("RUN") != std::string::npos)
    Log_Message(1, "ARB is still in running state. Segment may change if playback has stopped.");
  if (!Ask("SOUR" + s + ":BB:ARB:WSEG?", &reply)) return msw_detail::ScpiFailure();
  *segment = std::atoi(reply.c_str());
  return 1;
}
