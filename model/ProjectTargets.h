// The files a project names for a build to write: its sequences' waveform
// files, their text reports and report workbooks. A project may come from
// someone else, and such a name may lead to a file of the user's that has
// nothing to do with the program (a file in the home folder, a key list).
// A file of the program's own kind (platform/core/FileKind.h) is written as
// always, and so is a ".wv" name with nothing under it; any other file is
// replaced or added to only after a Yes in the window, and so is a waveform
// file not there yet whose name does not end in ".wv" (a key list that a
// login reads would take the waveform's comment tag as a key). Without a
// window (a tool, the console host) the answer is No.
#pragma once

#include <string>

#include "platform/core/FileKind.h"

// Whether hostPath, which role names ("the waveform file of sequence
// 'Search'"), may be replaced (append false) or added to (append true) as a
// file of kind: 1 when nothing is there, it is a file of kind, or the user
// said Yes; 0 when the answer was No. The file is then kept as it is and
// the log says why: a refusal without a window as a failure ("*** "), the
// user's No as his choice.
int ConfirmProjectTarget(const std::string& hostPath, cz::FileKind kind, const std::string& role, bool append);
