// The project reader's reading of elements and attributes.
#include "model/ProjectReadNodes.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "model/Keywords.h"
#include "model/Log.h"
#include "model/ModelHost.h"
#include "model/ProjectFile.h"
#include "platform/core/CLocale.h"
#include "platform/core/TagText.h"
#include "platform/core/TextEncoding.h"

namespace projectread {

// Appends n in decimal to base, so Numbered("Entry", 3) gives "Entry3"; to_chars writes no
// terminator and returns the end pointer, and 16 chars hold any int.
std::string Numbered(const char* base, int n) {
  char digits[16];
  return std::string(base).append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// Counts one value the reader had to alter or assume while loading.
void Adjusted() { ++LastProjectLoadReport.adjusted; }

// Blank means a space or any byte from tab through carriage return, that is, tab, newline,
// vertical tab, form feed and CR.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Where a number's digits (or its '-') start: past leading blanks and a '+',
// which from_chars does not take; *exact false when either was there.
static const char* NumberStart(const char* text, bool* exact) {
  const char* p = text;
  while (IsBlank(*p)) ++p;
  *exact = p == text;
  // A '+' followed by '-' is kept, so "+-5" still starts at '+' and from_chars then fails on it.
  if (*p == '+' && p[1] != '-') {
    ++p;
    *exact = false;
  }
  return p;
}

// Always writes *out, and 0 when nothing parses; returns true only when the whole text is a plain
// number. For example " 2.5" stores 2.5 but returns false, and "2.5x" stores 2.5 but returns
// false.
bool ParseReal(const char* text, double* out) {
  *out = 0.0;
  if (text == nullptr) return false;
  bool exact = true;
  const char* p = NumberStart(text, &exact);
  const char* end = p + std::strlen(p);
  // Skipping the sign lets "-0x1A" take the hexadecimal path too.
  const char* digits = *p == '-' ? p + 1 : p;
  // Hexadecimal numbers and values beyond the range take strtod's reading.
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    *out = cz::StrtodC(p, nullptr);
    // A hexadecimal value is stored but never counts as exact.
    return false;
  }
  const auto [stop, ec] = std::from_chars(p, end, *out);
  if (ec == std::errc::result_out_of_range) {
    *out = cz::StrtodC(p, nullptr);
    return false;
  }
  if (ec != std::errc()) *out = 0.0;
  return exact && ec == std::errc() && stop == end;
}

// Follows the same rules as ParseReal; an out-of-range value saturates by sign, so
// "99999999999999999999" stores LONG_MAX and returns false. "12.5" stores 12 and returns false,
// because parsing stops at the '.'.
bool ParseLong(const char* text, long* out) {
  *out = 0;
  if (text == nullptr) return false;
  bool exact = true;
  const char* p = NumberStart(text, &exact);
  const char* end = p + std::strlen(p);
  const auto [stop, ec] = std::from_chars(p, end, *out);
  if (ec == std::errc::result_out_of_range) {
    *out = *p == '-' ? LONG_MIN : LONG_MAX;
    return false;
  }
  if (ec != std::errc()) *out = 0;
  return exact && ec == std::errc() && stop == end;
}

// Returns false when the text holds a control byte other than tab, LF or CR, or the UTF-8 bytes of
// U+FFFE or U+FFFF.
bool WrittenAsIs(std::string_view text) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    // The check k + 2 < size makes sure both trailing bytes exist before they are read.
    if (c == 0xEF && k + 2 < text.size() && text[k + 1] == '\xBF' && (text[k + 2] == '\xBE' || text[k + 2] == '\xBF'))
      return false;
  }
  return true;
}


// The record being read ("Pulse", "Sequence", ...) and its name, for the
// messages about values no build can use.
const char* g_recordKind = "Record";
std::string g_recordName;
// Must be called before any of the logging helpers, so that messages name the right record;
// LogNameCut also treats g_recordName as the kept form of the name.
void ReadingRecord(const char* kind, std::string_view name) {
  g_recordKind = kind;
  g_recordName.assign(name);
}

// Logs the line with a "*** " prefix, counts a refused value and keeps the unprefixed line in
// lossLines; the text is cut to 40 chars, and a null text shows as empty.
void LogNotFinite(const xml_node& e, std::string_view field, const char* text, const char* outcome) {
  const std::string line = cz::FormatC("%s '%s': %s %.*s is not a finite number ('%.40s'); %s.", g_recordKind,
                                       g_recordName.c_str(), e.name(), static_cast<int>(field.size()), field.data(),
                                       text ? text : "", outcome);
  Log_Message(1, ("*** " + line).c_str());
  ++LastProjectLoadReport.valuesRefused;
  LastProjectLoadReport.lossLines.push_back(line);
}

// A finite value replaces *field; NaN or infinity is logged and *field keeps its prior value.
void Real(const xml_node& e, const char* name, double* field) {
  double v = 0;
  XmlGetAttrReal(e, name, &v);
  if (!std::isfinite(v)) {
    LogNotFinite(e, name, e.attribute(name).value(), "the default is kept");
    return;
  }
  *field = v;
}

int32_t Int(const xml_node& e, const char* name) {
  int32_t v = 0;
  XmlGetAttrInt(e, name, &v);
  return v;
}

std::string Str(const xml_node& e, const char* name) {
  char buf[kAttrText];
  XmlGetAttrString(e, name, buf);
  return buf;
}

bool Has(const xml_node& e, const char* name) { return static_cast<bool>(e.attribute(name)); }

// A missing child counts as an adjustment, and the empty node is returned.
xml_node Child(const xml_node& parent, const char* tag) {
  xml_node c = parent.child(tag);
  if (!c) Adjusted();
  return c;
}

// The function from maps the text to a code and sets known; any text it does not know is counted.
int Keyword(const xml_node& e, const char* name, int (*from)(const char*, bool*)) {
  bool known = false;
  const int code = from(Str(e, name).c_str(), &known);
  if (!known) Adjusted();
  return code;
}

// Only the exact text "on" gives 1. Any state other than "on" or "off", including a missing one,
// gives 0 and counts as an adjustment.
int32_t OnOff(const xml_node& e) {
  const std::string state = Str(e, "state");
  if (state != "on" && state != "off") Adjusted();
  return state == "on" ? 1 : 0;
}

// Counts characters, not bytes, so a 40-character name kept as 31 logs 9 characters cut.
void LogNameCut(const xml_node& el) {
  const std::size_t all = cz::Utf8CharCount(el.attribute("name").value());
  const std::size_t kept = cz::Utf8CharCount(g_recordName);
  if (all > kept) LogCut(static_cast<long>(all - kept), "characters of its name", static_cast<long>(kept));
}

// Returns the number after the prefix base, or -1 when the prefix does not match, no digit
// follows, a non-digit appears or the value grows past 100000000. For example, ("Value12",
// "Value") gives 12.
long NumberAfter(const char* name, std::string_view base) {
  if (std::strncmp(name, base.data(), base.size()) != 0) return -1;
  const char* d = name + base.size();
  // A leading zero is refused unless it is the only digit, so "Value0" gives 0 but "Value07" gives
  // -1.
  if (*d < '0' || *d > '9' || (d[0] == '0' && d[1] != '\0')) return -1;
  long n = 0;
  for (; *d; ++d) {
    if (*d < '0' || *d > '9' || n > 100000000) return -1;
    n = n * 10 + (*d - '0');
  }
  return n;
}

// Stores each attribute value at its number minus first, so with first 1 "Value1" lands at index
// 0. Gaps stay null, the first duplicate wins, and numbers outside [first, first + max) are
// skipped. The pointers point into the pugixml document.
std::vector<const char*> NumberedAttrs(const xml_node& e, std::string_view base, std::size_t max, long first) {
  std::vector<const char*> texts;
  std::size_t seen = 0;
  for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
    // Calls the host every kLiveValues attributes while a long list is scanned.
    if (++seen % kLiveValues == 0) ModelHost_KeepLive();
    long n = NumberAfter(a.name(), base) - first;
    if (n < 0 || static_cast<std::size_t>(n) >= max) continue;
    std::size_t k = static_cast<std::size_t>(n);
    if (k >= texts.size()) texts.resize(k + 1, nullptr);
    if (texts[k] == nullptr) texts[k] = a.value();
  }
  return texts;
}

// Child "tagN" goes to index N-1. Numbers at or past max are collected with their 1-based number
// into beyond when it is given; with max 0, all of them go there.
std::vector<xml_node> NumberedChildren(const xml_node& e, std::string_view tag, std::size_t max,
                                       NumberedNodes* beyond) {
  std::vector<xml_node> nodes;
  for (xml_node c = e.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    // A child named "tag0" gives -1 here and is skipped.
    long n = NumberAfter(c.name(), tag) - 1;
    if (n < 0) continue;
    if (static_cast<std::size_t>(n) >= max) {
      if (beyond) beyond->emplace_back(n + 1, c);
      continue;
    }
    std::size_t k = static_cast<std::size_t>(n);
    if (k >= nodes.size()) nodes.resize(k + 1);
    if (!nodes[k]) nodes[k] = c;
  }
  return nodes;
}

// Counts the run of consecutive numbers limit+1, limit+2, ... among the entries that carry the
// needed attributes. With limit 4 and entries 5, 6 and 8 the result is 2.
int EntriesBeyond(const NumberedNodes& entries, int limit, const char* attr1, const char* attr2) {
  std::vector<long> beyond;
  for (const auto& [n, c] : entries)
    if (n > limit && Has(c, attr1) && (attr2 == nullptr || Has(c, attr2))) beyond.push_back(n);
  std::sort(beyond.begin(), beyond.end());
  // Duplicates are removed so that a repeated number cannot end the run.
  beyond.erase(std::unique(beyond.begin(), beyond.end()), beyond.end());
  int run = 0;
  while (run < static_cast<int>(beyond.size()) && beyond[static_cast<std::size_t>(run)] == limit + 1L + run) ++run;
  return run;
}

int EntriesBeyond(const xml_node& el, int limit, const char* attr1, const char* attr2) {
  NumberedNodes entries;
  NumberedChildren(el, "Entry", 0, &entries);
  return EntriesBeyond(entries, limit, attr1, attr2);
}

// Numbers here start at limit itself: with limit 3 and attributes numbered 3, 4 and 6 the result
// is 2.
long AttrsBeyond(const xml_node& e, std::string_view base, long limit) {
  std::vector<long> beyond;
  for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
    const long n = NumberAfter(a.name(), base);
    if (n >= limit) beyond.push_back(n);
  }
  std::sort(beyond.begin(), beyond.end());
  beyond.erase(std::unique(beyond.begin(), beyond.end()), beyond.end());
  long run = 0;
  while (run < static_cast<long>(beyond.size()) && beyond[static_cast<std::size_t>(run)] == limit + run) ++run;
  return run;
}

// substr(4) drops the "*** " prefix before the line is stored in both cuts and lossLines.
void LogCut(long cut, const char* what, long limit) {
  const std::string line = cz::FormatC("*** %s '%s': %ld %s beyond the %ld it holds were not loaded.", g_recordKind,
                                       g_recordName.c_str(), cut, what, limit);
  Log_Message(1, line.c_str());
  ++LastProjectLoadReport.recordsCut;
  LastProjectLoadReport.cuts.push_back(line.substr(4));
  LastProjectLoadReport.lossLines.push_back(line.substr(4));
}

// Copies the loss lines added since index from, tagged with slot; the caller must note
// lossLines.size() before it reads.
void TakeLosses(std::size_t from, int slot, std::vector<std::pair<int, std::string>>* into) {
  const std::vector<std::string>& lines = LastProjectLoadReport.lossLines;
  for (std::size_t k = from; k < lines.size(); ++k) into->emplace_back(slot, lines[k]);
}

// The value is returned even when the parse is inexact; only the adjustment count shows it.
double RealText(const char* text) {
  double v = 0.0;
  if (!ParseReal(text, &v)) Adjusted();
  return v;
}

bool FiniteList(const xml_node& e, const char* base, const std::vector<const char*>& texts,
                std::vector<double>* values) {
  // The list grows to at least texts.size() but never shrinks. On failure, the entries before k
  // are already written.
  values->resize(std::max(values->size(), texts.size()));
  for (std::size_t k = 0; k < texts.size(); ++k) {
    if ((k + 1) % kLiveValues == 0) ModelHost_KeepLive();
    double v = 0.0;
    if (texts[k] == nullptr)
      Adjusted();  // a gap of the list reads as 0
    else
      v = RealText(texts[k]);
    if (!std::isfinite(v)) {
      LogNotFinite(e, cz::FormatC("%s%zu", base, k), texts[k], "the list is not loaded");
      return false;
    }
    (*values)[k] = v;
  }
  return true;
}

// Returns false only when there is no id attribute; a malformed id still returns true with
// whatever ParseLong stored, and counts as an adjustment.
bool FileId(const xml_node& el, long* id) {
  pugi::xml_attribute a = el.attribute("id");
  if (!a) return false;
  if (!ParseLong(a.value(), id)) Adjusted();
  return true;
}

// For each tag element, reads Entry1, Entry2 and so on up to maxEntries, and stops at the first
// entry that is missing or lacks attr. An id that does not parse is passed on as 0.
void NoteReferences(const xml_node& sec, const char* tag, const char* attr, int maxEntries, FileIds* ids) {
  for (xml_node el = sec.first_child(); el; el = el.next_sibling()) {
    if (el.type() != pugi::node_element || std::strcmp(el.name(), tag) != 0) continue;
    for (int n = 1; n <= maxEntries; ++n) {
      xml_node e = el.child(Numbered("Entry", n).c_str());
      if (!e || !Has(e, attr)) break;
      long id = 0;
      ParseLong(e.attribute(attr).value(), &id);
      ids->Referenced(id);
    }
  }
}

void LogNewId(const char* kind, const char* name, long fileId, bool inRange, uint32_t id) {
  Log_Message(1, cz::FormatC("*** %s ID %ld of '%s' is %s; the record gets ID %u.", kind, fileId, name,
                             inRange ? "held by another record" : "out of range", id)
                     .c_str());
}

// Counts el and its following element siblings that match tag. With needName, other tags are
// skipped and only named records count; without it, counting stops at the first other element.
int RemainingRecords(xml_node el, const char* tag, bool needName) {
  int n = 0;
  for (; el; el = el.next_sibling()) {
    if (el.type() != pugi::node_element) continue;
    if (std::strcmp(el.name(), tag) != 0) {
      if (needName) continue;
      break;
    }
    if (!needName || Has(el, "name")) ++n;
  }
  return n;
}

}  // namespace projectread
