// The project reader's reading of elements and attributes, shared by its
// parts (model/ProjectRead*.cpp): numbers and texts taken as the writer
// wrote them, a value the load did not take as it stands counted, the IDs
// of the records in the file; and the pulses' part of the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "model/Log.h"
#include "model/ProjectFile.h"
#include "platform/core/BoundedText.h"
#include "platform/core/CLocale.h"
#include "platform/core/TagText.h"

namespace projectread {

// The record being read, named in the messages about values no build can
// use (ReadingRecord sets them).
extern const char* g_recordKind;
extern std::string g_recordName;

using pugi::xml_node;

constexpr int kAttrText = 256;  // attribute texts keep at most 255 characters

// Texts come back exactly as saved: an element holding only blanks keeps
// them (a comment of three blanks is three blanks, not an empty comment).
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_ws_pcdata_single;

std::string Numbered(const char* base, int n);

// A value of the file that the load did not take as it stands: a number
// read only in part, narrowed or wrapped, an unknown keyword, a text cut or
// changed, a gap filled, an element or attribute that the writer always
// writes missing. Counted, so that the project is not taken for the file's
// bytes (its backup copy is then the written form).
void Adjusted();

bool IsBlank(char c);

// A decimal number as strtod reads it in the C locale (leading blanks and
// a '+' skipped, read as far as it goes, no number giving 0, a value beyond
// the range giving +-inf or 0), through std::from_chars. True when the
// whole text is the number, nothing skipped or left over.
bool ParseReal(const char* text, double* out);

// A whole number as strtol reads it (base 10, leading blanks and a '+'
// skipped, beyond the range LONG_MIN or LONG_MAX, no number 0); true when
// the whole text is the number.
bool ParseLong(const char* text, long* out);

// Whether a text of the file is one the writer gives back as it is: no
// control character other than tab, line feed and carriage return, and
// neither U+FFFE nor U+FFFF (the writer turns those into blanks).
bool WrittenAsIs(std::string_view text);

// A text into a field; one that does not fit is cut and counted.
template <std::size_t N>
void Take(cz::Text<N>* field, std::string_view text) {
  if (field->AssignExact(text)) return;
  field->Assign(text);
  Adjusted();
}

// A whole number narrowed to the field's type; counted when it changes.
template <typename T>
T Narrow(int32_t v) {
  const T n = static_cast<T>(v);
  if (static_cast<int32_t>(n) != v) Adjusted();
  return n;
}

void ReadingRecord(const char* kind, std::string_view name);

// Logs a value of the record being read that is not a finite number
// ("nan", "inf", "1e999"): field names the element and attribute.
void LogNotFinite(const xml_node& e, std::string_view field, const char* text, const char* outcome);

// A real attribute into *field: 0 when the attribute is missing (as
// XmlGetAttrReal reads it), the field unchanged (its default) when the
// value is not a finite number.
void Real(const xml_node& e, const char* name, double* field);
int32_t Int(const xml_node& e, const char* name);
// Reads into v only when the attribute exists.
template <typename T>
void IntIf(const xml_node& e, const char* name, T* v) {
  int32_t x = 0;
  if (XmlGetAttrInt(e, name, &x)) *v = static_cast<T>(x);
}
// Attribute text (at most 255 characters), "" when missing.
std::string Str(const xml_node& e, const char* name);
bool Has(const xml_node& e, const char* name);
// A child element that the writer always writes: one the file lacks is
// counted (the record keeps its defaults there).
xml_node Child(const xml_node& parent, const char* tag);
// A keyword attribute through its converter; a text that is no keyword
// takes the enumeration's default and is counted.
int Keyword(const xml_node& e, const char* name, int (*from)(const char*, bool*));
// "state" of a jitter block and of an envelope: on exactly for "on".
int32_t OnOff(const xml_node& e);

void LogCut(long cut, const char* what, long limit);

// A text of the file longer than its field keeps its first characters (cut
// on a character boundary): the record keeps less than the file holds, and
// the cut is logged with the record being read and counted. what names the
// text ("characters of its name"); null when the caller logs the cut itself.
template <std::size_t N>
void TakeFileText(std::string_view text, const char* what, cz::Text<N>* field) {
  if (!WrittenAsIs(text)) Adjusted();
  if (field->AssignExact(text)) return;
  field->Assign(text);
  if (what == nullptr) return;
  const std::size_t kept = cz::Utf8CharCount(field->view());
  LogCut(static_cast<long>(cz::Utf8CharCount(text) - kept), what, static_cast<long>(kept));
}

// Character content of a child element; false when the child is missing.
template <std::size_t N>
bool ChildText(const xml_node& parent, const char* tag, cz::Text<N>* field, const char* what) {
  xml_node c = Child(parent, tag);
  if (!c) return false;
  TakeFileText(c.text().get(), what, field);
  return true;
}

// The name of the record being read (already taken into its field, at most
// 255 characters of it read) against the whole "name" of the file.
void LogNameCut(const xml_node& el);

// A path (a local file, or a file or folder on the instrument) is taken
// whole or not at all: cut, it would name another file. One too long for
// its field (the 8-bit names of a project written on another system grow
// as they become UTF-8) is logged with the record being read and counted;
// the field is emptied (a record's file: Generate and upload wait for a
// new one) or keeps its default (the header's instrument folders).
template <std::size_t N>
void TakePath(const char* text, const char* element, cz::Text<N>* field, bool keepDefault) {
  const std::string_view path = text != nullptr ? text : "";
  if (field->AssignExact(path)) return;
  if (!keepDefault) field->Clear();
  const std::string start(path.substr(0, cz::Utf8PrefixLength(path, 60)));
  const std::string line = cz::FormatC("%s '%s': %s '%s...' is too long (%zu bytes, at most %zu); %s.", g_recordKind,
                                       g_recordName.c_str(), element, start.c_str(), path.size(), N - 1,
                                       keepDefault ? "the default is kept" : "the field is left empty");
  Log_Message(1, ("*** " + line).c_str());
  ++LastProjectLoadReport.pathsRefused;
  LastProjectLoadReport.lossLines.push_back(line);
}
// A text that goes into a waveform file's tag (a sequence's comment and
// copyright) keeps braces only in pairs; an unpaired one of the file (an
// older version took it) becomes a parenthesis, logged with its record.
template <std::size_t N>
void ChildTagText(const xml_node& parent, const char* tag, const char* what, cz::Text<N>* field) {
  if (!ChildText(parent, tag, field, what)) return;
  std::size_t replaced = 0;
  const std::string paired = cz::WithPairedBraces(field->view(), &replaced);
  if (replaced == 0) return;
  Adjusted();
  field->Assign(paired);
  Log_Message(1, cz::FormatC("*** %s '%s': %s holds %zu unpaired brace(s); taken as parentheses.", g_recordKind,
                             g_recordName.c_str(), tag, replaced)
                     .c_str());
}
template <std::size_t N>
void ChildPath(const xml_node& parent, const char* tag, cz::Text<N>* field, bool keepDefault = false) {
  if (xml_node c = Child(parent, tag)) TakePath(c.text().get(), tag, field, keepDefault);
}

// Index of a name made of `base` and a decimal number written the way the
// writer writes it ("val0", "val12"; not "val012" or "val+1"); -1 otherwise.
long NumberAfter(const char* name, std::string_view base);

// The texts of the attributes base<first>, base<first+1>, ... below
// first + max, gathered in one pass over the element so that lists of a
// million values load in linear time; a missing number is null. The first
// of two equal names counts, as a lookup by name would find it.
// Lists that long keep the window painted every kLiveValues values.
constexpr std::size_t kLiveValues = 65536;

std::vector<const char*> NumberedAttrs(const xml_node& e, std::string_view base, std::size_t max, long first = 0);

// The child elements tag<1>, tag<2>, ... up to max, likewise in one pass;
// those numbered beyond max go to *beyond with their numbers.
using NumberedNodes = std::vector<std::pair<long, xml_node>>;
std::vector<xml_node> NumberedChildren(const xml_node& e, std::string_view tag, std::size_t max,
                                       NumberedNodes* beyond = nullptr);

// How many of the leading entries exist before the first missing one.
template <typename T>
int LeadingCount(const std::vector<T>& v) {
  std::size_t n = 0;
  while (n < v.size() && v[n]) ++n;
  return static_cast<int>(n);
}

// Entries a record's table could not take: the children Entry<limit+1>,
// Entry<limit+2>, ... that follow on without a gap, each with the
// attributes the reader needs (attr2 may be null). Counted in one pass.
int EntriesBeyond(const NumberedNodes& entries, int limit, const char* attr1, const char* attr2 = nullptr);
int EntriesBeyond(const xml_node& el, int limit, const char* attr1, const char* attr2 = nullptr);

// Attributes a list could not take: base<limit>, base<limit+1>, ... that
// follow on without a gap, counted in one pass.
long AttrsBeyond(const xml_node& e, std::string_view base, long limit);

// A record that keeps less than the file holds of it: logged with the
// record being read and what was cut, and counted, so that the project
// file is not saved over without a question.
void LogCut(long cut, const char* what, long limit);
// The loss lines (ProjectLoadReport::lossLines) from index `from` on, into
// the losses of the record in slot.
void TakeLosses(std::size_t from, int slot, std::vector<std::pair<int, std::string>>* into);

// A value as XmlGetAttrReal converts it; a missing attribute gives 0.
double RealText(const char* text);

// The values of the numbered attributes base<k>; false, logged, when one
// of them is not a finite number: the list then keeps its default.
bool FiniteList(const xml_node& e, const char* base, const std::vector<const char*>& texts,
                std::vector<double>* values);

// ------------------------------------------------------------- record IDs

// The IDs a file gives the records of one table (IDs 1..slots). The first
// record of the file that carries an ID in range that no record holds
// keeps it; a record whose ID an earlier record holds, or whose ID is out
// of range, gets a free ID that no record of the file claims, so that the
// records after it keep theirs. A reference to a shared ID names the first
// record; a reference to an out-of-range ID follows its record when that
// record alone carries the ID.
class FileIds {
 public:
  explicit FileIds(int slots) : slots_(slots), claimed_(static_cast<std::size_t>(slots) + 1, false) {}

  bool InRange(long id) const { return id >= 1 && id <= slots_; }

  // First pass, in file order: a record's ID in the file; inUse when a
  // record present before the file (an import's project) holds it.
  void Note(long id, bool inUse) {
    if (!InRange(id))
      ++outOfRange_[id];
    else if (!inUse)
      claimed_[static_cast<std::size_t>(id)] = true;
  }

  // The smallest ID that no record read so far holds (taken) and no record
  // of the file claims; failing that, the smallest that none holds.
  template <typename Taken>
  uint32_t Fresh(Taken taken) const {
    for (int c = 1; c <= slots_; ++c)
      if (!claimed_[static_cast<std::size_t>(c)] && !taken(static_cast<uint32_t>(c))) return static_cast<uint32_t>(c);
    for (int c = 1; c <= slots_; ++c)
      if (!taken(static_cast<uint32_t>(c))) return static_cast<uint32_t>(c);
    return static_cast<uint32_t>(slots_) + 1;
  }

  // A reference of the file (a sequence entry's pulse, a segment's
  // sequence) names id: a record that gets a fresh ID does not take it, so
  // that a reference naming no record of the file never starts naming one.
  void Referenced(long id) {
    if (InRange(id)) claimed_[static_cast<std::size_t>(id)] = true;
  }

  // A record of the file that carried fileId now holds id.
  void Moved(long fileId, uint32_t id) {
    auto it = outOfRange_.find(fileId);
    if (it != outOfRange_.end() && it->second == 1) moved_[fileId] = id;
  }

  // The ID that a reference to fileId in the file names now.
  long Follow(long fileId) const {
    auto it = moved_.find(fileId);
    return it == moved_.end() ? fileId : static_cast<long>(it->second);
  }

 private:
  int slots_;
  std::vector<bool> claimed_;
  std::map<long, int> outOfRange_;
  std::map<long, uint32_t> moved_;
};

// The "id" attribute as a whole number, without narrowing (a value beyond
// the integer range stays out of range); false when it is missing.
bool FileId(const xml_node& el, long* id);

// Notes as referenced every ID that the numbered entries ("Entry1", ...) of
// the records tagged tag in sec name in their attribute attr.
void NoteReferences(const xml_node& sec, const char* tag, const char* attr, int maxEntries, FileIds* ids);

// The log lines of a record that could not keep its ID.
void LogNewId(const char* kind, const char* name, long fileId, bool inRange, uint32_t id);

// How many records a full table leaves out: the element children with the
// tag from el on. Pulses end at the first child of another tag, as their
// reader does; the other sections count every such child with a "name".
int RemainingRecords(xml_node el, const char* tag, bool needName);

// ------------------------------------------------------------------ header

// The pulses' part (model/ProjectReadPulses.cpp): the records of the
// PULSE_DB section into pulses, their IDs noted in ids.
void ReadPulses(const xml_node& sec, PulseRecord* pulses, FileIds* ids);
// Whether one of the first count pulses holds id.
bool PulseIdTaken(const PulseRecord* pulses, int count, uint32_t id);

}  // namespace projectread
