// The forwarders of the window's calls up to the shell.
#include "window/panels/ShellHost.h"

namespace {
constinit ShellHost g_host{};
}  // namespace

void SetShellHost(const ShellHost* host) { g_host = host != nullptr ? *host : ShellHost{}; }

// Each forwards to the installed shell; until one is installed it does
// nothing and returns 0 (false, no progress, no Stop, no exit waiting).
#define CZ_SHELL_FORWARD(R, N, P, A)     \
  R N P {                                \
    if (g_host.N == nullptr) return R(); \
    return g_host.N A;                   \
  }
CZ_SHELL_FUNCTIONS(CZ_SHELL_FORWARD)
#undef CZ_SHELL_FORWARD
