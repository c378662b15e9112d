// The report template workbook, read by the report plug-in (loaded by the
// program's plug-in loader): the workbook package (zip, shared strings,
// sheets), the definitions of its first sheet, then one reported entry whose
// sequence comment carries the tag "T1", and the workbook saved and closed.
// The input is the template file.
#include <dlfcn.h>

#include <string>

#include "model/PluginLoader.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
int g_report = -1;
mod_init_fn g_init = nullptr;  // the plug-in's mod_init, for a fresh start
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  cz::fuzz::Setup();
  SetPluginFolder(CADENZA_FUZZ_PLUGIN_DIR);
  LoadPlugins();
  g_report = FindModuleByName("Fennick-EXCEL-1.0");
  FUZZ_CHECK(g_report >= 0 && ModuleTable[g_report].SetValue && ModuleTable[g_report].ReportSetParam &&
             ModuleTable[g_report].Shutdown);
  void* library = dlopen((std::string(CADENZA_FUZZ_PLUGIN_DIR) + "/fennick.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  FUZZ_CHECK(library != nullptr);
  g_init = reinterpret_cast<mod_init_fn>(dlsym(library, "mod_init"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cz::fuzz::NextInput();
  const ModuleEntry& m = ModuleTable[g_report];
  std::string path = cz::fuzz::WriteScratch("template.xlsx", data, size);
  m.ReportSetParam("filename", path.data());
  char error[CZ_MOD_ERROR_SIZE];
  if (m.SetValue("initreport", nullptr) == 1) {
    const double clock = 100e6;
    const int one = 1;
    m.SetValue("initentry", nullptr);
    m.SetValue("set_seqname", "S");
    m.SetValue("set_comment", "Radar {REPORT PLUGIN: T1}");
    m.SetValue("set_filename", "run TRIAL-1.wv");
    m.SetValue("set_clock", &clock);
    m.SetValue("set_repcnt", &one);
    m.SetValue("finishentry", nullptr);
    // A workbook the plug-in could not save stays open in it, for a later
    // close; the next input starts from a plug-in that holds none.
    if (m.SetValue("closereport", nullptr) == 0) {
      m.Error(error);
      m.Shutdown();
      FUZZ_CHECK(g_init != nullptr && g_init() == 1);
    }
  }
  m.Error(error);
  return 0;
}
