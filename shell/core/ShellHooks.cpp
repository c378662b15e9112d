// The shell's side of the window's hook table (window/panels/ShellHost.h) and of the
// model's keep-alive: installed while the program's statics are made, in
// every program that links the shell (its anchor, shell/core/CMakeLists.txt), so
// that the window's callbacks, progress calls and Stop polls reach the shell
// from the program's start, whoever starts it (the program or a test).
#include "shell/core/ShellImpl.h"
#include "shell/core/Progress.h"
#include "model/ModelHost.h"
#include "window/panels/ShellHost.h"

namespace {

struct Installer {
  Installer() {
    ShellHost host;
#define CZ_SHELL_INSTALL(R, N, P, A) host.N = shell::N;
    CZ_SHELL_FUNCTIONS(CZ_SHELL_INSTALL)
#undef CZ_SHELL_INSTALL
    SetShellHost(&host);
    // Long reads and writes of the model keep the window painted (a call
    // that does nothing until the start-up enables it).
    ModelHost model = GetModelHost();
    model.keepLive = KeepProjectFileLive;
    // A project load shows its part in the progress window its command
    // opened, whose Cancel ends it while the project is untouched.
    model.loadProgress = ProjectFileLoadProgress;
    SetModelHost(&model);
  }
};
const Installer g_installer;

}  // namespace

// The symbol each program linking the shell asks for (shell/core/CMakeLists.txt),
// so that this file is taken from the library.
extern "C" {
extern const int cadenza_shell_hooks_anchor;
const int cadenza_shell_hooks_anchor = 1;
}
