// GPIB through linux-gpib, loaded at run time ("GPIB[board]::primary[::secondary]::INSTR").
//
// linux-gpib is not part of the distribution, so libgpib.so.0 is opened with
// dlopen() on first use; without it every GPIB open fails with
// VISA_ERR_GPIB_MISSING and the search finds nothing. The entry points are
// the library's documented C interface (ibdev, ibwrt, ibrd, ...); the status
// word bits and time-out codes below are those of that interface.
#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/CLocale.h"
#include "platform/visa/VisaTransport.h"

namespace {

// Status word (ibsta) bits.
constexpr int kStaErr = 0x8000;
// The ERR bit marks any failed call. TIMO and END only refine it: TIMO says whether the failure
// was a time-out, and END says whether a read stopped at the end of a message.
constexpr int kStaTimo = 0x4000;
constexpr int kStaEnd = 0x2000;

// Time-out codes of ibdev/ibtmo and the limit each stands for, in ms.
constexpr uint32_t kTimeoutLimitMs[] = {0, 1, 1, 1, 1, 1, 3, 10, 30, 100, 300, 1000, 3000,
                                        10000, 30000, 100000, 300000, 1000000};

// Holds the entry points found in the loaded library. loaded is set only after every one of them
// was found, so none of the pointers is null whenever loaded is true.
struct GpibApi {
  bool loaded = false;
  void* handle = nullptr;
  int (*ibdev)(int board, int pad, int sad, int tmo, int eot, int eos) = nullptr;
  int (*ibwrt)(int ud, const void* data, long count) = nullptr;
  int (*ibrd)(int ud, void* data, long count) = nullptr;
  int (*ibclr)(int ud) = nullptr;
  int (*ibloc)(int ud) = nullptr;
  int (*ibonl)(int ud, int online) = nullptr;
  int (*ibtmo)(int ud, int tmo) = nullptr;
  int (*ibeot)(int ud, int eot) = nullptr;
  int (*ibln)(int ud, int pad, int sad, short* found) = nullptr;
  int (*ThreadIbsta)() = nullptr;
  long (*ThreadIbcntl)() = nullptr;
};

// Looks name up in the library handle and stores it, cast to the pointer type. Returns false when
// the symbol is absent, and that makes Api() give up on the whole library.
template <typename Fn>
bool Bind(void* h, const char* name, Fn* fn) {
  *fn = reinterpret_cast<Fn>(::dlsym(h, name));
  return *fn != nullptr;
}

// Tries to load the library once per process under call_once, so concurrent first callers wait for
// the same attempt. A missing library, or a missing symbol (the handle is then closed), leaves
// loaded false, and later calls do not try again.
const GpibApi& Api() {
  static GpibApi api;
  static std::once_flag once;
  std::call_once(once, [] {
    void* h = ::dlopen("libgpib.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!h) return;
    bool ok = Bind(h, "ibdev", &api.ibdev) && Bind(h, "ibwrt", &api.ibwrt) && Bind(h, "ibrd", &api.ibrd) &&
              Bind(h, "ibclr", &api.ibclr) && Bind(h, "ibloc", &api.ibloc) && Bind(h, "ibonl", &api.ibonl) &&
              Bind(h, "ibtmo", &api.ibtmo) && Bind(h, "ibeot", &api.ibeot) && Bind(h, "ibln", &api.ibln) &&
              Bind(h, "ThreadIbsta", &api.ThreadIbsta) && Bind(h, "ThreadIbcntl", &api.ThreadIbcntl);
    if (!ok) {
      ::dlclose(h);
      return;
    }
    api.handle = h;
    api.loaded = true;
  });
  return api;
}

// The smallest time-out code whose limit covers ms (0 = none for 0 ms).
int TimeoutCode(uint32_t ms) {
  if (ms == 0) return 0;
  // The search starts at code 5, the first whose limit is a full millisecond. For example, 2,000
  // ms passes 1,000 (code 11) and stops at 3,000 (code 12).
  for (int i = 5; i < int(sizeof kTimeoutLimitMs / sizeof kTimeoutLimitMs[0]); ++i)
    if (kTimeoutLimitMs[i] >= ms) return i;
  // Reached only when ms exceeds every limit in the table; the largest code is then used.
  return 17;
}

// Wraps one linux-gpib device descriptor. It caches the END-on-write setting and the time-out code
// last sent to the driver, so ibeot and ibtmo are called only when a value changes.
class GpibTransport : public VisaTransport {
 public:
  explicit GpibTransport(int ud) : ud_(ud) {}
  // Takes the descriptor offline, which releases it in the library.
  ~GpibTransport() override { Api().ibonl(ud_, 0); }

  uint16_t InterfaceType() const override { return VISA_INTF_GPIB; }

  VisaStatus Write(const uint8_t* data, uint32_t count, bool end, uint32_t timeoutMs,
                   uint32_t* written) override {
    *written = 0;
    SetTimeout(timeoutMs);
    const int eot = end ? 1 : 0;
    // eot_ starts at 1, the value VisaGpib_Open passes to ibdev, so the first write with END needs
    // no ibeot call.
    if (eot != eot_) {
      Api().ibeot(ud_, eot);
      eot_ = eot;
    }
    // A zero-byte write still applies the time-out and the END setting, but it sends nothing.
    if (count == 0) return VISA_SUCCESS;
    int sta = Api().ibwrt(ud_, data, static_cast<long>(count));
    *written = static_cast<uint32_t>(Api().ThreadIbcntl());
    return Result(sta, false);
  }

  VisaStatus Read(uint8_t* buffer, uint32_t count, uint32_t timeoutMs, uint32_t* got) override {
    SetTimeout(timeoutMs);
    int sta = Api().ibrd(ud_, buffer, static_cast<long>(count));
    long n = Api().ThreadIbcntl();
    *got = n < 0 ? 0 : static_cast<uint32_t>(n > long(count) ? count : n);
    return Result(sta, true);
  }

  VisaStatus Clear(uint32_t timeoutMs) override {
    SetTimeout(timeoutMs);
    return Result(Api().ibclr(ud_), false);
  }

  VisaStatus GoToLocal(uint32_t timeoutMs) override {
    SetTimeout(timeoutMs);
    return Result(Api().ibloc(ud_), false);
  }

 private:
  void SetTimeout(uint32_t ms) {
    int code = TimeoutCode(ms);
    // tmoCode_ starts at -1, which matches no code, so the first call on a transport always sets
    // the driver's time-out.
    if (code != tmoCode_) {
      Api().ibtmo(ud_, code);
      tmoCode_ = code;
    }
  }
  // The error bit is checked first: a TIMO bit maps to VISA_ERR_TMO, and any other error maps to
  // VISA_ERR_IO with the raw status word kept as the detail. A read whose status lacks END filled
  // the buffer before the message ended.
  VisaStatus Result(int sta, bool read) {
    if (sta & kStaErr) {
      SetDetail(cz::FormatC("GPIB status 0x%04X", unsigned(sta)));
      return (sta & kStaTimo) ? VISA_ERR_TMO : VISA_ERR_IO;
    }
    if (!read) return VISA_SUCCESS;
    return (sta & kStaEnd) ? VISA_SUCCESS : VISA_SUCCESS_MAX_CNT;
  }

  int ud_;
  int eot_ = 1;
  int tmoCode_ = -1;
};

}  // namespace

// Calling this triggers the one-time load. It is true only when the library and all its entry
// points are present.
bool VisaGpib_Available() { return Api().loaded; }

VisaStatus VisaGpib_Open(const VisaResource& res, uint32_t timeoutMs, std::unique_ptr<VisaTransport>* out,
                         std::string* detail) {
  if (!Api().loaded) {
    detail->clear();
    return VISA_ERR_GPIB_MISSING;
  }
  // ibdev takes a secondary address in its 96-based form, with 0 meaning none, so secondary 5 is
  // passed as 101.
  const int sad = res.secondaryAddress >= 0 ? res.secondaryAddress + 96 : 0;
  // Opens with END on writes enabled (eot 1) and no end-of-string byte. The open time-out is
  // rounded up to a code.
  int ud = Api().ibdev(res.board, res.primaryAddress, sad, TimeoutCode(timeoutMs), 1, 0);
  if (ud < 0) {
    *detail = cz::FormatC("no GPIB device at board %d address %d", res.board, res.primaryAddress);
    return VISA_ERR_RSRC_NFOUND;
  }
  *out = std::make_unique<GpibTransport>(ud);
  return VISA_SUCCESS;
}

void VisaGpib_List(std::vector<std::string>* found) {
  if (!Api().loaded) return;
  // Boards 0..3; a board that is not configured fails ibln and is skipped.
  for (int board = 0; board < 4; ++board) {
    // Primary addresses 1 to 30 are probed; address 0 is not.
    for (int pad = 1; pad <= 30; ++pad) {
      short listener = 0;
      int sta = Api().ibln(board, pad, 0, &listener);
      // An error from ibln means the board cannot be used, so the rest of its addresses are
      // skipped. A zero listener flag only means nothing answers at that address.
      if (sta & kStaErr) break;
      if (!listener) continue;
      VisaResource res;
      res.kind = VisaResourceKind::kGpib;
      res.board = board;
      res.primaryAddress = pad;
      found->push_back(VisaResource_Format(res));
    }
  }
}
