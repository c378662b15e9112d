// The handle table and the transport-independent part of the I/O layer:
// resource managers, sessions, attributes, reads and writes, asynchronous
// reads with completion events, resource search and status texts.
#include "platform/visa/Visa.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/BoundedText.h"
#include "platform/visa/VisaTransport.h"

namespace {

// Every handle in the table is one of these four kinds. Find treats a handle of the wrong kind the
// same as a missing one, so a find-list handle passed to Visa_Read fails with VISA_ERR_INV_OBJECT.
enum class Kind { kRm, kSession, kFindList, kEvent };

// An asynchronous read that Visa_WaitOnEvent carries out.
struct PendingRead {
  // Visa_ReadAsync sets active, and while it is set a second Visa_ReadAsync on the session returns
  // VISA_ERR_IN_PROGRESS.
  bool active = false;
  uint8_t* buffer = nullptr;
  uint32_t count = 0;
  // done counts bytes already stored in buffer over earlier waits, so the next Visa_WaitOnEvent
  // resumes at buffer + done.
  uint32_t done = 0;
  uint32_t jobId = 0;
};

// One record per handle, whatever its kind, and only the fields for that kind are used. A session
// owns its transport, so erasing the record from g_objects destroys the transport with it.
struct Object {
  Kind kind = Kind::kRm;
  // Visa_Close on a resource manager removes every object whose owner is that manager. Event
  // contexts copy their session's owner, so they are removed along with it.
  VisaSession owner = VISA_NULL;  // sessions and find lists: their resource manager
  // Last failure seen on this handle, for Visa_StatusDesc.
  VisaStatus lastStatus = VISA_SUCCESS;
  std::string lastDetail;
  // Sessions.
  std::unique_ptr<VisaTransport> transport;
  // timeoutMs bounds each transport read, write, clear and go-to-local on the session, and
  // Visa_WaitOnEvent may shorten it.
  uint32_t timeoutMs = 2000;
  bool sendEnd = true;
  // The buffer modes and sizes are set through Visa_SetAttribute and Visa_SetBuf and are read back
  // by Visa_GetAttribute.
  uint64_t wrMode = VISA_FLUSH_WHEN_FULL;
  uint64_t rdMode = VISA_FLUSH_WHEN_FULL;
  uint32_t wrBufSize = 4096;
  uint32_t rdBufSize = 4096;
  bool eventQueueing = false;
  PendingRead pending;
  // nextJobId starts at 1 and skips 0 when it wraps, so job ids from Visa_ReadAsync are never
  // zero.
  uint32_t nextJobId = 1;
  // Find lists.
  std::vector<std::string> found;
  // nextFound is the index of the next name Visa_FindNext returns. Visa_FindRsrc hands out entry 0
  // itself, so it sets this to 1.
  std::size_t nextFound = 0;
  // Event contexts.
  VisaStatus eventStatus = VISA_SUCCESS;
  uint32_t retCount = 0;
  // An event context keeps a snapshot of one finished asynchronous read: its status, its byte
  // count and its job id.
  uint32_t eventJobId = 0;
};

// g_mutex guards g_objects and g_nextHandle.
std::mutex g_mutex;
std::map<VisaSession, std::unique_ptr<Object>> g_objects;
// The factory is atomic so that VisaTransport_SetFactory can replace it while Visa_Open reads it
// once into a local.
std::atomic<VisaTransportFactory> g_factory{nullptr};
// Handles are issued starting from 1.
VisaSession g_nextHandle = 1;

VisaSession AddObject(std::unique_ptr<Object> obj) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Handles count up and wrap before INT32_MAX; a handle in use is skipped.
  for (;;) {
    VisaSession h = g_nextHandle;
    g_nextHandle = g_nextHandle >= 0x3FFFFFFF ? 1 : g_nextHandle + 1;
    if (g_objects.find(h) == g_objects.end()) {
      g_objects.emplace(h, std::move(obj));
      return h;
    }
  }
}

Object* Find(VisaSession h, Kind kind) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_objects.find(h);
  if (it == g_objects.end() || it->second->kind != kind) return nullptr;
  return it->second.get();
}

// Records the outcome of a transport call on the session and passes it on.
VisaStatus Note(Object* s, VisaStatus status) {
  // Only negative statuses overwrite the record, so a later success leaves the last failure in
  // place for Visa_StatusDesc.
  if (status < 0) {
    s->lastStatus = status;
    // The detail is read right after the failing call, so it describes this status and not an
    // earlier one.
    s->lastDetail = s->transport ? s->transport->Detail() : std::string();
  }
  return status;
}

// Resetting to a default PendingRead clears active and drops the caller's buffer pointer. The job
// id counter lives on the session, so the job id is not handed out again.
void AbortPending(Object* s) { s->pending = PendingRead(); }

// Each listed code has a fixed text. Any other code falls back by its sign, so an unlisted
// negative code reads "Unknown error.".
const char* BaseDescription(VisaStatus status) {
  switch (status) {
    case VISA_SUCCESS: return "Operation completed successfully.";
    case VISA_SUCCESS_MAX_CNT: return "The number of bytes transferred is equal to the requested input count.";
    case VISA_ERR_SYSTEM: return "Unknown system error.";
    case VISA_ERR_INV_OBJECT: return "The given session or object reference is invalid.";
    case VISA_ERR_INV_RSRC_NAME: return "Invalid resource reference specified. Parsing error.";
    case VISA_ERR_RSRC_NFOUND: return "Insufficient location information or the requested device or resource is not present in the system.";
    case VISA_ERR_TMO: return "Timeout expired before operation completed.";
    case VISA_ERR_IO: return "Could not perform operation because of I/O error.";
    case VISA_ERR_CONN_LOST: return "The connection for the given session has been lost.";
    case VISA_ERR_NSUP_ATTR: return "The specified attribute is not defined or supported by the referenced object.";
    case VISA_ERR_NSUP_ATTR_STATE: return "The specified state of the attribute is not valid, or is not supported as defined by the object.";
    case VISA_ERR_NSUP_OPER: return "The given session or object reference does not support this operation.";
    case VISA_ERR_INV_PARAMETER: return "The value of some parameter is invalid.";
    case VISA_ERR_ALLOC: return "Insufficient system resources to perform necessary memory allocation.";
    case VISA_ERR_ABORT: return "User abort occurred during transfer.";
    case VISA_ERR_IN_PROGRESS: return "Unable to queue the asynchronous operation because there is already an operation in progress.";
    case VISA_ERR_NOT_ENABLED: return "The session must be enabled for events of the specified type in order to receive them.";
    case VISA_ERR_GPIB_MISSING: return "GPIB support (linux-gpib) is not installed";
    case VISA_ERR_RPC: return "The VXI-11 remote procedure call failed.";
    case VISA_ERR_DEVICE: return "The instrument's VXI-11 server reported an error.";
    case VISA_ERR_INV_SETUP: return "Unable to start operation because setup is invalid (device node not usable).";
    case VISA_ERR_RSRC_LOCKED: return "Another client holds the instrument's lock.";
    default: break;
  }
  return status < 0 ? "Unknown error." : "Operation completed with a completion code.";
}

// Writes through the transport in pieces of at most its MaxRecvSize, END only
// with the last piece when asked.
VisaStatus WriteAll(Object* s, const uint8_t* data, uint32_t count, bool end, uint32_t* retCount) {
  // Example: with count 10000 and a piece size of 4096 the writes are 4096, 4096 and 1808 bytes,
  // and only the 1808-byte write carries END. A piece size of 0 means the data is not split. When
  // count is 0, one zero-length write with last set still goes out, so an END-only message is
  // possible.
  uint32_t total = 0;
  const uint32_t piece = s->transport->MaxRecvSize();
  VisaStatus st = VISA_SUCCESS;
  do {
    uint32_t n = count - total;
    if (piece > 0 && n > piece) n = piece;
    const bool last = total + n == count;
    uint32_t written = 0;
    st = s->transport->Write(data + total, n, end && last, s->timeoutMs, &written);
    // The min keeps total from passing count even if the transport reports more bytes than it was
    // given.
    total += std::min(written, n);
    if (st < 0) break;
    // When the transport returns success but takes fewer bytes than asked, the loop stops here
    // with VISA_ERR_IO instead of sending the rest.
    if (written < n) {
      st = VISA_ERR_IO;
      s->transport->SetDetail("short write");
      break;
    }
  } while (total < count);
  // retCount reports the bytes accepted so far, on failure as well.
  if (retCount) *retCount = total;
  return Note(s, st);
}

}  // namespace

// Once a factory is set, Visa_Open hands every parsed resource to it instead of the built-in
// transports.
void VisaTransport_SetFactory(VisaTransportFactory factory) { g_factory = factory; }

VisaStatus Visa_OpenDefaultRM(VisaSession* rm) {
  if (!rm) return VISA_ERR_INV_PARAMETER;
  // A peer that closes its end must show up as a failed write, never as a
  // SIGPIPE that ends the program: the RPC library writes to its socket with
  // plain write(), which MSG_NOSIGNAL cannot reach.
  static const bool sigpipeIgnored = [] {
    // The static initializer runs this lambda only once per process, even when several threads
    // call concurrently.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)sigpipeIgnored;
  auto obj = std::make_unique<Object>();
  obj->kind = Kind::kRm;
  *rm = AddObject(std::move(obj));
  return VISA_SUCCESS;
}

VisaStatus Visa_Open(VisaSession rm, const char* resource, uint32_t accessMode, uint32_t openTimeoutMs,
                     VisaSession* session) {
  // Clearing the output first means the caller sees VISA_NULL on every failure path.
  if (session) *session = VISA_NULL;
  Object* r = Find(rm, Kind::kRm);
  if (!r) return VISA_ERR_INV_OBJECT;
  // Only access mode 0 is accepted.
  if (!session || !resource || accessMode != 0) return VISA_ERR_INV_PARAMETER;
  VisaResource res;
  if (!VisaResource_Parse(resource, &res)) {
    // A parse failure is recorded on the resource manager, with the resource string as its detail,
    // so Visa_StatusDesc on the manager handle can show it.
    r->lastStatus = VISA_ERR_INV_RSRC_NAME;
    r->lastDetail = resource;
    return VISA_ERR_INV_RSRC_NAME;
  }
  // An open timeout of 0 selects the 5000 ms default.
  const uint32_t tmo = openTimeoutMs ? openTimeoutMs : 5000;
  std::unique_ptr<VisaTransport> transport;
  std::string detail;
  VisaStatus st = VISA_ERR_INV_RSRC_NAME;
  const VisaTransportFactory factory = g_factory;
  // With a factory installed, the switch is forced to kNone so the factory gets every resource.
  // Without a factory, a kNone resource leaves st at VISA_ERR_INV_RSRC_NAME.
  switch (factory ? VisaResourceKind::kNone : res.kind) {
    case VisaResourceKind::kSocket: st = VisaSocket_Open(res, tmo, &transport, &detail); break;
    case VisaResourceKind::kVxi11: st = VisaVxi11_Open(res, tmo, &transport, &detail); break;
    case VisaResourceKind::kUsb: st = VisaUsbtmc_Open(res, tmo, &transport, &detail); break;
    case VisaResourceKind::kGpib: st = VisaGpib_Open(res, tmo, &transport, &detail); break;
    case VisaResourceKind::kNone:
      if (factory) st = factory(res, &transport, &detail);
      break;
  }
  // A non-negative status with no transport still counts as a failure and is reported as
  // VISA_ERR_SYSTEM.
  if (st < 0 || !transport) {
    r->lastStatus = st < 0 ? st : VISA_ERR_SYSTEM;
    r->lastDetail = detail;
    return r->lastStatus;
  }
  auto obj = std::make_unique<Object>();
  obj->kind = Kind::kSession;
  obj->owner = rm;
  obj->transport = std::move(transport);
  *session = AddObject(std::move(obj));
  return VISA_SUCCESS;
}

VisaStatus Visa_Close(VisaSession handle) {
  // Destroying the objects after the lock is released keeps transport teardown from running under
  // g_mutex.
  std::vector<std::unique_ptr<Object>> doomed;  // destroyed outside the lock
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_objects.find(handle);
    if (it == g_objects.end()) return VISA_ERR_INV_OBJECT;
    if (it->second->kind == Kind::kRm) {
      for (auto c = g_objects.begin(); c != g_objects.end();) {
        // The manager's own entry is skipped here and removed below with the others. Its sessions,
        // find lists and event contexts all go in this sweep.
        if (c->second->owner == handle && c->first != handle) {
          doomed.push_back(std::move(c->second));
          c = g_objects.erase(c);
        } else {
          ++c;
        }
      }
      it = g_objects.find(handle);
    }
    doomed.push_back(std::move(it->second));
    g_objects.erase(it);
  }
  return VISA_SUCCESS;
}

VisaStatus Visa_SetAttribute(VisaSession handle, uint32_t attribute, uint64_t value) {
  Object* s = Find(handle, Kind::kSession);
  // Event contexts and resource managers are valid handles that have no settable attributes, so
  // they get VISA_ERR_NSUP_ATTR rather than VISA_ERR_INV_OBJECT.
  if (!s) return Find(handle, Kind::kEvent) || Find(handle, Kind::kRm) ? VISA_ERR_NSUP_ATTR : VISA_ERR_INV_OBJECT;
  switch (attribute) {
    case VISA_ATTR_TMO_VALUE:
      // The timeout must fit in uint32_t. The value 0xFFFFFFFF is also refused, so the largest
      // accepted timeout is 0xFFFFFFFE.
      if (value > 0xFFFFFFFEull) return VISA_ERR_NSUP_ATTR_STATE;
      s->timeoutMs = static_cast<uint32_t>(value);
      return VISA_SUCCESS;
    case VISA_ATTR_SEND_END_EN:
      // Only 0 or 1 is accepted.
      if (value > 1) return VISA_ERR_NSUP_ATTR_STATE;
      s->sendEnd = value == 1;
      return VISA_SUCCESS;
    case VISA_ATTR_WR_BUF_OPER_MODE:
    case VISA_ATTR_RD_BUF_OPER_MODE:
      if (value != VISA_FLUSH_ON_ACCESS && value != VISA_FLUSH_WHEN_FULL) return VISA_ERR_NSUP_ATTR_STATE;
      (attribute == VISA_ATTR_WR_BUF_OPER_MODE ? s->wrMode : s->rdMode) = value;
      return VISA_SUCCESS;
    default:
      return VISA_ERR_NSUP_ATTR;
  }
}

VisaStatus Visa_GetAttribute(VisaSession handle, uint32_t attribute, uint64_t* value) {
  if (!value) return VISA_ERR_INV_PARAMETER;
  if (Object* e = Find(handle, Kind::kEvent)) {
    switch (attribute) {
      case VISA_ATTR_EVENT_TYPE: *value = VISA_EVENT_IO_COMPLETION; return VISA_SUCCESS;
      // The cast to uint32_t stops sign extension, so a status of -1 reads back as 0xFFFFFFFF
      // rather than as a 64-bit all-ones value.
      case VISA_ATTR_STATUS: *value = static_cast<uint32_t>(e->eventStatus); return VISA_SUCCESS;
      case VISA_ATTR_RET_COUNT: *value = e->retCount; return VISA_SUCCESS;
      case VISA_ATTR_JOB_ID: *value = e->eventJobId; return VISA_SUCCESS;
      default: return VISA_ERR_NSUP_ATTR;
    }
  }
  Object* s = Find(handle, Kind::kSession);
  if (!s) return Find(handle, Kind::kRm) ? VISA_ERR_NSUP_ATTR : VISA_ERR_INV_OBJECT;
  switch (attribute) {
    case VISA_ATTR_TMO_VALUE: *value = s->timeoutMs; return VISA_SUCCESS;
    case VISA_ATTR_SEND_END_EN: *value = s->sendEnd ? 1 : 0; return VISA_SUCCESS;
    // InterfaceType and MaxRecvSize come from the transport, while the other values are stored on
    // the session.
    case VISA_ATTR_INTF_TYPE: *value = s->transport->InterfaceType(); return VISA_SUCCESS;
    case VISA_ATTR_WR_BUF_OPER_MODE: *value = s->wrMode; return VISA_SUCCESS;
    case VISA_ATTR_RD_BUF_OPER_MODE: *value = s->rdMode; return VISA_SUCCESS;
    case VISA_ATTR_WR_BUF_SIZE: *value = s->wrBufSize; return VISA_SUCCESS;
    case VISA_ATTR_RD_BUF_SIZE: *value = s->rdBufSize; return VISA_SUCCESS;
    case VISA_ATTR_MAX_RECV_SIZE: *value = s->transport->MaxRecvSize(); return VISA_SUCCESS;
    default: return VISA_ERR_NSUP_ATTR;
  }
}

VisaStatus Visa_SetBuf(VisaSession session, uint16_t mask, uint32_t size) {
  Object* s = Find(session, Kind::kSession);
  if (!s) return VISA_ERR_INV_OBJECT;
  // The mask must name the read buffer, the write buffer or both, and nothing else. The size must
  // be between 1 and 1048576 bytes (1 << 20).
  if (mask == 0 || (mask & ~(VISA_READ_BUF | VISA_WRITE_BUF)) || size == 0 || size > (1u << 20))
    return VISA_ERR_INV_PARAMETER;
  if (mask & VISA_READ_BUF) s->rdBufSize = size;
  if (mask & VISA_WRITE_BUF) s->wrBufSize = size;
  return VISA_SUCCESS;
}

VisaStatus Visa_Write(VisaSession session, const void* data, uint32_t count, uint32_t* retCount) {
  if (retCount) *retCount = 0;
  Object* s = Find(session, Kind::kSession);
  if (!s) return VISA_ERR_INV_OBJECT;
  // A null pointer is allowed only with a count of 0, which sends an END-only message when sendEnd
  // is set.
  if (!data && count > 0) return VISA_ERR_INV_PARAMETER;
  return WriteAll(s, static_cast<const uint8_t*>(data), count, s->sendEnd, retCount);
}

uint32_t Visa_BlockPieceSize(VisaSession session) {
  Object* s = Find(session, Kind::kSession);
  // Returns 0 when the handle is not a session.
  return s && s->transport ? s->transport->BlockPiece() : 0;
}

VisaStatus Visa_WriteText(VisaSession session, const char* text) {
  if (!text) return VISA_ERR_INV_PARAMETER;
  const std::size_t n = std::strlen(text);
  // The text length must fit the uint32_t count. The session's sendEnd setting decides whether END
  // follows the text.
  if (n > 0xFFFFFFFFu) return VISA_ERR_INV_PARAMETER;
  return Visa_Write(session, text, static_cast<uint32_t>(n), nullptr);
}

VisaStatus Visa_Read(VisaSession session, void* buffer, uint32_t count, uint32_t* retCount) {
  if (retCount) *retCount = 0;
  Object* s = Find(session, Kind::kSession);
  if (!s) return VISA_ERR_INV_OBJECT;
  // Unlike Visa_Write, a count of 0 is refused here.
  if (!buffer || count == 0) return VISA_ERR_INV_PARAMETER;
  uint32_t got = 0;
  VisaStatus st = s->transport->Read(static_cast<uint8_t*>(buffer), count, s->timeoutMs, &got);
  // The min keeps the reported count within the caller's buffer even if the transport reports
  // more.
  if (retCount) *retCount = std::min(got, count);
  return Note(s, st);
}

VisaStatus Visa_Clear(VisaSession session) {
  Object* s = Find(session, Kind::kSession);
  if (!s) return VISA_ERR_INV_OBJECT;
  // Clearing drops any queued asynchronous read before the device clear runs, so a later
  // Visa_WaitOnEvent finds nothing pending and returns VISA_ERR_TMO.
  AbortPending(s);
  return Note(s, s->transport->Clear(s->timeoutMs));
}

VisaStatus Visa_GpibControlREN(VisaSession session, uint16_t mode) {
  Object* s = Find(session, Kind::kSession);
  if (!s) return VISA_ERR_INV_OBJECT;
  // Only the deassert-with-go-to-local mode is supported.
  if (mode != VISA_GPIB_REN_DEASSERT_GTL) return VISA_ERR_INV_PARAMETER;
  return Note(s, s->transport->GoToLocal(s->timeoutMs));
}

VisaStatus Visa_EnableEvent(VisaSession session, uint32_t eventType, uint16_t mechanism, uint32_t context) {
  Object* s = Find(session, Kind::kSession);
  if (!s) return VISA_ERR_INV_OBJECT;
  // Only I/O-completion events on the queue mechanism, with a context of 0, are supported.
  if (eventType != VISA_EVENT_IO_COMPLETION || mechanism != VISA_QUEUE || context != 0)
    return VISA_ERR_INV_PARAMETER;
  // The flag only gates Visa_WaitOnEvent. Visa_ReadAsync queues a read whether or not it is set.
  s->eventQueueing = true;
  return VISA_SUCCESS;
}

VisaStatus Visa_DisableEvent(VisaSession session, uint32_t eventType, uint16_t mechanism) {
  Object* s = Find(session, Kind::kSession);
  if (!s) return VISA_ERR_INV_OBJECT;
  if (eventType != VISA_EVENT_IO_COMPLETION || mechanism != VISA_QUEUE) return VISA_ERR_INV_PARAMETER;
  s->eventQueueing = false;
  return VISA_SUCCESS;
}

VisaStatus Visa_ReadAsync(VisaSession session, void* buffer, uint32_t count, uint32_t* jobId) {
  Object* s = Find(session, Kind::kSession);
  if (!s) return VISA_ERR_INV_OBJECT;
  if (!buffer || count == 0) return VISA_ERR_INV_PARAMETER;
  if (s->pending.active) return VISA_ERR_IN_PROGRESS;
  // No I/O happens here; the transfer runs inside Visa_WaitOnEvent. The caller's buffer must
  // therefore stay valid until a wait completes the read, or until Visa_Terminate or Visa_Clear
  // drops it.
  s->pending.active = true;
  s->pending.buffer = static_cast<uint8_t*>(buffer);
  s->pending.count = count;
  s->pending.done = 0;
  s->pending.jobId = s->nextJobId++;
  if (s->nextJobId == 0) s->nextJobId = 1;
  if (jobId) *jobId = s->pending.jobId;
  return VISA_SUCCESS;
}

VisaStatus Visa_WaitOnEvent(VisaSession session, uint32_t eventType, uint32_t timeoutMs,
                            uint32_t* outEventType, VisaSession* eventContext) {
  if (eventContext) *eventContext = VISA_NULL;
  Object* s = Find(session, Kind::kSession);
  if (!s) return VISA_ERR_INV_OBJECT;
  if (eventType != VISA_EVENT_IO_COMPLETION) return VISA_ERR_INV_PARAMETER;
  if (!s->eventQueueing) return VISA_ERR_NOT_ENABLED;
  PendingRead& p = s->pending;
  // With no pending read this returns VISA_ERR_TMO at once, without waiting.
  if (!p.active) return VISA_ERR_TMO;
  // The transfer runs now, bounded by the shorter of the two time-outs. When
  // only the wait ran out, the read stays pending with what it holds.
  const bool waitShorter = timeoutMs < s->timeoutMs;
  uint32_t got = 0;
  VisaStatus st = s->transport->Read(p.buffer + p.done, p.count - p.done,
                                     waitShorter ? timeoutMs : s->timeoutMs, &got);
  p.done += std::min(got, p.count - p.done);
  Note(s, st);
  if (st == VISA_ERR_TMO && waitShorter) return VISA_ERR_TMO;
  auto ev = std::make_unique<Object>();
  ev->kind = Kind::kEvent;
  ev->owner = s->owner;
  // A failed read still produces an event whose status holds the failure, and the wait itself
  // returns VISA_SUCCESS.
  ev->eventStatus = st;
  ev->retCount = p.done;
  ev->eventJobId = p.jobId;
  // The pending read is cleared before the event is handed out, so the session can accept a new
  // Visa_ReadAsync at once.
  AbortPending(s);
  VisaSession h = AddObject(std::move(ev));
  if (outEventType) *outEventType = VISA_EVENT_IO_COMPLETION;
  if (eventContext) {
    *eventContext = h;
  } else {
    // With no eventContext pointer nobody can hold the handle, so the event is closed straight
    // away.
    Visa_Close(h);
  }
  return VISA_SUCCESS;
}

VisaStatus Visa_Terminate(VisaSession session, uint16_t degree, uint32_t jobId) {
  Object* s = Find(session, Kind::kSession);
  if (!s) return VISA_ERR_INV_OBJECT;
  // Only VISA_NORMAL is accepted, and only the job id of the read currently pending.
  if (degree != VISA_NORMAL || !s->pending.active || s->pending.jobId != jobId) return VISA_ERR_INV_PARAMETER;
  AbortPending(s);
  return VISA_SUCCESS;
}

VisaStatus Visa_FindRsrc(VisaSession rm, const char* expr, VisaSession* findList, uint32_t* count,
                         char desc[VISA_RSRC_SIZE]) {
  if (findList) *findList = VISA_NULL;
  if (count) *count = 0;
  Object* r = Find(rm, Kind::kRm);
  if (!r) return VISA_ERR_INV_OBJECT;
  if (!expr) return VISA_ERR_INV_PARAMETER;
  std::vector<std::string> all;
  // Candidate names come only from the USB and GPIB listings.
  VisaUsbtmc_List(&all);
  VisaGpib_List(&all);
  auto list = std::make_unique<Object>();
  list->kind = Kind::kFindList;
  list->owner = rm;
  for (const std::string& name : all)
    if (VisaResource_Match(expr, name.c_str())) list->found.push_back(name);
  if (list->found.empty()) {
    // No match is recorded on the manager with an empty detail, so Visa_StatusDesc shows only the
    // base text.
    r->lastStatus = VISA_ERR_RSRC_NFOUND;
    r->lastDetail.clear();
    return VISA_ERR_RSRC_NFOUND;
  }
  // count is the total number of matches, and desc receives the first one.
  if (count) *count = static_cast<uint32_t>(list->found.size());
  if (desc) cz::CopyText(desc, VISA_RSRC_SIZE, list->found[0]);
  list->nextFound = 1;
  VisaSession h = AddObject(std::move(list));
  if (findList) {
    *findList = h;
  } else {
    // Without a findList pointer the list is closed at once. count and desc already hold the
    // result.
    Visa_Close(h);
  }
  return VISA_SUCCESS;
}

VisaStatus Visa_FindNext(VisaSession findList, char desc[VISA_RSRC_SIZE]) {
  Object* l = Find(findList, Kind::kFindList);
  if (!l) return VISA_ERR_INV_OBJECT;
  // Once the list is used up, each further call returns VISA_ERR_RSRC_NFOUND.
  if (l->nextFound >= l->found.size()) return VISA_ERR_RSRC_NFOUND;
  if (desc) cz::CopyText(desc, VISA_RSRC_SIZE, l->found[l->nextFound]);
  ++l->nextFound;
  return VISA_SUCCESS;
}

VisaStatus Visa_StatusDesc(VisaSession handle, VisaStatus status, char desc[VISA_DESC_SIZE]) {
  if (!desc) return VISA_ERR_INV_PARAMETER;
  std::string text = BaseDescription(status);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_objects.find(handle);
    // The detail is added only when this handle's last recorded failure is the same status.
    // Example: "Could not perform operation because of I/O error." with the detail "short write"
    // becomes "Could not perform operation because of I/O error (short write).".
    if (it != g_objects.end() && status < 0 && it->second->lastStatus == status &&
        !it->second->lastDetail.empty()) {
      if (!text.empty() && text.back() == '.') text.pop_back();
      text += " (" + it->second->lastDetail + ").";
    }
  }
  cz::CopyText(desc, VISA_DESC_SIZE, text);
  return VISA_SUCCESS;
}
