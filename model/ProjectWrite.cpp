// Saving the project file.
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "model/DataSource.h"
#include "model/Keywords.h"
#include "model/Log.h"
#include "model/ModelHost.h"
#include "model/ProjectFile.h"
#include "model/ProjectForm.h"
#include "model/Settings.h"
#include "model/XmlWriter.h"
#include "platform/core/CLocale.h"
#include "platform/core/FileReplace.h"
#include "platform/core/Paths.h"

namespace {

const char* const kReportColumnNames[kReportColumns] = {
    "RTD", "RTR", "RTOn", "RTF", "RTOff", "RTP", "RGF", "RGP", "RGLOn",
    "RGLOff", "RGD", "RRN", "RRC", "RMN", "RCD", "RTS", "RFIL", "RSE"};

const char* const kMarkerPartNames[kMarkerParts] = {"delay", "rise", "on", "fall", "off", "rstart"};

// "M1delay" ... "M4rstart".
std::string_view MarkerName(int marker, int part) {
  static const auto names = [] {
    std::vector<std::string> n;
    for (int m = 0; m < kMarkers; ++m)
      for (int k = 0; k < kMarkerParts; ++k) n.push_back("M" + std::to_string(m + 1) + kMarkerPartNames[k]);
    return n;
  }();
  return names[static_cast<std::size_t>(marker * kMarkerParts + part)];
}

// A numbered name such as "val12" or "Entry128": its base and number,
// formed as text (without the heap) only for a document.
class Numbered {
 public:
  Numbered(std::string_view base, long n) : base_(base), n_(n) {}
  std::string_view base() const { return base_; }
  long number() const { return n_; }
  std::string_view Text(char (&buf)[32]) const {
    std::memcpy(buf, base_.data(), base_.size());  // the bases are short ("PlugDat")
    return std::string_view(buf, static_cast<std::size_t>(std::to_chars(buf + base_.size(), buf + 32, n_).ptr - buf));
  }

 private:
  std::string_view base_;
  long n_;
};

// What the writer's sections say: elements, attributes and texts, with the
// project's number formats (integers in decimal, reals in their shortest
// text that reads back exactly, std::to_chars: the C locale by
// construction). Each goes to the document when there is one, and always
// into the summary of the saved form (projectform::FormSummary): its
// digest and the count of its nodes.
// Every kLiveValues values the window is kept painted: a project of
// hundreds of megabytes takes a good part of a second to form.
class ProjectOut {
 public:
  explicit ProjectOut(XmlWriter* doc) : doc_(doc) {}

  void Open(std::string_view tag) {
    digest_ = projectform::FoldBytes(projectform::Fold(digest_, 'O'), tag);
    ++nodes_.elements;
    if (doc_) doc_->Open(tag);
  }
  void Open(const Numbered& tag) {
    digest_ = projectform::Fold(projectform::FoldBytes(projectform::Fold(digest_, 'N'), tag.base()),
                                static_cast<uint64_t>(tag.number()));
    ++nodes_.elements;
    if (doc_) doc_->Open(tag.Text(name_));
  }
  void Close() {
    digest_ = projectform::Fold(digest_, 'C');
    if (doc_) doc_->Close();
  }
  // A whole element of character content.
  void TextElement(std::string_view tag, std::string_view text) {
    digest_ = projectform::FoldBytes(projectform::Fold(digest_, 'T'), tag);
    ++nodes_.elements;
    if (!text.empty()) {
      escaped_.clear();
      XmlWriter::Escape(escaped_, text, false);
      digest_ = projectform::FoldBytes(digest_, escaped_);
      ++nodes_.texts;
    }
    digest_ = projectform::Fold(digest_, 'C');
    if (doc_) doc_->TextElement(tag, text);
  }

  template <typename Name>
  void Int(const Name& name, long long v) {
    Fold(name, static_cast<uint64_t>(v));
    if (doc_) Plain(name, std::string_view(number_, static_cast<std::size_t>(
                                                        std::to_chars(number_, number_ + sizeof number_, v).ptr - number_)));
  }
  template <typename Name>
  void Real(const Name& name, double v) {
    v = Finite(name, v);
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Fold(name, bits);
    if (doc_) Plain(name, std::string_view(number_, static_cast<std::size_t>(
                                                        std::to_chars(number_, number_ + sizeof number_, v).ptr - number_)));
  }
  // A text of the user's, escaped.
  template <typename Name>
  void Text(const Name& name, std::string_view v) {
    escaped_.clear();
    XmlWriter::Escape(escaped_, v, true);
    Fold(name, projectform::FoldBytes(0, escaped_));
    if (doc_) Plain(name, escaped_);
  }
  // A keyword of the program's own tables: nothing in it to escape.
  void Keyword(std::string_view name, std::string_view v) {
    Fold(name, projectform::FoldBytes(0, v));
    if (doc_) Plain(name, v);
  }

  std::size_t Digest() const { return static_cast<std::size_t>(digest_); }
  const projectform::NodeCount& Nodes() const { return nodes_; }

  // "nan" and "inf" are no numbers a load takes: such a value (which the
  // checks where values enter should have kept out) is saved as 0, counted
  // for one log line after the save.
  template <typename Name>
  double Finite(const Name& name, double v) {
    if (std::isfinite(v)) return v;
    if (nonFinite++ == 0) firstNonFinite = NameText(name);
    return 0.0;
  }
  int nonFinite = 0;
  std::string firstNonFinite;

 private:
  static constexpr int kLiveValues = 65536;
  // An attribute and its value (the value's bits or its text's digest).
  void Fold(std::string_view name, uint64_t value) {
    digest_ = projectform::Fold(projectform::FoldBytes(digest_, name), value);
    Counted();
  }
  void Fold(const Numbered& name, uint64_t value) {
    digest_ = projectform::Fold(
        projectform::Fold(projectform::FoldBytes(digest_, name.base()), static_cast<uint64_t>(name.number())), value);
    Counted();
  }
  void Counted() {
    if (++nodes_.attributes % kLiveValues == 0) ModelHost_KeepLive();
  }
  std::string_view NameText(std::string_view name) { return name; }
  std::string_view NameText(const Numbered& name) { return name.Text(name_); }
  template <typename Name>
  void Plain(const Name& name, std::string_view v) {
    doc_->PlainAttr(NameText(name), v);
  }

  XmlWriter* doc_;
  uint64_t digest_ = 0x243F6A8885A308D3ULL;
  projectform::NodeCount nodes_;
  std::string escaped_;
  char name_[32];    // a numbered name's text
  char number_[32];  // the shortest text of a double has at most 24 characters
};

void WriteHeader(ProjectOut& x) {
  const ProjectHeader& h = g_Settings.Project;
  x.Open("PROJECT");
  x.Open("Inf");
  x.Int("Vmaj", 1);
  x.Int("Vmin", 1);
  x.Close();
  x.TextElement("Name", h.projectName.view());
  x.TextElement("Editor", h.author.view());
  x.TextElement("Date", h.date.view());
  x.TextElement("Version", h.version.view());
  x.Open("hide");
  x.Int("state", h.hideEntries);
  x.Close();
  x.Open("wvgen");
  x.Int("PEP", h.pepLevel);
  x.Int("Markers", h.allowMarkers);
  x.Int("SwapIQ", h.swapIq);
  x.Int("RemMseg", h.removeSegments);
  x.Int("NoArbPres", h.noArbPreset);
  x.Close();
  x.TextElement("PathWin", h.pathWin.view());
  x.TextElement("PathLin", h.pathLin.view());
  x.Open("ViewMode");
  x.Int("Value", g_Settings.ViewMode);
  x.Close();
  x.Close();
}

void WriteJitter(ProjectOut& x, const JitterBlock& j, int n) {
  x.Open(Numbered("Jitter", n));
  x.Keyword("state", j.enabled ? "on" : "off");
  x.Keyword("mode", JitterParamToKeyword(j.target));
  x.Keyword("datamode", JitterDistToKeyword(j.distribution));
  switch (j.distribution) {
    case JDIST_LIST:
    case JDIST_LFIX:
    case JDIST_SHAPE:
      for (int32_t k = 0; k < j.values.count(); ++k) x.Real(Numbered("val", k), j.values[k]);
      break;
    case JDIST_RULES:
      for (int32_t k = 0; k < j.rules.count(); ++k) x.Text(Numbered("val", k), j.rules[k].view());
      break;
    case JDIST_WHITENOISE:
      x.Real("min", j.p1);
      x.Real("max", j.p2);
      x.Real("step", j.p3);
      break;
    case JDIST_GAUSSNOISE:
      x.Real("loc", j.p1);
      x.Real("var", j.p2);
      x.Real("limit", j.p3);
      break;
    case JDIST_RAMP:
      x.Real("min", j.p1);
      x.Real("max", j.p2);
      break;
    case JDIST_STAIR:
      x.Real("step", j.p1);
      break;
    case JDIST_SINE:
      // Amplitude and offset under names of their own; older files have none
      // and load with both at 0.
      x.Real("amp", j.p1);
      x.Real("ofs", j.p2);
      break;
    default:
      break;
  }
  x.Int("cnt", j.stairCount);
  x.Close();
}

void WritePulse(ProjectOut& x, const PulseRecord& p) {
  x.Open("PULSE");
  x.Text("name", p.name.view());
  x.Int("id", p.id);
  x.TextElement("Comment", p.comment.view());
  x.Open("PreDelay");
  x.Real("time", p.delay);
  x.Close();
  x.Open("RiseEdge");
  x.Real("time", p.riseTime);
  x.Keyword("type", EdgeTypeToKeyword(p.riseEdge));
  x.Close();
  x.Open("FallEdge");
  x.Real("time", p.fallTime);
  x.Keyword("type", EdgeTypeToKeyword(p.fallEdge));
  x.Close();
  x.Open("OnPeriod");
  x.Real("time", p.onTime);
  x.Keyword("mod", ModulationToKeyword(p.modulation));
  if (p.modulation == kModulationPlugin) x.Text("extname", p.pluginName.view());
  x.Close();
  x.Open("Marker");
  for (int m = 0; m < kMarkers; ++m)
    for (int part = 0; part < kMarkerParts; ++part)
      x.Int(MarkerName(m, part), p.markers[m][part]);
  x.Close();
  x.Open("PRFMode");
  x.Int("state", p.prfMode);
  x.Close();
  x.Open("PRFPRI");
  x.Int("state", p.prfPri);
  x.Close();
  x.Open("BlankPeriod");
  x.Real("time", p.offTime);
  x.Close();
  x.Open("PRF");
  x.Real("freq", p.prfValue);
  x.Close();
  x.Open("Level");
  x.Real("AttOn", p.attOn);
  x.Real("AttOff", p.attOff);
  x.Real("droop", p.droop);
  x.Close();
  x.Open("Phase");
  x.Real("val", p.startPhase);
  x.Int("continue", p.relativePhase);
  x.Close();
  x.Open("AWGN");
  x.Int("state", p.noiseOn);
  x.Real("att", p.noiseAtt);
  x.Real("bw", p.noiseBw);
  x.Close();
  x.Open("PhaseNoise");
  x.Int("state", p.phaseNoiseOn);
  for (int k = 1; k < kPhaseNoisePoints; ++k) x.Real(Numbered("f", k), p.phaseNoiseFreq[k]);
  for (int k = 1; k < kPhaseNoisePoints; ++k) x.Real(Numbered("l", k), p.phaseNoiseLevel[k]);
  x.Close();
  x.Open("Frequency");
  x.Real("dev", p.freqOffset);
  x.Close();
  for (int j = 0; j < kJitterBlocks; ++j) WriteJitter(x, p.jitter[j], j + 1);
  for (int r = 0; r < kModDataRows; ++r) {
    x.Open(Numbered("DSrc", r + 1));
    x.Int("type", p.dataRows[r].kind);
    x.Int("srcid", p.dataRows[r].source);
    x.Int("bits", p.dataRows[r].bits);
    x.Close();
  }
  if (p.modulation != 0) {
    for (int k = 0; k < kModParamEntries; ++k) {
      const ModulationParamEntry& e = p.modParams[k];
      if (e.IsFree()) break;
      x.Open(Numbered("PlugDat", k + 1));
      x.Text("name", e.name.view());
      x.Text("type", e.type.view());
      x.Text("val", e.value.view());
      x.Close();
    }
  }
  x.Open("hide");
  x.Int("state", p.hidden);
  x.Close();
  x.Open("Env");
  x.Keyword("state", p.customEnvelopeOn ? "on" : "off");
  const PulseEnvelope& env = p.envelope;
  x.Int("count", env.Count());
  for (int32_t k = 0; k < env.Count(); ++k) x.Real(Numbered("val", k), env.Values()[k]);
  x.Int("count_", env.HasQ() ? env.Count() : 0);
  if (env.HasQ())
    for (int32_t k = 0; k < env.Count(); ++k) x.Real(Numbered("val_", k), env.QValues()[k]);
  x.Close();
  x.Close();
}

void WriteSequence(ProjectOut& x, const SequenceRecord& s) {
  x.Open("SEQUENCE");
  x.Text("name", s.name.view());
  x.Int("id", s.id);
  x.TextElement("Comment", s.comment.view());
  x.TextElement("Copyright", s.copyright.view());
  int used = s.EntriesInUse();
  for (int i = 0; i < used && i < kMaxSequenceEntries; ++i) {
    const SequenceEntry& e = s.entries[i];
    x.Open(Numbered("Entry", i + 1));
    x.Int("pid", e.pulseId);
    if (e.IsPulse()) {
      x.Int("rep", e.repetitions);
      x.Int("markers", e.markerMask);
      x.Int("overlay", e.overlay);
    } else {
      x.Keyword("type", SyncTypeToKeyword(e.fillerType));
      x.Real("val", e.fillerTime);
    }
    x.Keyword("jitmode", JitterModeToKeyword(e.jitterMode[0]));
    x.Keyword("jitmode2", JitterModeToKeyword(e.jitterMode[1]));
    x.Keyword("jitmode3", JitterModeToKeyword(e.jitterMode[2]));
    x.Keyword("jitmode4", JitterModeToKeyword(e.jitterMode[3]));
    x.Close();
  }
  x.TextElement("WvFile", s.waveFile.view());
  x.Open("ARB");
  x.Real("clock", s.clock);
  x.Close();
  x.Open("hide");
  x.Int("state", s.hidden);
  x.Close();
  x.Open("Filter");
  x.Int("state", s.filterOn);
  x.Real("f", s.cutoff);
  x.Real("alpha", s.alpha);
  x.Real("ovs", s.oversampling);
  x.Keyword("window", WindowToKeyword(s.window));
  x.Keyword("filter", FilterToKeyword(s.filterType));
  x.Int("usrlen", s.userFilter.Length());
  x.Int("usrovs", s.userOversampling);
  x.Text("usrcmt", s.userComment.view());
  for (int32_t k = 0; k < s.userFilter.Length(); ++k) {
    x.Real(Numbered("i", k), s.userFilter.I()[k]);
    x.Real(Numbered("q", k), s.userFilter.Q()[k]);
  }
  x.Close();
  x.Open("report");
  x.Int("state", s.reportOn);
  x.Text("RepFile", s.reportFile.view());
  x.Text("RepPlugin", s.reportPlugin.view());
  for (int c = 0; c < kReportColumns; ++c) x.Int(kReportColumnNames[c], s.reportColumns[c]);
  x.Close();
  x.Close();
}

void WriteMultiSegment(ProjectOut& x, const MultiSegmentRecord& m) {
  x.Open("MSEG");
  x.Text("name", m.name.view());
  int used = m.SegmentsInUse();
  for (int i = 0; i < used && i < kMaxSegments; ++i) {
    const MultiSegmentEntry& e = m.segments[i];
    x.Open(Numbered("Entry", i + 1));
    x.Int("sid", e.sequenceId);
    x.Text("rep", e.repetition.view());
    x.Int("stype", e.type);
    x.Real("ststop", e.stopTime);
    x.Close();
  }
  x.TextElement("Comment", m.comment.view());
  x.TextElement("MsFiles", m.targetName.view());
  x.Open("ARB");
  x.Int("clkmode", m.clockMode);
  x.Real("clock", m.clock);
  x.Int("levmode", m.levelMode);
  x.Close();
  x.Open("TRIGGER");
  x.Int("mode", m.triggerMode);
  x.Int("extmode", m.extTriggerMode);
  x.Int("source", m.triggerSource);
  x.Close();
  x.Open("DELAY");
  x.Real("samples", m.delay);
  x.Close();
  x.Open("BB");
  x.Int("path", m.bbPath);
  x.Close();
  x.Open("SEQUENCER");
  x.Int("mode", m.sequencerMode);
  x.Int("lastseg", m.nextSegment);
  x.Close();
  x.Close();
}

void WriteRfList(ProjectOut& x, const RfListRecord& r) {
  x.Open("RFLIST");
  x.Text("name", r.name.view());
  int used = r.points.InUse();
  for (int i = 0; i < used; ++i) {
    RfListPoint pt = r.points.Get(i);
    x.Open(Numbered("Entry", i + 1));
    x.Real("f", pt.frequency);
    x.Real("l", pt.level);
    x.Close();
  }
  x.TextElement("Comment", r.comment.view());
  x.TextElement("RfFile", r.remoteFile.view());
  x.Open("Settings");
  x.Real("dwell", r.dwell);
  x.Int("length", r.length);
  x.Real("min", r.min);
  x.Real("max", r.max);
  x.Real("min2", r.min2);
  x.Real("max2", r.max2);
  x.Real("step", r.step);
  x.Real("step2", r.step2);
  x.Real("limmin", r.limMin);
  x.Real("limmax", r.limMax);
  x.Real("limmin2", r.limMin2);
  x.Real("limmax2", r.limMax2);
  x.Int("dtype", r.mode);
  x.Int("dtype2", r.mode2);
  x.Int("activate", r.activate);
  x.Int("path", r.path);
  x.Close();
  x.Close();
}

void WriteDataSource(ProjectOut& x, const DataSourceRecord& d) {
  x.Open("DATASRC");
  x.Text("name", d.name.view());
  x.TextElement("Comment", d.comment.view());
  x.TextElement("data", d.data.view());
  x.Close();
}

// Gives the data sources the IDs 1..n in table order, which is how a load
// numbers them, and moves every User data row of the pulses along. A row
// naming no source gets 0, which names none after the load either. True
// when an ID changed.
bool RenumberDataSources(PulseRecord* pulses) {
  int newId[kMaxDataSources + 2] = {0};  // old ID -> new ID
  for (int k = 0; k < DataSourceCount; ++k) {
    uint32_t old = DataSourceTable[k].id;
    if (old >= 1 && old <= kMaxDataSources && newId[old] == 0) newId[old] = k + 1;
  }
  for (int p = 0; p < PulseCount; ++p) {
    for (ModulationDataRow& row : pulses[p].dataRows) {
      if (row.kind != DSRC_USER) continue;
      int old = row.source;
      row.source = static_cast<int8_t>(old >= 1 && old <= kMaxDataSources ? newId[old] : 0);
    }
  }
  bool changed = false;
  for (int k = 0; k < DataSourceCount; ++k) {
    changed = changed || DataSourceTable[k].id != static_cast<uint32_t>(k + 1);
    DataSourceTable[k].id = static_cast<uint32_t>(k + 1);
  }
  return changed;
}

// The project's document: the header and the six sections.
void FormProject(ProjectOut& x, PulseRecord* pulses, SequenceRecord* sequences) {
  x.Open("TV_CZ_DB");
  WriteHeader(x);
  x.Open("PULSE_DB");
  for (int p = 0; p < PulseCount; ++p) WritePulse(x, pulses[p]);
  x.Close();
  x.Open("SEQUENCE_DB");
  for (int s = 0; s < SequenceCount; ++s) WriteSequence(x, sequences[s]);
  x.Close();
  x.Open("MULTISEG_DB");
  for (int m = 0; m < MultiSegmentCount; ++m) WriteMultiSegment(x, MultiSegmentTable[m]);
  x.Close();
  x.Open("RFLIST_DB");
  for (int r = 0; r < RfListCount; ++r) WriteRfList(x, RfListTable[r]);
  x.Close();
  x.Open("DATASRC_DB");
  for (int d = 0; d < DataSourceCount; ++d) WriteDataSource(x, DataSourceTable[d]);
  x.Close();
  x.Close();
}

// Writes all of bytes to fd from offset at on and starts their way to the
// disk (the flush before the rename then waits less); 0, or errno.
int WritePiece(int fd, off_t at, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  ::sync_file_range(fd, at, static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
  return 0;
}

// Forms the project's document through x into doc, whose pieces go to
// file (begun) as they are made, the window kept painted. 0, or errno.
int StreamProject(cz::ReplacingFile& file, PulseRecord* pulses, SequenceRecord* sequences, ProjectOut& x,
                  XmlWriter& doc) {
  off_t at = 0;
  int error = 0;
  doc.SetSink([&](std::string_view piece) {
    error = WritePiece(file.Descriptor(), at, piece);
    at += static_cast<off_t>(piece.size());
    ModelHost_KeepLive();
    return error == 0;
  });
  FormProject(x, pulses, sequences);
  doc.Finish();
  return error;
}

}  // namespace

void projectform::SetProjectWindowTitle(const char* path) {
  if (path == nullptr) return;
  std::string title = cz::FormatC("%s (%s)", "Torvane Q7 Cadenza", cz::BaseName(path).c_str());
  ModelHost_SetProjectTitle(title.c_str());
}

std::string FormatProjectReal(double value) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

namespace {

std::string g_saveFailure;  // see LastProjectSaveFailure

// What the project's file holds, as the digest of its saved form
// (projectform::FormSummary): set by a save, a load and
// MarkProjectUnchanged. loadChanged: the load could not take the file as
// stored, so the project differs from it however the digest reads.
struct SavedForm {
  std::size_t digest = 0;
  bool loadChanged = false;
};
SavedForm g_saved;
// The digest of the latest backup copy written (the project as loaded).
std::size_t g_backupDigest = 0;

// The digest of the project as it stands (the global tables).
std::size_t CurrentDigest() { return projectform::SummariseProject(PulseTable, SequenceTable).digest; }


// Writes the project to path; backup names the copy written after a load in
// the failure's log line, so that the user knows the project itself is
// untouched.
int32_t WriteProject(PulseRecord* pulses, SequenceRecord* sequences, const char* path, bool backup,
                     const cz::FileAccess* like = nullptr) {
  if (!backup) g_saveFailure.clear();
  if (pulses == nullptr || sequences == nullptr || path == nullptr) return 0;
  // The file as it is written, with this host's separators.
  const std::string hostPath = cz::HostPath(path);
  Log_Message(3, "Saving project file '", hostPath.c_str(), "'");
  // The Data Source Editor's tree items carry the IDs: an open editor is
  // rebuilt, so that a click, an edit or Delete reaches the source shown,
  // and its fields keep writing into the source they show.
  const DataSourceRecord* shown = ModelHost_ShownDataSource();
  if (RenumberDataSources(pulses)) ModelHost_DataSourcesRenumbered(shown);

  // The document goes to the disk as it is formed, beside the file; the
  // bytes reach the disk before the rename: a crash leaves the old file or
  // the new one, never a half-written one.
  cz::ReplacingFile file;
  XmlWriter doc;
  ProjectOut x(&doc);
  std::string reason;
  bool ok = file.Begin(hostPath, like);
  if (ok) {
    const int error = StreamProject(file, pulses, sequences, x, doc);
    if (error != 0) {
      file.Abandon();
      reason = std::strerror(error);
      ok = false;
    } else {
      ok = file.Commit(cz::FlushTiming::BeforeRename, &ModelHost_KeepLive);
    }
  }
  if (!ok) {
    if (reason.empty()) reason = file.Reason();
    if (backup) {
      projectform::LogBackupFailure(hostPath, reason);
    } else {
      Log_Message(1, "*** Failed to save project file.");
      Log_Message(5, "*** '", hostPath.c_str(), "': ", reason.c_str(), ".");
      g_saveFailure = cz::FormatC("'%s': %s.", hostPath.c_str(), reason.c_str());
    }
    return 0;
  }
  if (x.nonFinite > 0)
    Log_Message(1, cz::FormatC("*** %d values that were not finite numbers were saved as 0 (the first one: '%s').",
                               x.nonFinite, x.firstNonFinite.c_str())
                       .c_str());
  if (backup) {
    g_backupDigest = x.Digest();
  } else {
    projectform::SetProjectWindowTitle(path);
    g_saved = SavedForm{x.Digest(), false};
  }
  return 1;
}

}  // namespace

int32_t SaveProject(PulseRecord* pulses, SequenceRecord* sequences, const char* path) {
  return WriteProject(pulses, sequences, path, false);
}

int32_t SaveProjectBackup(PulseRecord* pulses, SequenceRecord* sequences, const char* path,
                          const cz::FileAccess* like) {
  return WriteProject(pulses, sequences, path, true, like);
}

const char* LastProjectSaveFailure() { return g_saveFailure.c_str(); }

void projectform::LogBackupFailure(const std::string& hostPath, const std::string& reason) {
  Log_Message(5, "*** Failed to save the backup copy '", hostPath.c_str(), "' of the project: ", reason.c_str(), ".");
}

projectform::FormSummary projectform::SummariseProject(PulseRecord* pulses, SequenceRecord* sequences) {
  ProjectOut x(nullptr);
  FormProject(x, pulses, sequences);
  return FormSummary{x.Digest(), x.Nodes()};
}

void projectform::NoteProjectLoaded(bool backupWritten, bool changed) {
  g_saved = SavedForm{backupWritten ? g_backupDigest : CurrentDigest(), changed};
}

void projectform::NoteProjectLoaded(std::size_t digest) { g_saved = SavedForm{digest, false}; }

void MarkProjectUnchanged() { g_saved = SavedForm{CurrentDigest(), false}; }

int ProjectHasUnsavedChanges() { return g_saved.loadChanged || CurrentDigest() != g_saved.digest ? 1 : 0; }
