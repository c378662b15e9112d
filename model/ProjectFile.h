// The project file: one XML document with the root element TV_CZ_DB and the
// sections PROJECT, PULSE_DB, SEQUENCE_DB, MULTISEG_DB, RFLIST_DB and
// DATASRC_DB, always all six, in that order.
//
// Numbers are written in the C locale: integers in decimal, reals in the
// shortest text that reads back as the same value (std::to_chars: "0.5",
// "1e-06", "2.5e-07", "1e+07"), enumerations as their keywords. Files of
// older versions ("%12.11f", "%f") read as before.
// Files are written through cz::ReplacingFile: a temporary file beside the
// real target (links followed), flushed to the disk and renamed over it only
// when complete, the folder flushed after the rename; a read-only file is
// refused and left as it was.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "model/PulseRecord.h"
#include "model/Records.h"
#include "platform/core/FileReplace.h"

// Writes the project (these pulse and sequence tables, the global
// multi-segment, RF-list and data-source tables and the settings' project
// header) to path. Data sources are renumbered 1..n in table order first and
// the pulses' references to them follow, so that the IDs the reader gives
// them name the same sources. 1 when the file was written, 0 on failure.
// Afterwards the main window's title names the file.
int32_t SaveProject(PulseRecord* pulses, SequenceRecord* sequences, const char* path);

// The same for the ".bak" copy written after a load: the window title stays,
// and a failure is logged as the backup's, not the project's. With like,
// the copy gets the project file's permission bits (and owner and group
// where the process may set them), so that a private project's copy is as
// private, whether the copy is new or replaced.
int32_t SaveProjectBackup(PulseRecord* pulses, SequenceRecord* sequences, const char* path,
                          const cz::FileAccess* like = nullptr);

// Whether the project holds changes its file does not: any edit, import or
// load-time change (a record renumbered, refused or cut, a value or path
// refused) since the last load, save or MarkProjectUnchanged. Edits are
// seen in the project's saved form, formed anew and compared by digest
// with what the file holds: every way an edit takes counts, and an edit
// undone no longer does.
int ProjectHasUnsavedChanges();
// The project as it stands loses nothing when dropped: a new project, or
// the empty one a failed load leaves.
void MarkProjectUnchanged();

// Why the latest SaveProject failed ("'<path>': the file is read-only."),
// empty after one that succeeded.
const char* LastProjectSaveFailure();

// Bytes of the largest project file the tables can hold, rounded up: every
// table full at its limits, texts at their lengths and numbers as wide as
// the editors give them, measures 14.95e9 bytes; 256 pulses of 58 MB each
// (a 1,000,000-point I/Q envelope, four full rule lists) make nearly all
// of it. A larger file is no project: the reader refuses it before reading.
inline constexpr long long kMaxProjectFileBytes = 16LL << 30;

// The file is read, checked and parsed (the parse on a thread of its own)
// before the tables are touched, the window kept painted through
// ModelHost_LoadProgress, whose Cancel up to then ends the load with the
// project as it was (LastProjectLoadReport.cancelled).
// importMode 0: replaces the project by the file and writes path + ".bak"
// with the file's own permission bits (and owner and group where the
// process may set them), unless a file there is no project file (it is
// kept, and the log says so): the bytes read when the project holds the file as it stands (every value
// taken as stored, the texts in UTF-8, no node of the file left aside,
// none missing), else the project's saved form.
// importMode 1: appends the file's pulses to the project (pulses whose IDs
// are taken get fresh ones) with the data sources they use
// (ImportPulseDataSources), and reads nothing else.
// 1 when the file was read (also when some records were refused), 0 when it
// cannot be opened or parsed or its root is wrong, or is no regular file, or
// is larger than kMaxProjectFileBytes, or holds a NUL byte in 8-bit text
// (each logged with the file's name and size; in load mode the project is
// then empty), or when the load was cancelled.
int32_t LoadProject(PulseRecord* pulses, SequenceRecord* sequences, const char* path,
                    int32_t importMode);

// Opens a project file as LoadProject does before it reads a byte: without
// waiting (a named pipe with no writer would hold the open for good), and
// only a regular file of at most kMaxProjectFileBytes. The descriptor
// (close-on-exec, its reads ordinary ones) and *size; -1 when it cannot be
// opened (*reason the system's text), -2 when it is refused (*reason "not a
// regular file ..." or "<n> bytes, more than ..."). Nothing is logged.
int OpenProjectFile(const std::string& hostPath, long long* size, std::string* reason);

// What the last LoadProject could not take from the file as stored; reset
// by every LoadProject. A record "renumbered" kept its content under a free
// ID because an earlier record held its ID or the ID was out of range; a
// record "refused" was left out (no name, its table full); an entry refused
// was left out of its sequence (unknown pulse, negative repetitions).
struct ProjectLoadReport {
  int renumbered = 0;
  int refused = 0;
  int entriesRefused = 0;
  // Values that were no finite number ("nan", "inf"): their fields kept
  // the defaults (each logged with its record and field).
  int valuesRefused = 0;
  // Paths too long for their fields (each logged): never cut, they were
  // left empty or at their defaults.
  int pathsRefused = 0;
  // Records that kept less than the file holds of them (sequence entries
  // beyond 128, segments beyond 64, RF points beyond 10,000, bit text
  // beyond 4,096 characters, user filter coefficients beyond 10,000), each
  // logged; cuts holds those lines ("RF list 'L': 2000 points beyond ...").
  int recordsCut = 0;
  std::vector<std::string> cuts;
  // Values not taken quite as they stand, without a word in the log: a
  // number read only in part ("2.5us") or narrowed, a keyword the program
  // does not know, a text cut or with characters the file format does not
  // carry, a gap in a list read as 0, an element or attribute that a save
  // always writes missing. Such a load writes the project's saved form as
  // its ".bak" copy instead of the bytes read.
  int adjusted = 0;
  // The user cancelled the load (ModelHost_LoadProgress) before the tables
  // were touched: LoadProject returned 0 with the project as it was.
  bool cancelled = false;
  // What each sequence lost on load, by its slot in the table: its entries
  // refused ("Sequence 'S': entry 4 names pulse ID 77, which the file does
  // not hold."), the cuts of its own lines, its values that were no finite
  // number and its paths refused; a tool that builds one sequence says them
  // and builds nothing.
  std::vector<std::pair<int, std::string>> sequenceLosses;
  // The same of each pulse and data source, by slot: its values that were
  // no finite number (a default kept, a list not loaded), its paths refused
  // and its cuts, but for its name and comment, which no build takes; a
  // tool says those of the pulses and data sources its sequence uses too.
  std::vector<std::pair<int, std::string>> pulseLosses, dataSourceLosses;
  // Every line of such a loss (without its "*** "), in the file's order:
  // the lines of a record are taken from here into its losses above.
  std::vector<std::string> lossLines;
  // Whether the project holds less than the file: saving it over the file
  // would lose the rest.
  bool Lost() const { return refused > 0 || entriesRefused > 0 || recordsCut > 0; }
};
extern ProjectLoadReport LastProjectLoadReport;

// Whether a load leaves its ".bak" copy beside the file: 1, the start
// value; 0 for a reader of a copy of its own (cadenza-genwave), whose
// backup nobody would keep.
void SetProjectLoadBackups(int on);

// Import of pulses: the user data sources of the file (root, the document's
// TV_CZ_DB element) that the pulses from slot firstPulse on use are added to
// the project under new IDs, renamed "<name>-new", "<name>-new2", ... when
// the project has the name already, and the pulses' data rows point at
// them; each is logged. A row naming no source of the file names none.
void ImportPulseDataSources(const pugi::xml_node& root, PulseRecord* pulses, int firstPulse);

// Attribute access on an element of the document. The getters set the
// output to 0 (or "") first and return 1 when the attribute exists: numbers
// are read as far as they go (leading blanks skipped, no number gives 0), a
// byte takes the low 8 bits, a text at most 255 characters (out holds 256).
int XmlGetAttrReal(const pugi::xml_node& element, const char* name, double* out);
int XmlGetAttrInt(const pugi::xml_node& element, const char* name, int32_t* out);
// As XmlGetAttrInt, without narrowing the number to 32 bits.
int XmlGetAttrLong(const pugi::xml_node& element, const char* name, long* out);
int XmlGetAttrByte(const pugi::xml_node& element, const char* name, uint8_t* out);
int XmlGetAttrString(const pugi::xml_node& element, const char* name, char* out);

// The text the writer gives a real: the shortest that reads back as value,
// fixed or with an exponent, whichever is shorter (fixed on a tie).
std::string FormatProjectReal(double value);
