// Loading and importing the project file.
#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "model/DataSource.h"
#include "model/Keywords.h"
#include "model/Log.h"
#include "model/PluginLoader.h"
#include "model/ModelHost.h"
#include "model/ProjectFile.h"
#include "model/ProjectForm.h"
#include "model/Settings.h"
#include "model/ModulationTypes.h"
#include "platform/core/CLocale.h"
#include "platform/core/FileKind.h"
#include "platform/core/Paths.h"
#include "platform/core/ProgramInfo.h"
#include "platform/core/TagText.h"
#include "platform/core/TextEncoding.h"

#include "model/ProjectReadNodes.h"

using namespace projectread;

namespace {


void ReadHeader(const xml_node& sec) {
  ProjectHeader& h = g_Settings.Project;
  // The format version is not read; any other than the one written counts.
  if (xml_node e = Child(sec, "Inf"))
    if (std::strcmp(e.attribute("Vmaj").value(), "1") != 0 || std::strcmp(e.attribute("Vmin").value(), "1") != 0)
      Adjusted();
  ReadingRecord("Project", sec.child("Name").text().get());
  ChildText(sec, "Name", &h.projectName, "characters of its name");
  ChildText(sec, "Editor", &h.author, "characters of its editor");
  ChildText(sec, "Date", &h.date, "characters of its date");
  ChildText(sec, "Version", &h.version, "characters of its version");
  if (xml_node e = Child(sec, "hide")) h.hideEntries = Int(e, "state");
  if (xml_node e = Child(sec, "wvgen")) {
    h.pepLevel = Int(e, "PEP");
    h.allowMarkers = Int(e, "Markers");
    h.swapIq = Int(e, "SwapIQ");
    h.removeSegments = Int(e, "RemMseg");
    h.noArbPreset = Int(e, "NoArbPres");
  }
  ReadingRecord("Project", h.projectName.view());
  ChildPath(sec, "PathWin", &h.pathWin, true);
  ChildPath(sec, "PathLin", &h.pathLin, true);
  if (xml_node e = Child(sec, "ViewMode")) g_Settings.ViewMode = Int(e, "Value");
}

// ------------------------------------------------------------------ pulses

// An entry left out of sequence slot on load: counted, and said with the
// sequence and the file's entry number n.
void RefuseEntry(int slot, const SequenceRecord& s, int n, const std::string& why) {
  ++LastProjectLoadReport.entriesRefused;
  LastProjectLoadReport.sequenceLosses.emplace_back(
      slot, cz::FormatC("Sequence '%s': entry %d %s.", s.name.c_str(), n, why.c_str()));
}

// A jitter list of the file longer than a block holds keeps its first
// kJitterListMax entries; the rest is named and counted as a cut.
void ReadSequenceEntries(const xml_node& el, SequenceRecord* s, int slot, const PulseRecord* pulses,
                         const FileIds& pulseIds) {
  int next = 0;  // refused entries leave no gap
  for (int n = 1; n <= kMaxSequenceEntries; ++n) {
    xml_node e = el.child(Numbered("Entry", n).c_str());
    if (!e || !Has(e, "pid")) break;
    if (n == kMaxSequenceEntries)
      if (const int cut = EntriesBeyond(el, kMaxSequenceEntries, "pid")) LogCut(cut, "entries", kMaxSequenceEntries);
    SequenceEntry entry;
    long filePid = 0;
    XmlGetAttrLong(e, "pid", &filePid);
    const long followed = filePid >= 0 ? pulseIds.Follow(filePid) : filePid;
    const int32_t pid =
        followed > INT32_MAX ? INT32_MAX : (followed < INT32_MIN ? INT32_MIN : static_cast<int32_t>(followed));
    if (pid >= 0) {
      int32_t rep = Int(e, "rep");
      if (!PulseIdTaken(pulses, PulseCount, static_cast<uint32_t>(pid))) {
        Log_Message(1, "*** Invalid pulse ID found while reading sequence.");
        RefuseEntry(slot, *s, n, cz::FormatC("names pulse ID %ld, which the file does not hold", filePid));
        continue;
      }
      if (rep < 0) {
        Log_Message(1, "*** Invalid parameter range for sequence entries.");
        RefuseEntry(slot, *s, n, cz::FormatC("has a negative repetition count (%d)", static_cast<int>(rep)));
        continue;
      }
      entry.pulseId = pid;
      entry.repetitions = rep;
      entry.markerMask = Int(e, "markers");
      entry.overlay = Narrow<uint8_t>(Int(e, "overlay"));
    } else if (pid == -1) {
      entry.fillerType = Keyword(e, "type", SyncTypeFromKeyword);
      entry.repetitions = 0;
      entry.markerMask = 0;
      Real(e, "val", &entry.fillerTime);
    } else {
      Log_Message(1, "*** Invalid pulse ID found while reading sequence.");
      RefuseEntry(slot, *s, n, cz::FormatC("names pulse ID %ld, which is no pulse ID", filePid));
      continue;
    }
    entry.jitterMode[0] = static_cast<uint8_t>(Keyword(e, "jitmode", JitterModeFromKeyword));
    entry.jitterMode[1] = static_cast<uint8_t>(Keyword(e, "jitmode2", JitterModeFromKeyword));
    entry.jitterMode[2] = static_cast<uint8_t>(Keyword(e, "jitmode3", JitterModeFromKeyword));
    entry.jitterMode[3] = static_cast<uint8_t>(Keyword(e, "jitmode4", JitterModeFromKeyword));
    s->entries[next++] = entry;
  }
}

void ReadSequenceBody(const xml_node& el, SequenceRecord* s, int slot, const PulseRecord* pulses,
                      const FileIds& pulseIds) {
  static const char* const columns[kReportColumns] = {
      "RTD", "RTR", "RTOn", "RTF", "RTOff", "RTP", "RGF", "RGP", "RGLOn",
      "RGLOff", "RGD", "RRN", "RRC", "RMN", "RCD", "RTS", "RFIL", "RSE"};
  ChildTagText(el, "Comment", "characters of its comment", &s->comment);
  ChildTagText(el, "Copyright", "characters of its copyright", &s->copyright);
  ReadSequenceEntries(el, s, slot, pulses, pulseIds);
  ChildPath(el, "WvFile", &s->waveFile);
  if (xml_node e = Child(el, "ARB")) Real(e, "clock", &s->clock);
  if (xml_node e = Child(el, "hide")) s->hidden = Int(e, "state");
  if (xml_node e = Child(el, "Filter")) {
    s->filterOn = Int(e, "state");
    Real(e, "f", &s->cutoff);
    Real(e, "alpha", &s->alpha);
    Real(e, "ovs", &s->oversampling);
    s->window = Keyword(e, "window", WindowFromKeyword);
    s->filterType = Keyword(e, "filter", FilterFromKeyword);
    s->userOversampling = Int(e, "usrovs");
    Take(&s->userComment, Str(e, "usrcmt"));
    if (!Has(e, "usrlen")) Adjusted();
    if (Has(e, "usrlen")) {
      int32_t len = Int(e, "usrlen");
      if (len < 0) {
        Adjusted();
        len = 0;
      }
      if (len > static_cast<int32_t>(kMaxUserFilterLength)) {
        LogCut(len - static_cast<long>(kMaxUserFilterLength), "user filter coefficients",
               static_cast<long>(kMaxUserFilterLength));
        len = static_cast<int32_t>(kMaxUserFilterLength);
      }
      std::vector<double> i(static_cast<std::size_t>(len)), q(static_cast<std::size_t>(len));
      std::vector<const char*> itexts = NumberedAttrs(e, "i", i.size());
      std::vector<const char*> qtexts = NumberedAttrs(e, "q", q.size());
      // Coefficients the file lacks read as 0.
      if (itexts.size() < i.size() || qtexts.size() < q.size()) Adjusted();
      if (FiniteList(e, "i", itexts, &i) && FiniteList(e, "q", qtexts, &q)) s->userFilter.Set(std::move(i), std::move(q));
    }
  }
  if (xml_node e = Child(el, "report")) {
    s->reportOn = Int(e, "state");
    if (!Has(e, "RepFile")) Adjusted();
    TakePath(e.attribute("RepFile").value(), "RepFile", &s->reportFile, false);
    Take(&s->reportPlugin, Str(e, "RepPlugin"));
    for (int c = 0; c < kReportColumns; ++c) s->reportColumns[c] = Int(e, columns[c]);
  }
}

// The element children of a section with the expected tag and a "name";
// anything else is passed over, so that no slot is left holding a default
// or an earlier project's record.
template <typename Fn>
void ForEachRecord(const xml_node& sec, const char* tag, int max, const char* fullText, Fn read) {
  int slot = 0;
  for (xml_node el = sec.first_child(); el; el = el.next_sibling()) {
    if (el.type() != pugi::node_element) continue;
    if (std::strcmp(el.name(), tag) != 0 || !Has(el, "name")) continue;
    if (slot >= max) {
      Log_Message(1, fullText);
      LastProjectLoadReport.refused += RemainingRecords(el, tag, true);
      break;
    }
    if (read(el, slot)) ++slot;
  }
}

// Sequences whose ID an earlier sequence holds or that is out of range get
// a free ID (see FileIds); multi-segment references follow through ids.
void ReadSequences(const xml_node& sec, SequenceRecord* sequences, const PulseRecord* pulses,
                   const FileIds& pulseIds, FileIds* ids) {
  SequenceCount = 0;
  for (xml_node el = sec.first_child(); el; el = el.next_sibling()) {
    long fileId = 0;
    if (el.type() == pugi::node_element && std::strcmp(el.name(), "SEQUENCE") == 0 && Has(el, "name") &&
        FileId(el, &fileId))
      ids->Note(fileId, false);
  }
  const auto taken = [](uint32_t id) { return FindSequenceById(id) >= 0; };
  ForEachRecord(sec, "SEQUENCE", kMaxSequences, "*** Max. number of sequences in project exceeded.",
                [&](const xml_node& el, int slot) {
                  SequenceRecord* s = &sequences[slot];
                  SequenceCount = slot;
                  InitSequenceRecord(s);
                  s->name = Str(el, "name");
                  long fileId = 0;
                  if (!FileId(el, &fileId)) {
                    Adjusted();
                    s->id = ids->Fresh(taken);
                  } else if (!ids->InRange(fileId) || taken(static_cast<uint32_t>(fileId))) {
                    Log_Message(1, "*** Invalid sequence ID.");
                    s->id = ids->Fresh(taken);
                    ids->Moved(fileId, s->id);
                    LogNewId("Sequence", s->name.c_str(), fileId, ids->InRange(fileId), s->id);
                    ++LastProjectLoadReport.renumbered;
                  } else {
                    s->id = static_cast<uint32_t>(fileId);
                  }
                  Log_Message(2, " Sequence:      ", s->name.c_str());
                  ReadingRecord("Sequence", s->name.c_str());
                  LogNameCut(el);
                  // The cuts of its entries and user filter, its values refused
                  // and its paths are the sequence's losses too.
                  const std::size_t lossesFrom = LastProjectLoadReport.lossLines.size();
                  ReadSequenceBody(el, s, slot, pulses, pulseIds);
                  TakeLosses(lossesFrom, slot, &LastProjectLoadReport.sequenceLosses);
                  SequenceCount = slot + 1;
                  return true;
                });
}

// --------------------------------------------- multi-segment, RF lists, data

void ReadMultiSegments(const xml_node& sec, const FileIds& sequenceIds) {
  MultiSegmentCount = 0;
  ForEachRecord(sec, "MSEG", kMaxMultiSegments,
                "*** Max. number of multi segment waveforms in project exceeded.",
                [&](const xml_node& el, int slot) {
                  MultiSegmentRecord* m = &MultiSegmentTable[slot];
                  InitMultiSegmentRecord(m);
                  m->id = static_cast<uint32_t>(slot + 1);
                  m->name = Str(el, "name");
                  Log_Message(2, " Multi-Segment: ", m->name.c_str());
                  ReadingRecord("Multi-segment waveform", m->name.c_str());
                  LogNameCut(el);
                  for (int n = 1; n <= kMaxSegments; ++n) {
                    xml_node e = el.child(Numbered("Entry", n).c_str());
                    if (!e || !Has(e, "sid")) break;
                    if (n == kMaxSegments)
                      if (const int cut = EntriesBeyond(el, kMaxSegments, "sid")) LogCut(cut, "segments", kMaxSegments);
                    MultiSegmentEntry& seg = m->segments[n - 1];
                    long sid = 0;
                    XmlGetAttrLong(e, "sid", &sid);
                    sid = sequenceIds.Follow(sid);
                    seg.sequenceId = sid > INT32_MAX || sid < INT32_MIN ? -1 : static_cast<int32_t>(sid);
                    seg.type = Int(e, "stype");
                    if (seg.type == SEGMENT_SEQUENCE && FindSequenceById(static_cast<uint32_t>(seg.sequenceId)) < 0) {
                      Log_Message(1, "*** Invalid sequence ID found while reading multi segment waveform.");
                      seg.type = SEGMENT_UNKNOWN;
                    }
                    if (seg.type != SEGMENT_SEQUENCE) {
                      if (seg.sequenceId != 0) Adjusted();
                      seg.sequenceId = 0;
                    }
                    if (!Has(e, "rep")) Adjusted();
                    Take(&seg.repetition, Has(e, "rep") ? Str(e, "rep") : std::string("1"));
                    Real(e, "ststop", &seg.stopTime);
                  }
                  ChildText(el, "Comment", &m->comment, "characters of its comment");
                  ChildPath(el, "MsFiles", &m->targetName);
                  if (xml_node e = Child(el, "ARB")) {
                    m->clockMode = Int(e, "clkmode");
                    Real(e, "clock", &m->clock);
                    m->levelMode = Int(e, "levmode");
                  }
                  if (xml_node e = Child(el, "TRIGGER")) {
                    m->triggerMode = Int(e, "mode");
                    m->extTriggerMode = Int(e, "extmode");
                    m->triggerSource = Int(e, "source");
                  }
                  if (xml_node e = Child(el, "DELAY")) Real(e, "samples", &m->delay);
                  if (xml_node e = Child(el, "BB")) m->bbPath = Int(e, "path");
                  m->sequencerMode = 0;
                  m->nextSegment = 1;
                  if (xml_node e = Child(el, "SEQUENCER")) {
                    IntIf(e, "mode", &m->sequencerMode);
                    IntIf(e, "lastseg", &m->nextSegment);
                  }
                  MultiSegmentCount = slot + 1;
                  return true;
                });
}

// Points in use that the RF list table would not take are kept as stored
// (nothing of the file is lost) and said so once per list; the upload
// refuses the list while it holds them.
void LogPointsOutsideRange(const RfListRecord& r) {
  const std::vector<int> outside = RfListPointsOutsideRange(r.points);
  if (outside.empty()) return;
  const std::string more =
      outside.size() > 1 ? cz::FormatC(" (and %zu more entries outside their ranges)", outside.size() - 1) : "";
  Log_Message(1, cz::FormatC("*** RF list '%s': entry %d %s%s; kept as stored, the list is not sent to an "
                             "instrument until it is changed.",
                             r.name.c_str(), outside[0] + 1, RfListPointOutsideRange(r.points.Get(outside[0])).c_str(),
                             more.c_str())
                     .c_str());
}

// The texts of an RF list point's "f" and "l" (the first of each name;
// null when missing), in one walk over its attributes.
void PointTexts(const xml_node& e, const char** f, const char** l) {
  for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
    const char* name = a.name();
    if (name[0] == '\0' || name[1] != '\0') continue;
    if (name[0] == 'f' && *f == nullptr) *f = a.value();
    if (name[0] == 'l' && *l == nullptr) *l = a.value();
  }
}

void ReadRfLists(const xml_node& sec) {
  RfListCount = 0;
  ForEachRecord(sec, "RFLIST", kMaxRfLists, "*** Max. number of RF Lists in project exceeded.",
                [&](const xml_node& el, int slot) {
                  RfListRecord* r = &RfListTable[slot];
                  InitRfListRecord(r);
                  r->id = static_cast<uint32_t>(slot + 1);
                  r->name = Str(el, "name");
                  Log_Message(2, " RF List:       ", r->name.c_str());
                  ReadingRecord("RF list", r->name.c_str());
                  LogNameCut(el);
                  NumberedNodes beyond;
                  std::vector<xml_node> entries = NumberedChildren(el, "Entry", kMaxRfListPoints, &beyond);
                  std::vector<std::pair<double, double>> points;
                  for (std::size_t n = 0; n < entries.size(); ++n) {
                    const xml_node& e = entries[n];
                    const char* f = nullptr;
                    const char* l = nullptr;
                    if (e) PointTexts(e, &f, &l);
                    if (f == nullptr || l == nullptr) break;
                    const double fv = RealText(f), lv = RealText(l);
                    if (!std::isfinite(fv) || !std::isfinite(lv)) {
                      LogNotFinite(e, std::isfinite(fv) ? "l" : "f", std::isfinite(fv) ? l : f,
                                   "the list is not loaded");
                      points.clear();  // the list keeps its default: no points
                      break;
                    }
                    points.emplace_back(fv, lv);
                  }
                  if (points.size() == static_cast<std::size_t>(kMaxRfListPoints))
                    if (const int cut = EntriesBeyond(beyond, kMaxRfListPoints, "f", "l"))
                      LogCut(cut, "points", kMaxRfListPoints);
                  for (std::size_t n = 0; n < points.size(); ++n)
                    r->points.Set(static_cast<int>(n), points[n].first, points[n].second);
                  LogPointsOutsideRange(*r);
                  ChildText(el, "Comment", &r->comment, "characters of its comment");
                  ChildPath(el, "RfFile", &r->remoteFile);
                  if (xml_node e = Child(el, "Settings")) {
                    Real(e, "dwell", &r->dwell);
                    r->length = Int(e, "length");
                    Real(e, "min", &r->min);
                    Real(e, "max", &r->max);
                    Real(e, "min2", &r->min2);
                    Real(e, "max2", &r->max2);
                    Real(e, "step", &r->step);
                    Real(e, "step2", &r->step2);
                    Real(e, "limmin", &r->limMin);
                    Real(e, "limmax", &r->limMax);
                    Real(e, "limmin2", &r->limMin2);
                    Real(e, "limmax2", &r->limMax2);
                    r->mode = Int(e, "dtype");
                    r->mode2 = Int(e, "dtype2");
                    r->activate = Int(e, "activate");
                    r->path = Int(e, "path");
                  }
                  RfListCount = slot + 1;
                  return true;
                });
}

void ReadDataSources(const xml_node& sec) {
  DataSourceCount = 0;
  ForEachRecord(sec, "DATASRC", kMaxDataSources, "*** Max. number of data sources in project exceeded.",
                [&](const xml_node& el, int slot) {
                  DataSourceRecord* d = &DataSourceTable[slot];
                  *d = DataSourceRecord();
                  d->id = static_cast<uint32_t>(slot + 1);
                  d->name = Str(el, "name");
                  Log_Message(2, " Data Source:   ", d->name.c_str());
                  ReadingRecord("Data source", d->name.c_str());
                  LogNameCut(el);
                  ChildText(el, "Comment", &d->comment, "characters of its comment");
                  if (ChildText(el, "data", &d->data, nullptr)) {
                    const std::size_t held = std::strlen(el.child("data").text().get());
                    const std::size_t lossesFrom = LastProjectLoadReport.lossLines.size();
                    if (held > d->data.size())
                      LogCut(static_cast<long>(held - d->data.size()), "characters of its bit text",
                             static_cast<long>(kDataTextSize - 1));
                    TakeLosses(lossesFrom, slot, &LastProjectLoadReport.dataSourceLosses);
                  }
                  DataSourceCount = slot + 1;
                  return true;
                });
}

// The user's Cancel of a load, taken while its tables are untouched.
bool g_loadCancelled = false;

// The window kept painted through a load, the part done shown (percent);
// true once the user cancelled it.
bool LoadCancelled(double percent) {
  if (!g_loadCancelled && ModelHost_LoadProgress(percent, 1) != 0) g_loadCancelled = true;
  return g_loadCancelled;
}

// The parts of a load, in percent of the progress shown: the file read,
// the parser's memory made, the parse, the tables.
constexpr double kReadPart = 30.0, kPoolPart = 10.0, kParsedAt = 70.0;

// The memory pugixml parses a large project into: one region made before
// the parse, its pages touched piece by piece with the window painted in
// between. The parse of tens of megabytes runs in one call that cannot
// pump, and most of its time is the first touch of the fresh pages it
// takes (tenfold on some machines); from the pool it only fills them. The
// pool serves pugixml's allocations while it is installed (the parse and
// the document's life) and falls back to malloc when used up.
struct PoolRegion {
  char* base = nullptr;
  std::size_t size = 0, used = 0;
};
PoolRegion g_pool;
// A pool no longer in use, unmapped by ReturnMemoryAtEnd.
PoolRegion g_spentPool;

class ParsePool {
 public:
  static constexpr std::size_t kTouchPiece = 4u << 20;  // bytes touched between two pumps
  static constexpr std::size_t kSmallFile = 1u << 20;   // smaller files parse without a pool

  explicit ParsePool(std::size_t fileBytes) {
    savedAllocate_ = pugi::get_memory_allocation_function();
    savedDeallocate_ = pugi::get_memory_deallocation_function();
    if (fileBytes < kSmallFile) return;
    // pugixml keeps about 40 bytes per attribute of about 27 characters.
    const std::size_t size = 2 * fileBytes + kTouchPiece;
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return;
    for (std::size_t at = 0; at < size; at += kTouchPiece) {
      // The system makes the pages (already zeroed) without their being
      // written once more; a system without that call gets them written.
      char* piece = static_cast<char*>(base) + at;
      const std::size_t n = std::min(kTouchPiece, size - at);
#ifdef MADV_POPULATE_WRITE
      if (::madvise(piece, n, MADV_POPULATE_WRITE) != 0) std::memset(piece, 0, n);
#else
      std::memset(piece, 0, n);
#endif
      // A Cancel leaves the rest untouched: nothing will be parsed.
      if (LoadCancelled(kReadPart + kPoolPart * static_cast<double>(at) / static_cast<double>(size))) break;
    }
    g_pool = PoolRegion{static_cast<char*>(base), size, 0};
    pugi::set_memory_management_functions(&Allocate, &Deallocate);
  }
  // After the document is gone (declare the pool before it).
  ~ParsePool() {
    pugi::set_memory_management_functions(savedAllocate_, savedDeallocate_);
    if (g_pool.base != nullptr) g_spentPool = g_pool;
    g_pool = PoolRegion{};
  }
  ParsePool(const ParsePool&) = delete;
  ParsePool& operator=(const ParsePool&) = delete;

 private:
  static void* Allocate(std::size_t bytes) {
    const std::size_t rounded = (bytes + 15) & ~static_cast<std::size_t>(15);  // malloc's alignment
    if (g_pool.base == nullptr || rounded > g_pool.size - g_pool.used) return std::malloc(bytes);
    void* p = g_pool.base + g_pool.used;
    g_pool.used += rounded;
    return p;
  }
  // Pool memory goes with the pool; anything else back to malloc.
  static void Deallocate(void* p) {
    const char* c = static_cast<const char*>(p);
    if (g_pool.base != nullptr && c >= g_pool.base && c < g_pool.base + g_pool.size) return;
    std::free(p);
  }

  pugi::allocation_function savedAllocate_ = nullptr;
  pugi::deallocation_function savedDeallocate_ = nullptr;
};

// Whether the file's first bytes begin a document of 16 or 32 bits per
// character (a byte-order mark, or '<' beside NUL bytes), whose NUL bytes
// are part of its characters.
bool WideText(const unsigned char* b, std::size_t n) {
  if (n < 2) return false;
  if ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)) return true;
  if ((b[0] == '<' && b[1] == 0) || (b[0] == 0 && b[1] == '<')) return true;
  return n >= 4 && b[0] == 0 && b[1] == 0 && ((b[2] == 0xFE && b[3] == 0xFF) || (b[2] == 0 && b[3] == '<'));
}

// The whole file; false, with the reason logged, when it cannot be opened
// or read or is no project file. It is opened without waiting (a named
// pipe with no writer would block the open) and read only when it is a
// regular file no larger than the largest project; in a document of 8-bit
// characters the first NUL byte (which XML does not allow) ends the read,
// so that a file of zeros is refused after its first block.
bool ReadProjectBytes(const std::string& hostPath, std::string* bytes, cz::FileAccess* access) {
  long long size = 0;
  std::string reason;
  const int fd = OpenProjectFile(hostPath, &size, &reason);
  if (fd == -1) Log_Message(5, "*** Project file '", hostPath.c_str(), "': ", reason.c_str(), ".");
  if (fd < 0) {
    if (fd != -1) Log_Message(5, "*** Project file '", hostPath.c_str(), "' is ", reason.c_str(), "; it is not read.");
    return false;
  }
  struct CloseFd {
    int fd;
    ~CloseFd() { ::close(fd); }
  } closeFd{fd};
  if (!cz::AccessOf(fd, access)) *access = cz::FileAccess{0600, ::geteuid(), ::getegid()};
  // The text's room: first what a project commonly takes, then, once that
  // much has been read without a refusal, the file's whole size in one
  // allocation (no copies of a large file as the text grows). A file
  // refused in its first blocks (zeros) never has its size taken.
  const auto reserve = [&](long long want) {
    try {
      bytes->reserve(static_cast<std::size_t>(want));
      return true;
    } catch (const std::bad_alloc&) {
      Log_Message(1, cz::FormatC("*** Project file '%s' (%lld bytes) is too large for the memory available; it is "
                                 "not read.", hostPath.c_str(), size)
                         .c_str());
      return false;
    }
  };
  constexpr long long kFirstRoom = 16LL << 20;
  if (!reserve(std::min(size, kFirstRoom))) return false;
  bool whole = size <= kFirstRoom;  // the room for the whole file is taken
  char block[65536];
  bool wide = false;
  for (std::size_t blocks = 1;; ++blocks) {
    if (!whole && static_cast<long long>(bytes->size()) >= kFirstRoom) {
      if (!reserve(size)) return false;
      whole = true;
    }
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Log_Message(5, "*** Project file '", hostPath.c_str(), "': ", std::strerror(errno), ".");
      return false;
    }
    if (n == 0) break;
    const std::size_t got = static_cast<std::size_t>(n);
    if (bytes->empty()) wide = WideText(reinterpret_cast<const unsigned char*>(block), got);
    if (const void* nul = wide ? nullptr : std::memchr(block, '\0', got)) {
      const long long at = static_cast<long long>(bytes->size()) + (static_cast<const char*>(nul) - block);
      Log_Message(1, cz::FormatC("*** Project file '%s' (%lld bytes) holds a NUL byte at byte %lld: it is no "
                                 "project file; it is not read.",
                                 hostPath.c_str(), size, at)
                         .c_str());
      return false;
    }
    // The file grew while it was read: what lies beyond the size it had
    // is not taken.
    if (bytes->size() + got > static_cast<std::size_t>(kMaxProjectFileBytes)) {
      Log_Message(3, "*** Project file '", hostPath.c_str(), "' grew beyond the largest project; it is not read.");
      return false;
    }
    bytes->append(block, got);
    // A Cancel ends the read (the caller tells it from a failure).
    if (blocks % 16 == 0 &&
        LoadCancelled(kReadPart * static_cast<double>(bytes->size()) / static_cast<double>(std::max(size, 1LL))))
      return false;
  }
  return true;
}

// The text turned into UTF-8 (cz::XmlTextToUtf8, its source kind into
// *source) and parsed into doc on a thread of its own, while this one keeps
// the window painted and takes the user's Cancel: the parse of a file of
// hundreds of megabytes is one call of a few hundred ms that cannot pump.
// A Cancel waits for the parse to end (it cannot be cut short) and the
// caller drops what it made. Without a thread to be had it runs here.
void ParseOffThread(std::string* bytes, pugi::xml_document* doc, pugi::xml_parse_result* parsed,
                    cz::XmlTextSource* source) {
  const auto parse = [bytes, doc, parsed, source] {
    std::string declared;
    *source = cz::XmlTextToUtf8(bytes, &declared);
    *parsed = doc->load_buffer_inplace(bytes->data(), bytes->size(), kParseFlags,
                                       *source == cz::XmlTextSource::kWide ? pugi::encoding_auto : pugi::encoding_utf8);
  };
  std::atomic<bool> done{false};
  std::thread worker;
  try {
    worker = std::thread([&] {
      parse();
      done.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    parse();
    return;
  }
  constexpr auto kLook = std::chrono::milliseconds(2);
  while (!done.load(std::memory_order_acquire)) {
    LoadCancelled(kReadPart + kPoolPart + (kParsedAt - kReadPart - kPoolPart) / 2.0);
    std::this_thread::sleep_for(kLook);
  }
  worker.join();
}

// The next element after n among its siblings, or none.
xml_node NextElement(xml_node n) {
  do n = n.next_sibling();
  while (n && n.type() != pugi::node_element);
  return n;
}

// The document's nodes as the writer counts what it forms
// (projectform::NodeCount): every element, attribute and run of character
// content, depth first without recursion (a file may nest deeply).
projectform::NodeCount CountNodes(const pugi::xml_document& doc) {
  projectform::NodeCount count;
  xml_node n = doc.first_child();
  if (n && n.type() != pugi::node_element) n = NextElement(n);
  while (n) {
    ++count.elements;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) ++count.attributes;
    xml_node down;
    for (xml_node c = n.first_child(); c; c = c.next_sibling()) {
      if (c.type() == pugi::node_element) {
        if (!down) down = c;
      } else if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
        ++count.texts;
      }
    }
    if (down) {
      n = down;
      continue;
    }
    // Up until an element has a next sibling; the document node ends it.
    while (n && n.type() == pugi::node_element && !NextElement(n)) n = n.parent();
    n = n && n.type() == pugi::node_element ? NextElement(n) : xml_node();
  }
  return count;
}

// CountNodes(doc) into *count, on a thread of its own where one is to be
// had (here otherwise); Wait (or the end of the object) joins it.
class NodeCounter {
 public:
  NodeCounter(const pugi::xml_document& doc, projectform::NodeCount* count, bool wanted) {
    if (!wanted) return;
    try {
      thread_ = std::thread([&doc, count] { *count = CountNodes(doc); });
    } catch (const std::system_error&) {
      *count = CountNodes(doc);
    }
  }
  ~NodeCounter() { Wait(); }
  NodeCounter(const NodeCounter&) = delete;
  NodeCounter& operator=(const NodeCounter&) = delete;
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

// Whether every User data row of the pulses names a data source of the
// project (1 .. DataSourceCount after a load): a save writes any other as
// 0, which names none.
bool UserRowsNameSources(const PulseRecord* pulses) {
  for (int p = 0; p < PulseCount; ++p)
    for (const ModulationDataRow& row : pulses[p].dataRows)
      if (row.kind == DSRC_USER && (row.source < 1 || row.source > DataSourceCount)) return false;
  return true;
}

// The file's text and the document built from it are gone once the tables
// are read: at the end of the load their memory goes back to the system,
// which the allocator would otherwise keep for the process (a project of
// hundreds of megabytes, of which the tables keep a few). Declared before
// them, it runs after they are released, also on a failed load. With a
// window (a load progress installed) the parser's pool is unmapped and the
// allocator trimmed on a thread of their own: for hundreds of megabytes of
// touched pages that takes about a tenth of a second the window would
// otherwise wait for; without one the memory is back when the load returns.
struct ReturnMemoryAtEnd {
  ReturnMemoryAtEnd() = default;
  ReturnMemoryAtEnd(const ReturnMemoryAtEnd&) = delete;
  ReturnMemoryAtEnd& operator=(const ReturnMemoryAtEnd&) = delete;
  ~ReturnMemoryAtEnd() {
    const PoolRegion spent = g_spentPool;
    g_spentPool = PoolRegion{};
    const auto release = [spent] {
      if (spent.base != nullptr) ::munmap(spent.base, spent.size);
      malloc_trim(0);
    };
    if (GetModelHost().loadProgress == nullptr) {
      release();
      return;
    }
    try {
      std::thread(release).detach();
    } catch (const std::system_error&) {
      release();
    }
  }
};

}  // namespace

ProjectLoadReport LastProjectLoadReport;

namespace {
int g_loadBackups = 1;
}  // namespace

void SetProjectLoadBackups(int on) { g_loadBackups = on != 0 ? 1 : 0; }

int XmlGetAttrLong(const pugi::xml_node& element, const char* name, long* out) {
  *out = 0;
  pugi::xml_attribute a = element.attribute(name);
  if (!a) {
    Adjusted();  // the writer writes every attribute the reader asks for this way
    return 0;
  }
  if (!ParseLong(a.value(), out)) Adjusted();
  return 1;
}

int XmlGetAttrReal(const pugi::xml_node& element, const char* name, double* out) {
  *out = 0.0;
  pugi::xml_attribute a = element.attribute(name);
  if (!a) {
    Adjusted();  // the writer writes every attribute the reader asks for this way
    return 0;
  }
  if (!ParseReal(a.value(), out)) Adjusted();
  return 1;
}

int XmlGetAttrInt(const pugi::xml_node& element, const char* name, int32_t* out) {
  *out = 0;
  pugi::xml_attribute a = element.attribute(name);
  if (!a) {
    Adjusted();  // the writer writes every attribute the reader asks for this way
    return 0;
  }
  // A number beyond int32 reads as 0, the value of an unreadable one,
  // rather than wrapping into the range (where it could pass as an ID).
  long v = 0;
  const bool exact = ParseLong(a.value(), &v);
  if (v < INT32_MIN || v > INT32_MAX) {
    Adjusted();
    return 1;
  }
  if (!exact) Adjusted();
  *out = static_cast<int32_t>(v);
  return 1;
}

int XmlGetAttrByte(const pugi::xml_node& element, const char* name, uint8_t* out) {
  int32_t v = 0;
  int found = XmlGetAttrInt(element, name, &v);
  *out = static_cast<uint8_t>(v & 0xFF);
  if (*out != v) Adjusted();
  return found;
}

int OpenProjectFile(const std::string& hostPath, long long* size, std::string* reason) {
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *reason = "not a regular file (a folder, device or pipe)";
    return -2;
  }
  *size = static_cast<long long>(st.st_size);
  if (*size > kMaxProjectFileBytes) {
    ::close(fd);
    *reason = cz::FormatC("%lld bytes, more than the %lld bytes of the largest project", *size,
                          static_cast<long long>(kMaxProjectFileBytes));
    return -2;
  }
  // A regular file never waits; its reads are ordinary ones.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

int XmlGetAttrString(const pugi::xml_node& element, const char* name, char* out) {
  out[0] = '\0';
  pugi::xml_attribute a = element.attribute(name);
  if (!a) {
    Adjusted();  // the writer writes every attribute the reader asks for this way
    return 0;
  }
  if (!cz::CopyText(out, kAttrText, a.value()) || !WrittenAsIs(out)) Adjusted();
  return 1;
}

int32_t LoadProject(PulseRecord* pulses, SequenceRecord* sequences, const char* path, int32_t importMode) {
  LastProjectLoadReport = ProjectLoadReport();
  g_loadCancelled = false;
  if (pulses == nullptr || sequences == nullptr || path == nullptr) return 0;
  bool import = importMode != 0;
  // The file as it is opened, with this host's separators.
  const std::string hostPath = cz::HostPath(path);
  if (import) {
    Log_Message(3, "Importing pulses from file '", hostPath.c_str(), "'");
  } else {
    Log_Message(3, "Loading project file '", hostPath.c_str(), "'");
  }

  // A load leaves a copy of the project beside its file (path + ".bak"),
  // but an example of the installed program is read as it is: its folder
  // takes no backup copy. The copy is the bytes read when the load takes
  // them as they stand; they go beside it before the parse, so that the
  // disk takes them meanwhile, and replace it only then.
  const std::string backup = std::string(path) + ".bak";
  const bool installed = cz::InsideInstallFolders(cz::HostPath(backup));
  bool backupAllowed = !import && !installed && g_loadBackups != 0;
  // A file under the copy's name that is no project file (a file of the
  // user's that merely has the name) is not replaced by the copy.
  const bool foreignBackup =
      backupAllowed && cz::CheckFileKind(cz::HostPath(backup), cz::FileKind::kProject) == cz::KindCheck::kOther;
  if (foreignBackup) backupAllowed = false;
  projectform::BackupCopy copy;
  bool copied = false;

  const ReturnMemoryAtEnd returnMemory;
  // The document's texts point into bytes, and its memory is the pool's:
  // both go after the document.
  std::string bytes;
  cz::FileAccess access;
  const bool read = ReadProjectBytes(hostPath, &bytes, &access);
  // The copy is as private as the project, and stays the program's to
  // replace: a read-only project's copy keeps its owner's write bit, else
  // every later load would be refused its refresh ("read-only").
  access.mode |= S_IWUSR;
  const ParsePool pool(g_loadCancelled ? 0 : bytes.size());
  pugi::xml_document doc;
  pugi::xml_parse_result parsed;
  cz::XmlTextSource source = cz::XmlTextSource::kUtf8;
  if (read && !g_loadCancelled) {
    if (backupAllowed) copied = copy.Begin(cz::HostPath(backup), hostPath, bytes, &access);
    // Texts are kept in UTF-8: a file written by older tools declaring
    // ISO-8859-1 (or holding undeclared 8-bit texts) is converted first.
    ParseOffThread(&bytes, &doc, &parsed, &source);
  }
  // Up to here the tables are untouched: a Cancel leaves the project as it
  // was (the backup copy begun goes with the copy object).
  if (g_loadCancelled) {
    LastProjectLoadReport.cancelled = true;
    Log_Message(3, "User break: the load of '", hostPath.c_str(), "' was cancelled; the project is as it was.");
    return 0;
  }
  if (read && source == cz::XmlTextSource::kNotUtf8)
    Log_Message(3, "** Project file '", hostPath.c_str(), "' is not UTF-8: its texts are read as Windows-1252.");
  // A file that cannot be read leaves no project in load mode.
  const auto failed = [import](const char* line) {
    Log_Message(1, line);
    if (!import) ClearProject();
    return 0;
  };
  // Where a file that was read whole is no XML document: the parser's
  // reason and the byte it stopped at (a damaged file, one cut short while
  // it was read).
  if (read && !parsed)
    Log_Message(1, cz::FormatC("*** Project file '%s' is no well-formed XML document: %s, at byte %lld of %zu.",
                               hostPath.c_str(), parsed.description(), static_cast<long long>(parsed.offset),
                               bytes.size())
                       .c_str());
  if (!parsed) return failed("*** Failed to open project file.");
  xml_node root = doc.document_element();
  if (!root) return failed("*** Failed to get root element.");
  if (std::strcmp(root.name(), "TV_CZ_DB") != 0) return failed("*** Invalid root element.");
  // The whole document is at hand: the project is replaced from here on,
  // and the load can no longer be cancelled.
  ModelHost_LoadProgress(kParsedAt, 0);
  if (!import) {
    InitProjectHeader(&g_Settings.Project);
    ClearProject();
  }

  // A load counts the document's nodes on a thread of its own while the
  // tables are read (both only read the document).
  projectform::NodeCount fileNodes;
  NodeCounter counter(doc, &fileNodes, !import);
  FileIds pulseIds(kMaxPulses), sequenceIds(kMaxSequences);
  if (!import) {
    NoteReferences(root.child("SEQUENCE_DB"), "SEQUENCE", "pid", kMaxSequenceEntries, &pulseIds);
    NoteReferences(root.child("MULTISEG_DB"), "MSEG", "sid", kMaxSegments, &sequenceIds);
  }
  if (!import)
    if (xml_node sec = Child(root, "PROJECT")) ReadHeader(sec);
  const int firstPulse = PulseCount;
  if (xml_node sec = Child(root, "PULSE_DB")) ReadPulses(sec, pulses, &pulseIds);
  if (import) ImportPulseDataSources(root, pulses, firstPulse);
  if (!import) {
    if (xml_node sec = Child(root, "SEQUENCE_DB")) ReadSequences(sec, sequences, pulses, pulseIds, &sequenceIds);
    if (xml_node sec = Child(root, "MULTISEG_DB")) ReadMultiSegments(sec, sequenceIds);
    if (xml_node sec = Child(root, "RFLIST_DB")) ReadRfLists(sec);
    if (xml_node sec = Child(root, "DATASRC_DB")) ReadDataSources(sec);
  }
  counter.Wait();
  doc.reset();
  std::string().swap(bytes);

  // An import only adds pulses: it neither writes a backup nor retitles
  // the window.
  if (!import) {
    const ProjectLoadReport& r = LastProjectLoadReport;
    const bool changed = r.renumbered > 0 || r.valuesRefused > 0 || r.pathsRefused > 0 || r.Lost();
    // The project is the file's bytes when every value was taken as it
    // stands, the texts needed no conversion and the saved form would hold
    // the same nodes as the file, nothing more or less.
    bool asStored = !changed && r.adjusted == 0 && source == cz::XmlTextSource::kUtf8 &&
                    UserRowsNameSources(pulses);
    if (!asStored) copy.Drop();  // no longer wanted: the disk is left to the written form
    projectform::FormSummary form;
    if (asStored) {
      form = projectform::SummariseProject(pulses, sequences);
      asStored = form.nodes == fileNodes;
    }
    if (!backupAllowed) {
      if (installed) Log_Message(5, "No backup copy of '", path, "' is written: ", cz::kInstallFolderReason, ".");
      if (foreignBackup)
        Log_Message(5, "No backup copy of '", path, "' is written: '", cz::HostPath(backup).c_str(),
                    "' is no project file; it is kept as it is.");
      if (asStored)
        projectform::NoteProjectLoaded(form.digest);
      else
        projectform::NoteProjectLoaded(false, changed);
    } else if (asStored && copied && copy.Keep() >= 0) {
      projectform::NoteProjectLoaded(form.digest);
    } else {
      copy.Drop();
      const bool backedUp = SaveProjectBackup(pulses, sequences, backup.c_str(), &access) == 1;
      projectform::NoteProjectLoaded(backedUp, changed);
    }
    projectform::SetProjectWindowTitle(path);
  }
  return 1;
}
