// The multi-segment build: every segment's waveform file is computed on the
// PC (a sequence through the waveform builder, a blank stretch directly),
// uploaded as "<target>-seg<n>.wv", appended to the instrument's segment
// configuration "<target>.inf_mswv" and, in sequencer mode, to its sequencer
// list "<target>.wvs"; the instrument then assembles "<target>.wv" and the
// ARB is started.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "window/panels/ShellHost.h"
#include "model/Log.h"
#include "window/panels/PanelIds.h"
#include "model/Records.h"
#include "model/Settings.h"
#include "engine/TempFiles.h"
#include "window/editors/MultiSegmentEditor.h"
#include "window/editors/ReportDriver.h"
#include "window/editors/SequenceGenerate.h"
#include "engine/EngineHost.h"
#include "engine/Tessera_GenerateWave.h"
#include "instrument/Identify.h"
#include "instrument/InstrumentTransfer.h"
#include "instrument/InstrumentTypes.h"
#include "instrument/MultiSegment.h"
#include "instrument/MultiSegmentInternal.h"
#include "window/pages/TransferTab.h"
#include "instrument/VisaDev.h"
#include "platform/core/CLocale.h"
#include "platform/core/Paths.h"
#include "platform/core/PrivateFile.h"
#include "fileio/FileIOBufferedIO.h"
#include "window/toolkit/UserInterface.h"
#include "window/panels/main/MultiSegmentPage.h"
#include "wavelib/WaveLib.h"

using msw_detail::Ask;
using msw_detail::ScpiFailure;
using msw_detail::Send;

namespace {

constexpr int kMswId = 0;
constexpr int kPathBuffer = 1024;           // room for TransferWaveform's ".wv"
constexpr double kAssemblyFirstWait = 2.0;  // s before the first completion query
constexpr double kAssemblyPollWait = 0.5;
constexpr double kArbStartPause = 0.5;
constexpr double kArbPollWait = 2.0;
constexpr int kArbBusyBit = 2;              // STAT:OPER:COND? bit 1: the ARB is still starting

constexpr const char* kSegmentFailed = "Building Segment failed.";
constexpr const char* kReportCloseFailed = "Error: Report could not be closed. See log.";

void LogF(const std::string& line) { Log_Message(1, line.c_str()); }

std::string Quoted(const std::string& text) {
  std::string q;
  ScpiQuoted(text, &q);
  return q;
}

// The report of the build: opened for the first sequence segment, reopened
// when a later sequence reports elsewhere, closed on every exit once opened.
// A report plug-in reopened on a file it already wrote to in this build
// continues that report.
class MswReport {
 public:
  ~MswReport() {
    if (open_) CloseMswReport();
  }
  // The report of sequenceIndex is left out of this build (the user chose
  // to build without a report that cannot be written): its segments count
  // as segments without a report.
  void LeaveOut(int sequenceIndex) { leftOut_.push_back(sequenceIndex); }
  bool LeftOut() const { return !leftOut_.empty(); }
  bool LeavesOut(int sequenceIndex) const {
    return std::find(leftOut_.begin(), leftOut_.end(), sequenceIndex) != leftOut_.end();
  }

  // 1, or 0 with the failure logged.
  int Use(const SequenceRecord& record, int sequenceIndex) {
    Settings seq{record.reportOn, record.reportFile, record.reportPlugin};
    if (std::find(leftOut_.begin(), leftOut_.end(), sequenceIndex) != leftOut_.end()) seq.on = 0;
    if (open_ && Changed(seq)) {
      Log_Message(1, "The report settings have changed between segments. Closing report.");
      open_ = false;
      if (!CloseMswReport()) {
        Log_Message(1, "*** The report could not be closed.");
        Log_Status(1, kReportCloseFailed);
        return 0;
      }
    }
    if (!open_) {
      const bool plugin = seq.on != 0 && !seq.plugin.empty();
      const std::string key = std::string(seq.plugin.c_str()) + '\n' + seq.file.c_str();
      if (plugin && std::find(opened_.begin(), opened_.end(), key) != opened_.end()) Report_ContinueNextOpen();
      char error[kReportErrorTextSize] = {};
      if (!Report_OpenOrClose(seq.on, seq.file.c_str(), seq.plugin.c_str(), error, sizeof error)) {
        Log_Message(1, "*** An error ocured during report initialization.");
        Log_Message(1, error);
        Log_Status(1, "Error: Report Initialization Failed. See log.");
        return 0;
      }
      if (plugin) opened_.push_back(key);
      open_ = true;
      current_ = seq;
      // The banner goes once per build, at the top of the first report it
      // opens: a report reopened for a later segment continues the build.
      if (current_.on != 0 && !bannerWritten_) {
        Report_WriteLine("===== Multi Segment Waveform creation =====");
        bannerWritten_ = true;
      }
    }
    Report_WriteHeader(sequenceIndex);
    return 1;
  }
  // The regular close at the end of the segments; 1 when it succeeded.
  int Close() {
    if (!open_) return CloseMswReport();
    open_ = false;
    return CloseMswReport();
  }

 private:
  struct Settings {
    int32_t on = 0;
    cz::Text<256> file;
    cz::Text<256> plugin;
  };
  // Two segments without a report share the closed one, whatever file and
  // plug-in their sequences name.
  bool Changed(const Settings& seq) const {
    if (seq.on == 0 && current_.on == 0) return false;
    return seq.on != current_.on || seq.file != current_.file || seq.plugin != current_.plugin;
  }
  bool open_ = false;
  bool bannerWritten_ = false;
  Settings current_;
  std::vector<int> leftOut_;
  // Plug-in and file ("<plug-in>\n<file>") of every plug-in report opened.
  std::vector<std::string> opened_;
};

// Asks about the reports of the sequence segments that cannot be written,
// before anything is sent: 1 to go on (those reports left out), 0 when the
// user builds nothing, -1 when a report could not even be opened (its
// folder or template missing, say): the build fails as its open would,
// only before the instrument is changed rather than at its segment.
int CheckReports(const MultiSegmentRecord& rec, MswReport* report) {
  std::vector<std::string> reasons;
  std::vector<int> leftOut;
  for (int i = 0; i < kMaxSegments && !rec.segments[i].IsFree(); ++i) {
    if (rec.segments[i].type != SEGMENT_SEQUENCE) continue;
    const int sq = FindSequenceById(static_cast<uint32_t>(rec.segments[i].sequenceId));
    if (sq < 0 || std::find(leftOut.begin(), leftOut.end(), sq) != leftOut.end()) continue;
    const std::string why = Report_WhyNotWritable(sq);
    if (why.empty()) {
      const std::string fails = Report_WhyCannotOpen(sq);
      if (fails.empty()) continue;
      Log_Message(1, "*** An error ocured during report initialization.");
      Log_Message(1, fails.c_str());
      Log_Status(1, "Error: Report Initialization Failed. See log.");
      return -1;
    }
    leftOut.push_back(sq);
    if (std::find(reasons.begin(), reasons.end(), why) == reasons.end()) reasons.push_back(why);
  }
  if (reasons.empty()) return 1;
  if (!Report_AskBuildWithout(reasons)) return 0;
  for (int sq : leftOut) report->LeaveOut(sq);
  return 1;
}

int InvalidSequence() {
  Log_Message(1, "*** Invalid sequence in multi segment waveform.");
  Log_Status(1, "Error: Invalid Sequence Entry in MSW.");
  return 0;
}

// A failure with its reason logged: the status line says the build failed
// rather than keeping the step that was running. Returns 0.
int SegmentFailed(const char* status) {
  Log_Status(1, status);
  return 0;
}

int TooShort(int segment, const char* status) {
  LogF(cz::FormatC("*** Segment %d: The minimum segment length is %d samples.", segment, kMswMinSegmentSamples));
  Log_Status(1, status);
  return 0;
}

int BlankNegative() {
  Log_Message(1, "*** Blank Segment duration is < 0.");
  Log_Status(1, "Building BLANK failed.");
  return 0;
}

int BlankTooLong() {
  Log_Message(1, "*** Blank Segment is too long.");
  Log_Status(1, "Building BLANK failed.");
  return 0;
}

int InvalidRepetition(int segment, const char* text) {
  LogF(cz::FormatC("*** Invalid repetition count specified for MSW segment %i.", segment));
  LogF(cz::FormatC("*** Segment %d: '%s' is no repetition count from 0 to %d.", segment, text, kMswMaxRepetitions));
  return SegmentFailed(kSegmentFailed);
}

// A segment whose file one transfer cannot carry: its upload would fail
// after the instrument was preset and the segments before it were sent.
int BeyondOneTransfer(int segment, int64_t bytes) {
  LogF(cz::FormatC("*** Segment %d: its waveform file will have at least %lld bytes; one transfer to the instrument "
                   "carries at most %lld bytes.",
                   segment, static_cast<long long>(bytes), static_cast<long long>(VisaDev_MaxTransferBytes())));
  Log_Status(1, "Error: Waveform Too Large for One Transfer.");
  return 0;
}

// A clock the waveform generator cannot play, refused as the upload of the
// segment's file would refuse it.
int ClockAboveLimit(const std::string& what, double clock) {
  LogF(cz::FormatC("*** %s: Waveform Clock Rate %3.2f Hz exceeds the ARB Clock Limit of %ld Hz.", what.c_str(), clock,
                   static_cast<long>(InstrumentCapabilities.MaxClock)));
  Log_Status(1, "Error: Waveform Clock Rate Exceeds ARB Limit.");
  return 0;
}

// The target name is the name of the waveform's files in the instrument's
// folder: one holding a separator of either style (or, with Windows paths,
// a drive's colon) or a control character, or a dot name, would address
// another folder or none, and the build would fail only after the preset.
// 1, or 0 with the reason logged and on the status line.
int CheckTargetName(const std::string& target, int unixPaths) {
  std::string why;
  if (target.empty() || target == "." || target == "..") {
    why = "is no file name";
  } else {
    for (const char c : target) {
      const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
      if (control || c == '/' || c == '\\' || (c == ':' && !unixPaths)) {
        why = control ? "holds a control character" : cz::FormatC("holds '%c'", c);
        break;
      }
    }
  }
  if (why.empty()) return 1;
  LogF("*** Target name '" + target + "' " + why + ": it must name a file in the instrument's folder.");
  Log_Status(1, "Error: Invalid MSW Target Name.");
  return 0;
}

// What the table and the instrument's limits tell before anything is sent:
// every failure found here would otherwise end the build only after the
// baseband was preset, which stops what the instrument plays. *clock is the
// clock the build sends and writes its blanks at: the record's, raised to
// the clock that each sequence segment's file is written at (its filter's
// oversampling, the 600 MHz conversion). Each segment is checked as the
// segment loop would check it, with its arithmetic: the clocks against the
// ARB limit, a repetition text that is a plain number, what a sequence's
// own build refuses before its first sample (CheckWaveformBuild), the
// samples of a sequence whose count its settings fix (ForecastWaveform) and
// of a blank while the running time before it is known. What only the build tells (a
// count a rand rule draws, the samples of a sequence with jitter, and so
// the running time after them) is checked at its segment. 1, or 0 with the
// failure logged and on the status line.
int CheckBeforeSending(const MultiSegmentRecord& rec, int unixPaths, double* clock) {
  if (!CheckTargetName(rec.targetName.c_str(), unixPaths)) return 0;
  const int used = rec.SegmentsInUse();
  // The instrument puts no waveform together from no segment: the build
  // would stop what plays only to fail at the assembly.
  if (used == 0) {
    LogF(std::string("*** Multi segment waveform '") + rec.name.c_str() + "' holds no segment.");
    Log_Status(1, "Error: No Segment in MSW.");
    return 0;
  }
  std::vector<WaveformForecast> forecast(static_cast<std::size_t>(used));
  std::vector<int> forecastOf(static_cast<std::size_t>(SequenceCount), -1);  // segment holding a sequence's forecast
  double sent = rec.clock;
  for (int i = 0; i < used; ++i) {
    const MultiSegmentEntry& seg = rec.segments[i];
    if (seg.type == SEGMENT_BLANK) continue;
    const int sq = seg.type == SEGMENT_SEQUENCE ? FindSequenceById(static_cast<uint32_t>(seg.sequenceId)) : -1;
    if (sq < 0) return InvalidSequence();
    int& first = forecastOf[static_cast<std::size_t>(sq)];
    if (first < 0) {
      // A sequence that its own build refuses before its first sample (no
      // waveform file name, a clock out of range, say).
      if (!CheckWaveformBuild(SequenceTable[sq])) {
        LogF(cz::FormatC("*** Segment %d: sequence '%s' cannot be built.", i, SequenceTable[sq].name.c_str()));
        return 0;
      }
      forecast[i] = ForecastWaveform(SequenceTable[sq]);
      first = i;
    } else {
      forecast[i] = forecast[first];
    }
    // A stored clock that is no number takes the segment's as well; a
    // sequence clock the build refuses raises nothing (its build says why).
    const double written = forecast[i].clock;
    if (written > 0.0 && !(sent >= written)) sent = written;
  }

  const double limit = InstrumentCapabilities.MaxClock;
  double t = 0.0;          // the running time, as the segment loop advances it
  bool timeKnown = true;   // false after a segment only its build can time
  for (int i = 0; i < used; ++i) {
    const MultiSegmentEntry& seg = rec.segments[i];
    const std::string name = cz::FormatC("Segment %d", i);
    if (seg.type == SEGMENT_BLANK) {
      if (!(sent <= limit)) return ClockAboveLimit(name, sent);
      // Without the running time the blank is at most its stop time long.
      const double d = seg.stopTime - (timeKnown ? t : 0.0);
      if (timeKnown && d < 0.0) return BlankNegative();
      const double samples = std::trunc(sent * d + 0.5);
      if (samples < kMswMinSegmentSamples) return TooShort(i, "Building BLANK failed.");
      if (timeKnown && samples > 2147483647.0) return BlankTooLong();
      if (timeKnown) {
        // The scratch file holds one of the blank's repetitions.
        const int64_t n = static_cast<int64_t>(samples), bytes = 4 * (n / MswBlankRepetitions(n, rec.sequencerMode));
        if (bytes > VisaDev_MaxTransferBytes()) return BeyondOneTransfer(i, bytes);
        t += d;
      }
      continue;
    }
    const WaveformForecast& f = forecast[i];
    if (f.clock > limit) return ClockAboveLimit(name, f.clock);
    if (f.samples >= 0 && f.samples < kMswMinSegmentSamples) return TooShort(i, "Building Segment failed.");
    if (4 * f.samples > VisaDev_MaxTransferBytes()) return BeyondOneTransfer(i, 4 * f.samples);
    int32_t r = 1;
    bool drawn = false;
    if (rec.sequencerMode) {
      const int count = MswRepetitionBeforeBuild(seg.repetition.c_str(), &r);
      if (count == 0) return InvalidRepetition(i, seg.repetition.c_str());
      drawn = count < 0;
    }
    if (f.samples < 0 || drawn) timeKnown = false;
    else t += static_cast<double>(f.samples) / f.clock * (rec.sequencerMode ? r : 1);
  }
  // The user clock is what every segment plays at.
  if (rec.clockMode == 3 && !(sent <= limit)) return ClockAboveLimit("MSW user clock", sent);
  *clock = sent;
  return 1;
}

// Step 5: the configuration of the segment list on the instrument.
int Configure(const MultiSegmentRecord& rec, int index, const std::string& conf, const std::string& seqFile,
              const std::string& output) {
  if (!VisaDev_DeleteFileIfExists(kMswId, conf.c_str(), 0)) {
    Log_Message(1, "*** Cannot delete configuration file on instrument.");
    return ScpiFailure();
  }
  if (!VisaDev_DeleteFileIfExists(kMswId, seqFile.c_str(), 0)) {
    Log_Message(1, "*** Cannot delete sequencer file on instrument.");
    return ScpiFailure();
  }
  if (!Send("SOUR:BB:ARB:WSEG:CONF:SEL " + Quoted(conf) + "; *OPC?")) return ScpiFailure();
  if (rec.sequencerMode && !Send("SOUR:BB:ARB:WSEG:SEQ:SEL " + Quoted(seqFile) + "; *OPC?")) return ScpiFailure();
  static const char* const kLevel[] = {"UNCH", "ERMS"};
  if (rec.levelMode >= 1 && rec.levelMode <= 2 &&
      !Send(std::string("SOUR:BB:ARB:WSEG:CONF:LEV:MODE ") + kLevel[rec.levelMode - 1] + "; *OPC?"))
    return ScpiFailure();
  static const char* const kClock[] = {"UNCH", "HIGH", "USER"};
  if (rec.clockMode >= 1 && rec.clockMode <= 3 &&
      !Send(std::string("SOUR:BB:ARB:WSEG:CONF:CLOC:MODE ") + kClock[rec.clockMode - 1] + "; *OPC?"))
    return ScpiFailure();

  // The clock was raised to every segment's before anything was sent.
  if (!Send(cz::FormatC("SOUR:BB:ARB:WSEG:CONF:CLOC %f MHz; *OPC?", rec.clock / 1e6)) ||
      !Send("SOUR:BB:ARB:WSEG:CONF:OFIL " + Quoted(output) + "; *OPC?") ||
      !Send("SOUR:BB:ARB:WSEG:CONF:COMM " + Quoted(MswSanitizeComment(rec.comment.c_str())) + "; *OPC?"))
    return ScpiFailure();
  if (!ApplyMswSettings(index, 0, rec.triggerMode, rec.extTriggerMode, rec.triggerSource, rec.delay,
                        rec.sequencerMode))
    return ScpiFailure();
  return 1;
}

// A write to the temporary folder that the system refused with a reason
// (a full disk, a quota): the folder and the reason, once.
void LogTempFolderWriteFailure() {
  const int error = TakeBufferWriteError();
  if (error != 0) Log_Message(5, "*** Temporary folder '", TempDirInUse(), "': ", std::strerror(error), ".");
}

// A Stop taken while a blank segment's file is written.
int BlankWriterStop() { return EngineHost_StopTaken(kPhaseSaving); }

// Step 6d: n blank samples as "tmp_seg_blank.wv" in the temporary directory.
int WriteBlankSegment(const MultiSegmentRecord& rec, int32_t n, const std::string& path) {
  // The temporary folder may be one that other users write to: the name is
  // made anew as this user's own file first (no link under it followed, no
  // file of anyone else taken), so that the waveform writer replaces that
  // file and nothing a planted link names.
  std::string reason;
  FILE* own = cz::CreatePrivateFile(path, nullptr, &reason);
  if (own == nullptr) {
    Log_Message(5, "*** Temporary folder '", TempDirInUse(), "': ", reason.c_str(), ".");
    return 0;
  }
  std::fclose(own);
  // The Sequence View is told before the file it shows is recreated; it
  // shows nothing until the next sequence build.
  if (!ResetTempSampleFiles(TEMP_FILES_EMPTY)) {
    Log_Message(1, "*** Failed to initialize temporary file.");
    return 0;
  }
  if (!InitBuf(kSlotTempIq, TempIqFile, 0, 1)) {
    Log_Message(1, "*** Failed to initialize buffer.");
    return 0;
  }
  TakeBufferWriteError();  // a failure of an earlier write is not this one's
  if (WriteBytes(kSlotTempIq, 3, "IQF") != 3 || !WriteBlankFiller(kSlotTempIq, -1, n)) {
    if (EngineHost_UserBreak()) {
      ReleaseBuf(kSlotTempIq);
      return 0;
    }
    Log_Message(1, "*** Cannot write to temporary waveform file.");
    ReleaseBuf(kSlotTempIq);
    LogTempFolderWriteFailure();
    return 0;
  }
  if (!ReleaseBuf(kSlotTempIq)) {
    Log_Message(1, "*** Failed to cleanup buffer.");
    LogTempFolderWriteFailure();
    return 0;
  }
  WaveDescriptor d;
  d.arbClock = d.markerClock = rec.clock;
  d.samples = n;
  d.comment = "BLANK";
  d.copyright = "Torvane";
  WaveLib_SetStopHook(BlankWriterStop);
  const int written = WaveLib_WriteWaveform(&d, path.c_str(), TempIqFile, nullptr);
  WaveLib_SetStopHook(nullptr);
  if (!written) {
    if (!EngineHost_UserBreak()) Log_Message(1, "*** Wave file generation failed.");
    return 0;
  }
  return 1;
}

// Steps 8 and 10: polls that show their progress in the dialog; 1 on Cancel.
int DialogPoll(double value) { return ProgressDialogHook(value); }

void OpenDialog(const char* text) {
  Progress_Open(text);
  Progress_SetTotal(100.0);
  Progress_EnableCancel(1);
}

// The page's Stop pressed since the last poll, and the abort confirmed (an
// exit waiting to run needs no confirmation).
bool AbortConfirmed() {
  return MultiSegmentStopPressed() &&
         (Exit_Pending() != kExitNone ||
          ConfirmPopup("Abort MSW Creation ?", "Do you really want to abort\nthe pulse creation process ?") == 1);
}

// Waits `seconds` in slices of kStopSlice, the dialog's Cancel and the
// page's Stop looked at after each (the dialog showing `shown`): true as
// soon as either was taken, so that no press waits for a long pause.
constexpr double kStopSlice = 0.05;
bool WaitUnlessStopped(double seconds, double shown) {
  for (double waited = 0.0; waited < seconds; waited += kStopSlice) {
    Delay(std::min(kStopSlice, seconds - waited));
    if (DialogPoll(shown) || AbortConfirmed()) return true;
  }
  return false;
}

// The page's Stop is dimmed while a segment is sent (a block on its way
// cannot be taken back, and a large one takes seconds); a press from before
// is answered at the next segment.
void StopUsable(bool on) {
  if (TAB_MSEG > 0) SetCtrlAttribute(TAB_MSEG, TAB_MSEG_CMD_STOP, ATTR_DIMMED, on ? 0 : 1);
}

// For the build's length its segments' builds answer this page's Stop,
// confirmed as at a segment's start ("Abort MSW Creation ?"); a confirmed
// Stop is not asked about again by the sequence's build.
class SegmentsAnswerThisStop {
 public:
  SegmentsAnswerThisStop() : engine_(GetEngineHost()), build_(GetEngineBuildHost()) {
    EngineHost engine = engine_;
    engine.stopPressed = [] { return AbortConfirmed() ? 1 : 0; };
    SetEngineHost(&engine);
    EngineBuildHost build = build_;
    build.confirm = [](const char*, const char*) { return 1; };
    SetEngineBuildHost(&build);
    EngineHost_ForgetUserBreak();
  }
  ~SegmentsAnswerThisStop() {
    SetEngineHost(&engine_);
    SetEngineBuildHost(&build_);
  }
  SegmentsAnswerThisStop(const SegmentsAnswerThisStop&) = delete;
  SegmentsAnswerThisStop& operator=(const SegmentsAnswerThisStop&) = delete;

 private:
  EngineHost engine_;
  EngineBuildHost build_;
};

// From the preset on, the path's ARB plays nothing until the build starts
// it again, and an RF output left on radiates the bare carrier at the
// path's frequency and level: a build that ends before that start (a
// failure, Stop, Cancel) switches the output off again where it was on
// before the preset, and the status line says so.
class RfAfterPreset {
 public:
  RfAfterPreset() = default;
  RfAfterPreset(const RfAfterPreset&) = delete;
  RfAfterPreset& operator=(const RfAfterPreset&) = delete;
  ~RfAfterPreset() {
    if (!armed_) return;
    const RfAfterFailure rf = VisaDev_RfOffAfterFailure(kMswId, "OUTP" + suffix_ + ":STAT OFF; *OPC?");
    std::string status = Log_LastStatus();
    if (!status.empty()) status += status.back() == '.' ? " " : ". ";
    status += rf == RfAfterFailure::kSwitchedOff ? "RF Output Is Off." : "RF Output May Still Be On.";
    Log_Status(1, status.c_str());
  }
  // The path's suffix and whether its RF output was on before the preset.
  void Preset(const std::string& suffix, bool rfOn) {
    suffix_ = suffix;
    armed_ = rfOn;
  }
  // The ARB was started: the path plays the new waveform.
  void Started() { armed_ = false; }

 private:
  std::string suffix_;
  bool armed_ = false;
};

int StopButtonDown() {
  int down = 0;
  if (TAB_MSEG > 0 && TAB_MSEG_CMD_STOP >= 0) GetCtrlVal(TAB_MSEG, TAB_MSEG_CMD_STOP, &down);
  return down != 0;
}

}  // namespace

int BuildMultiSegment(int index) {
  // A Stop pressed since the user started the build is this build's, however
  // early (one left over from before went when the command started); it is
  // kept until the build answers it.
  Log_Message(1, "------------------------------------");
  Log_Message(1, "   Multi Segment Waveform creation   ");
  Log_Message(1, "------------------------------------");
  VisaDev_ResetUploadQuestions(kMswId);
  if (index < 0 || index >= MultiSegmentCount) {
    Log_Message(1, "*** Invalid multi segment waveform selected.");
    Log_Status(1, "Error: Invalid Selection.");
    return 0;
  }
  if (!msw_detail::RequireInstrument()) return 0;
  MultiSegmentRecord& rec = MultiSegmentTable[index];
  const std::string s = MswPathSuffix(rec.bbPath);

  // Step 3: file names on the instrument.
  char defaultDir[256] = {};
  VisaDev_GetDefaultDirectory(kMswId, defaultDir);
  const int unix = InstrumentCapabilities.UnixPaths;
  const std::string dir = MswInstrumentDirectory(unix, defaultDir, g_Settings.Project.pathLin.c_str(),
                                                 g_Settings.Project.pathWin.c_str());
  const char* target = rec.targetName.c_str();
  const std::string conf = MswFileName(dir, unix, target, ".inf_mswv");
  const std::string seqFile = MswFileName(dir, unix, target, ".wvs");
  const std::string output = MswFileName(dir, unix, target, ".wv");

  // The checks that need no build come first: a build they refuse sends
  // nothing, and the instrument goes on playing what it played.
  double clock = rec.clock;
  if (!CheckBeforeSending(rec, unix, &clock)) return 0;

  // Declared before the report, so that its word on the RF output is the
  // last on the status line.
  RfAfterPreset rfAfter;
  // A report that cannot be written is said before anything is built or
  // sent; the user builds without it or not at all.
  MswReport report;
  const int reports = CheckReports(rec, &report);
  if (reports < 0) return 0;
  if (reports == 0) {
    Log_Status(1, "User break");
    return kMswBuildStopped;
  }
  // The files the sequences name that are none of the program's kind are
  // written only after a Yes, asked before anything is sent.
  std::vector<int> asked;
  for (int i = 0; i < kMaxSegments && !rec.segments[i].IsFree(); ++i) {
    if (rec.segments[i].type != SEGMENT_SEQUENCE) continue;
    const int sq = FindSequenceById(static_cast<uint32_t>(rec.segments[i].sequenceId));
    if (sq < 0 || std::find(asked.begin(), asked.end(), sq) != asked.end()) continue;
    asked.push_back(sq);
    if (!ConfirmSequenceTargets(sq, !report.LeavesOut(sq))) {
      Log_Status(1, "User break");
      return kMswBuildStopped;
    }
  }

  // Every segment's question comes before the first command that changes
  // the instrument: a No ends the build with nothing sent.
  struct ForgetOnExit {
    ~ForgetOnExit() { VisaDev_ForgetConfirmations(kMswId); }
  } forget;
  for (int i = 0; i < kMaxSegments && !rec.segments[i].IsFree(); ++i) {
    if (VisaDev_ConfirmUpload(kMswId, MswSegmentName(dir, unix, target, i + 1).c_str())) continue;
    if (!VisaDev_UploadCancelled(kMswId)) return ScpiFailure();
    Log_Status(1, kUploadCancelledText);
    return 0;
  }

  // Every question answered: a raised clock becomes the record's, and the
  // page shows it, however the build ends.
  if (!(rec.clock >= clock)) {
    rec.clock = clock;
    ShowMultiSegmentClock(rec);
    MessagePopup("Cadenza", "The MSW user clock rate was too low\nand got automatically updated.");
  }

  // An exit asked for while a question or the message above was open (a
  // termination signal, the close box): the build ends as a user break
  // before the preset, and the instrument goes on playing what it played.
  if (Exit_Pending() != kExitNone) {
    LogF(std::string(" *** User break for MSW '") + rec.name.c_str() + "'");
    Log_Status(1, "User break");
    return kMswBuildStopped;
  }

  // The segments' builds answer this page's Stop.
  const SegmentsAnswerThisStop segmentsAnswer;
  std::string rfState;
  if (!Ask("OUTP" + s + ":STAT?", &rfState)) return ScpiFailure();
  rfAfter.Preset(s, std::atoi(rfState.c_str()) != 0);
  Log_Message(1, "Presetting baseband...");
  if (!Send("SOUR" + s + ":BB:ARB:PRES; *OPC?")) return ScpiFailure();
  Log_Message(1, "Preparing Multi-Segment Waveform...");
  // Without the folder change the segments would be appended to whatever
  // configuration an earlier build left selected: the build ends here.
  if (!VisaDev_SetDefaultPath(kMswId, "", dir.c_str())) {
    Log_Message(1, "*** Error setting default drive.");
    return ScpiFailure();
  }
  if (!Configure(rec, index, conf, seqFile, output)) return 0;

  // Step 6: the segments.
  double t = 0.0;
  int built = 0;
  const std::string blankPath = cz::HostPath(cz::JoinPath(TempDirInUse(), "tmp_seg_blank.wv"));
  // The blank segments' scratch file goes on every way out of the build
  // (a long blank's holds gigabytes of the temporary folder); only this
  // user's own entry is removed.
  struct ScratchFile {
    const std::string& path;
    bool begun = false;
    ~ScratchFile() {
      if (begun) cz::RemoveOwnFile(path);
    }
  } scratch{blankPath};
  // The user asked to abort: the segments sent so far stay on the
  // instrument, but nothing is assembled or started, whatever was appended
  // already; the stop is no failure.
  const auto userBreak = [&] {
    LogF(std::string(" *** User break for MSW '") + rec.name.c_str() + "'");
    report.Close();
    HighlightMultiSegmentRow(-1);
    Log_Status(1, "User break");
    return kMswBuildStopped;
  };
  for (int i = 0; i < kMaxSegments; ++i) {
    if (AbortConfirmed()) return userBreak();
    MultiSegmentEntry& seg = rec.segments[i];
    if (seg.IsFree()) break;
    const bool last = i == kMaxSegments - 1 || rec.segments[i + 1].IsFree();
    HighlightMultiSegmentRow(i + 1);

    char localFile[kPathBuffer] = {};
    const char* label = kMswBlankLabel;
    int32_t n = 0, r = 1;
    double duration = 0.0;
    if (seg.type == SEGMENT_BLANK) {
      Log_Message(1, "Building BLANK segment...");
      Log_Status(1, "Building BLANK segment");
      const double d = seg.stopTime - t;
      if (d < 0.0) return BlankNegative();
      const double samples = std::trunc(rec.clock * d + 0.5);
      if (samples < kMswMinSegmentSamples) return TooShort(i, "Building BLANK failed.");
      if (samples > 2147483647.0) return BlankTooLong();
      n = static_cast<int32_t>(samples);
      r = MswBlankRepetitions(n, rec.sequencerMode);
      n /= r;
      LogF(cz::FormatC("  Duration : %4.2f us", d * 1e6));
      LogF(cz::FormatC("  Samples  : %ld, Repetitions  : %d", static_cast<long>(n), r));
      LogF(cz::FormatC("  Clock    : %5.3f MHz", rec.clock / 1e6));
      scratch.begun = true;
      if (!WriteBlankSegment(rec, n, blankPath))
        return EngineHost_UserBreak() ? userBreak() : SegmentFailed("Building BLANK failed.");
      seg.repetition = cz::FormatC("%d", r);
      cz::CopyText(localFile, blankPath);
      duration = d;
    } else if (seg.type == SEGMENT_SEQUENCE) {
      const int sq = FindSequenceById(static_cast<uint32_t>(seg.sequenceId));
      if (sq < 0) return InvalidSequence();
      const SequenceRecord& seq = SequenceTable[sq];
      if (!report.Use(seq, sq)) return 0;
      // A failed build has put its own error on the status line.
      if (!BuildWaveform(sq, 0, i + 1, index, 0, t)) {
        if (EngineHost_UserBreak()) return userBreak();
        Log_Message(1, "*** Wave file generation failed.");
        return 0;
      }
      n = LastBuildSamples;
      if (n < kMswMinSegmentSamples) return TooShort(i, "Building Segment failed.");
      // A rand rule is drawn here, once per build.
      if (rec.sequencerMode && !MswRepetitionCount(seg.repetition.c_str(), &r))
        return InvalidRepetition(i, seg.repetition.c_str());
      if (!ResolveLocalPath(seq.waveFile.c_str(), localFile, sizeof localFile)) {
        Log_Message(1, "*** Wave file generation failed.");
        return SegmentFailed(kSegmentFailed);
      }
      label = seq.name.c_str();
      // The samples as written: a filter's oversampling or the resampling of
      // a high clock has changed their clock.
      duration = n / LastBuildClock * (rec.sequencerMode ? r : 1);
    } else {
      return InvalidSequence();
    }

    SetMultiSegmentRow(i + 1, n, label, seg.repetition.c_str(), t, t + duration, rec.sequencerMode);
    t += duration;

    char segmentName[kPathBuffer] = {};
    cz::CopyText(segmentName, MswSegmentName(dir, unix, target, i + 1));
    StopUsable(false);
    if (!TransferWaveform(segmentName, localFile, 0, 1, 1, 1.0, 0.0, 0, 0, 0)) {
      if (!VisaDev_UploadCancelled(kMswId)) Log_Message(1, "*** Wave file transfer failed.");
      return 0;
    }
    StopUsable(true);
    // Only the blank segment's scratch file goes; a sequence segment was built
    // into the sequence's own waveform file, which the user keeps.
    if (seg.type != SEGMENT_SEQUENCE && std::remove(localFile) != 0) {
      Log_Message(1, "*** Cannot delete local waveform file.");
      Log_Status(1, "Error: Cannot delete local file.");
      return 0;
    }
    if (!Send("SOUR:BB:ARB:WSEG:CONF:SEGM:APP " + Quoted(segmentName) + "; *OPC?")) return ScpiFailure();
    if (rec.sequencerMode) {
      static const char* const kEnd[] = {"NEXT", "ENDLESS", "BLANK"};
      const char* end = last && rec.nextSegment >= 1 && rec.nextSegment <= 3 ? kEnd[rec.nextSegment - 1] : "NEXT";
      if (!Send(cz::FormatC("SOUR:BB:ARB:WSEG:SEQ:APP ON,%i,%i,%s; *OPC?", i, r, end))) return ScpiFailure();
    }
    ++built;
    if (StopButtonDown()) {
      Log_Message(1, "*** User break.");
      return 0;
    }
  }

  // Step 7: the instrument puts the segments together.
  const int closed = report.Close();
  HighlightMultiSegmentRow(-1);
  if (!closed) return SegmentFailed(kReportCloseFailed);
  if (!Send("SOUR" + s + ":BB:ARB:WSEG:CLO " + Quoted(conf))) return ScpiFailure();

  Log_Status(1, "Assembling Waveform...");
  OpenDialog("Assembling Waveform...");
  // Cancel, the page's Stop (or an exit waiting to run) during the wait or
  // between its queries: nothing unfinished is started.
  std::string reply;
  int progress = 0;
  bool stop = WaitUnlessStopped(kAssemblyFirstWait, 0.0);
  bool queried = !stop && Ask("SOUR:BB:PROG:MCOD:ARB:WSEG?", &reply);
  if (queried) progress = std::atoi(reply.c_str());
  while (!stop && queried && progress < 100) {
    stop = DialogPoll(progress) || AbortConfirmed() || WaitUnlessStopped(kAssemblyPollWait, progress);
    if (stop) break;
    queried = Ask("SOUR:BB:PROG:MCOD:ARB:WSEG?", &reply);
    if (queried) progress = std::atoi(reply.c_str());
  }
  if (stop) {
    Progress_Close();
    LogF(std::string(" *** User break for MSW '") + rec.name.c_str() + "'");
    Log_Status(1, "User break");
    return kMswBuildStopped;
  }
  if (!queried) {
    Log_Status(1, "Error: SCPI Error. See Log.");
    Log_Message(1, "*** Cannot read completion state.");
  }
  Progress_Close();
  if (!queried) return 0;
  if (progress < 100) {
    Log_Status(1, "Failed to build Multi Segment Waveform");
    Log_Message(1, "*** Multi Segment Waveform assembly did not complete.");
    return 0;
  }

  // The page's Stop pressed while the instrument put the waveform together:
  // nothing more is done, the ARB is not started.
  if (AbortConfirmed()) {
    LogF(std::string(" *** User break for MSW '") + rec.name.c_str() + "'");
    Log_Status(1, "User break");
    return kMswBuildStopped;
  }

  // Step 9: the segment files are no longer needed on the instrument.
  if (g_Settings.Project.removeSegments) {
    for (int i = 0; i < built; ++i) {
      if (!Send("MMEM:DEL " + Quoted(MswSegmentName(dir, unix, target, i + 1)) + "; *OPC?")) {
        Log_Message(1, "*** Cannot delete MSW file segment on instrument.");
        return ScpiFailure();
      }
    }
  }

  // Step 10: start the ARB and wait while it reports busy; a Stop in the
  // pause before starts nothing.
  if (WaitUnlessStopped(kArbStartPause, 0.0)) {
    LogF(std::string(" *** User break for MSW '") + rec.name.c_str() + "'");
    Log_Status(1, "User break");
    return kMswBuildStopped;
  }
  Log_Status(1, "Starting ARB...");
  OpenDialog("Starting ARB...");
  if (!Send("SOUR" + s + ":BB:ARB:STAT ON")) {
    Log_Status(1, "Error: SCPI Error. See Log.");
    Log_Message(1, "*** ARB could not be started.");
    Progress_Close();
    return 0;
  }
  rfAfter.Started();
  // Cancel or Stop here ends only the wait: the ARB has been started.
  bool stopped = false;
  for (int k = 0; k < 100; k += 2) {
    if (DialogPoll(k) || AbortConfirmed()) {
      stopped = true;
      break;
    }
    if (!Ask("STAT:OPER:COND?", &reply)) {
      Log_Status(1, "Error: SCPI Error. See Log.");
      Log_Status(1, "Failed to read ARB status.");
      Log_Message(1, "*** ARB status could not be read.");
      Progress_Close();
      return 0;
    }
    if ((std::atoi(reply.c_str()) & kArbBusyBit) == 0) break;
    if (WaitUnlessStopped(kArbPollWait, k)) {
      stopped = true;
      break;
    }
  }
  Progress_Close();

  if (stopped) {
    LogF(std::string(" *** User break for MSW '") + rec.name.c_str() + "'");
    Log_Status(1, "User break");
  } else {
    // Built as chosen, but without a report that a sequence asks for.
    Log_Status(1, report.LeftOut() ? "Done without the report." : "Done.");
  }
  // The page's controls are read back into the record (its clock shows
  // the record's already).
  if (TAB_MSEG > 0) {
    ShowMultiSegmentClock(rec);
    MultiSegmentSettingsCb(TAB_MSEG, TAB_MSEG_NUM_ARBCLK, EVENT_COMMIT, nullptr, 0, 0);
  }
  return stopped ? kMswBuildStopped : 1;
}
