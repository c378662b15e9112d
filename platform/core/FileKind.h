// The program's own kinds of file, told by their first bytes.
//
// A project names the files a build writes (its waveform file, its report
// file, a report plug-in's workbook), and a project may come from someone
// else. Before such a file is replaced or added to, the writer looks at
// what is there: nothing, a file of the kind it writes, or anything else
// (a file of the user's that the project happens to name). Each kind has a
// mark that every file of it written by the program begins with:
//
//   waveform file  the type tag "{TYPE:" (every waveform writer's first tag)
//   project file   the root element <TV_CZ_DB> after the XML declaration,
//                  comments and blanks (a UTF-8 byte-order mark allowed)
//   text report    a first line of the report's column titles only (a
//                  report's title line), or the multi-segment build's
//                  heading; a report with no column chosen: nothing but
//                  empty lines and filler lines
//   workbook       a zip package's first entry ("PK\3\4"), as every
//                  spreadsheet workbook is stored
//
// A text report's lines may end in CR LF (one written on another system).
// Only the first kKindLookBytes are read, the file opened without waiting
// (a named pipe under the name would hold an open for good). An empty file
// is no file of any kind.
#pragma once

#include <string>
#include <string_view>

namespace cz {

enum class FileKind { kWaveform, kProject, kTextReport, kWorkbook };

// What stands under a path, against the kind the program would write there.
enum class KindCheck {
  kMissing,  // nothing (a dangling link included: the writer makes the file)
  kOwn,         // a file of that kind
  kOther,       // a regular file of any other kind (an empty one too), or one that cannot be read
  kNotRegular,  // a folder, a pipe, a device: no file any writer takes
};

// Bytes read from the start of a file to tell its kind.
inline constexpr std::size_t kKindLookBytes = 4096;

// "waveform file", "project file", "text report", "workbook".
const char* FileKindNoun(FileKind kind);

// Whether bytes, the start of a file (at most kKindLookBytes of it, all of
// it when shorter), begin a file of kind.
bool StartsAsKind(std::string_view bytes, FileKind kind);

// Looks at hostPath (links followed) as above.
KindCheck CheckFileKind(const std::string& hostPath, FileKind kind);

}  // namespace cz
