// The shell's own definitions of the functions the window reaches through
// window/panels/ShellHost.h; shell/core/ShellHooks.cpp installs them.
#pragma once

#include "window/panels/ShellHost.h"

namespace shell {
#define CZ_SHELL_DEFINED(R, N, P, A) R N P;
CZ_SHELL_FUNCTIONS(CZ_SHELL_DEFINED)
#undef CZ_SHELL_DEFINED
}  // namespace shell
