// The kernel's handle table: slots found by the handle value itself, each
// with a generation that a close advances. A handle names its slot and the
// generation it was made in, so a closed handle stays invalid even once its
// slot holds another object.
//
// Finding a handle's object takes no lock and no read-modify-write: the
// caller notes the slot in its thread's pin record, then checks that the
// slot still holds the handle's generation. A close first advances the
// generation, then waits until no pin record names the slot, and only then
// drops the object. The two sides must each see the other's first step: with
// the kernel's membarrier the close pays for that with one system call and a
// pin needs no fence at all; without it (and under the thread checker, which
// does not know membarrier) both sides use sequentially consistent steps.
#include <linux/membarrier.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "kernel/waitable.h"

#if defined(__SANITIZE_THREAD__)
#define VANTOR_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VANTOR_THREAD_CHECKER 1
#endif
#endif

namespace platform {

constexpr uint64_t kLive = uint64_t(1) << 31;
constexpr uint64_t kGenerationOne = uint64_t(1) << 32;

namespace {

// Handle value: generation << 24 | slot index << 2. Slot 0 is never handed
// out, so no handle is null, and the low two bits are always clear, so none
// is INVALID_HANDLE_VALUE.
constexpr unsigned kIndexBits = 22;
constexpr uint32_t kIndexMask = (uint32_t(1) << kIndexBits) - 1;
constexpr unsigned kGenerationShift = kIndexBits + 2;
constexpr unsigned kChunkBits = 12;
constexpr uint32_t kChunkSize = uint32_t(1) << kChunkBits;
constexpr uint32_t kChunkCount = (kIndexMask + 1) / kChunkSize;
// A closed slot waits behind this many others before it is used again, so
// that a generation comes round again only after trillions of closes.
constexpr uint32_t kReuseDelay = 1024;

// Slots live in chunks that are never moved or freed, so a pin can reach a
// slot while another thread adds chunks.
struct HandleTable {
    std::mutex lock;
    std::atomic<HandleSlot*> chunks[kChunkCount]{};
    // Guarded by `lock`: slots handed out at least once, and the queue of
    // closed slots (oldest first).
    uint32_t used = 1;
    uint32_t freeHead = 0;
    uint32_t freeTail = 0;
    uint32_t freeCount = 0;
};

constinit HandleTable g_table; // trivially destructible: usable until the process ends

// Pin records are never freed: a thread that ends leaves its record to the
// next thread that needs one.
std::atomic<PinRecord*> g_records{nullptr};
thread_local PinRecord* t_record __attribute__((tls_model("initial-exec"))) = nullptr;

struct RecordRelease {
    bool armed = false;
    ~RecordRelease() {
        if (t_record) {
            t_record->taken.store(false, std::memory_order_release);
            t_record = nullptr;
        }
    }
};
thread_local RecordRelease t_recordRelease;

// Whether the close pays for both sides' fences. Pins read the flag; it
// turns true only once the registration is done, and a close asks
// AsymmetricFences() itself, so a close that skips the system call never
// meets a pin that skipped its fence.
std::atomic<bool> g_asymmetric{false};

bool RegisterAsymmetricFences() {
#ifdef VANTOR_THREAD_CHECKER
    return false;
#else
    bool registered =
        syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    g_asymmetric.store(registered, std::memory_order_seq_cst);
    return registered;
#endif
}

bool AsymmetricFences() {
    static const bool registered = RegisterAsymmetricFences();
    return registered;
}

// Registered when the library loads, while the process still has one
// thread: the kernel then only takes note. Once other threads run, the
// registration waits for a grace period of the scheduler, some 15 ms that
// the first handle of a start used to wait for.
[[gnu::constructor]] void RegisterFencesEarly() {
    AsymmetricFences();
}

// Makes every pin that noted its slot before now visible to the caller, and
// every pin that notes one after now see what the caller wrote before.
void HeavyFence() {
    if (syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0) {
        // Registered, so it cannot fail; going on could free a pinned object.
        perror("vantor: membarrier");
        std::abort();
    }
}

PinRecord& AdoptRecord() {
    t_recordRelease.armed = true; // gives the record back when the thread ends
    for (PinRecord* record = g_records.load(std::memory_order_seq_cst); record;
         record = record->next) {
        bool taken = false;
        if (record->taken.compare_exchange_strong(taken, true, std::memory_order_acq_rel))
            return *(t_record = record);
    }
    auto* record = new PinRecord; // never freed: reused by later threads
    record->next = g_records.load(std::memory_order_relaxed);
    while (!g_records.compare_exchange_weak(record->next, record, std::memory_order_seq_cst)) {
    }
    return *(t_record = record);
}

PinRecord& ThreadRecord() {
    PinRecord* record = t_record;
    return record ? *record : AdoptRecord();
}

HandleSlot* SlotAt(uint32_t index) {
    HandleSlot* chunk = g_table.chunks[index >> kChunkBits].load(std::memory_order_acquire);
    return chunk ? &chunk[index & (kChunkSize - 1)] : nullptr;
}

uint32_t IndexOf(HANDLE handle) {
    return uint32_t(reinterpret_cast<uintptr_t>(handle) >> 2) & kIndexMask;
}

// The slot a handle value names and the state word it expects there; null
// for a value that no handle can have.
HandleSlot* Decode(HANDLE handle, uint64_t& expected) {
    auto value = uint64_t(reinterpret_cast<uintptr_t>(handle));
    if ((value & 3) != 0 || (value >> (kGenerationShift + 32)) != 0)
        return nullptr;
    expected = (value >> kGenerationShift << 32) | kLive;
    return SlotAt(IndexOf(handle));
}

// Waits until no thread's pin record names `slot`.
void AwaitPins(const HandleSlot* slot) {
    for (PinRecord* record = g_records.load(std::memory_order_seq_cst); record;
         record = record->next) {
        for (const auto& pinned : record->slots) {
            while (pinned.load(std::memory_order_seq_cst) == slot)
                sched_yield();
        }
    }
}

// With the lock held: a slot for a new handle, or false when the table is full.
bool TakeSlotLocked(uint32_t& index) {
    HandleTable& table = g_table;
    bool fresh = table.used <= kIndexMask && table.freeCount <= kReuseDelay;
    if (!fresh && table.freeCount == 0)
        return false;
    if (!fresh) {
        index = table.freeHead;
        table.freeHead = SlotAt(index)->nextFree;
        --table.freeCount;
        return true;
    }
    index = table.used;
    auto& chunk = table.chunks[index >> kChunkBits];
    if (!chunk.load(std::memory_order_relaxed))
        chunk.store(new HandleSlot[kChunkSize], std::memory_order_release); // never freed
    ++table.used;
    return true;
}

void FreeSlotLocked(uint32_t index) {
    HandleTable& table = g_table;
    SlotAt(index)->nextFree = 0;
    if (table.freeCount == 0)
        table.freeHead = index;
    else
        SlotAt(table.freeTail)->nextFree = index;
    table.freeTail = index;
    ++table.freeCount;
}

} // namespace

HandleSlot* PinSlot(HANDLE handle, PinRecord*& pinned) {
    uint64_t expected;
    HandleSlot* slot = Decode(handle, expected);
    if (!slot)
        return nullptr;
    PinRecord& record = ThreadRecord();
    if (record.depth == kPinsPerThread) {
        std::fprintf(stderr, "vantor: too many handle pins in one thread\n");
        std::abort();
    }
    std::atomic<HandleSlot*>& note = record.slots[record.depth];
    uint64_t state;
    if (g_asymmetric.load(std::memory_order_relaxed)) {
        note.store(slot, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        state = slot->state.load(std::memory_order_acquire);
    } else {
        note.store(slot, std::memory_order_seq_cst);
        state = slot->state.load(std::memory_order_seq_cst);
    }
    if (state != expected) {
        note.store(nullptr, std::memory_order_release);
        return nullptr;
    }
    ++record.depth;
    pinned = &record;
    return slot;
}

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object) {
    AsymmetricFences();
    Waitable* waitable = dynamic_cast<Waitable*>(object.get());
    std::lock_guard guard(g_table.lock);
    uint32_t index;
    if (!TakeSlotLocked(index)) {
        FailSync(ERROR_NOT_ENOUGH_MEMORY, "handle table full");
        return nullptr;
    }
    HandleSlot& slot = *SlotAt(index);
    slot.object = object.get();
    slot.waitable = waitable;
    slot.owner = std::move(object);
    uint64_t state = slot.state.load(std::memory_order_relaxed) | kLive;
    slot.state.store(state, std::memory_order_seq_cst);
    return reinterpret_cast<HANDLE>(
        uintptr_t(state >> 32 << kGenerationShift | uint64_t(index) << 2));
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
    return HandlePin(handle).Share();
}

bool UnregisterHandle(HANDLE handle) {
    uint64_t expected;
    HandleSlot* slot = Decode(handle, expected);
    if (!slot)
        return false;
    {
        std::lock_guard guard(g_table.lock);
        if (slot->state.load(std::memory_order_relaxed) != expected)
            return false;
        slot->state.store(expected - kLive + kGenerationOne, std::memory_order_seq_cst);
    }
    if (AsymmetricFences())
        HeavyFence();
    AwaitPins(slot);                        // nothing that holds a pin blocks, so this is short
    std::shared_ptr<KernelObject> released; // destroyed after the lock is released
    std::lock_guard guard(g_table.lock);
    released = std::move(slot->owner);
    slot->object = nullptr;
    slot->waitable = nullptr;
    FreeSlotLocked(IndexOf(handle));
    return true;
}

} // namespace platform

BOOL CloseHandle(HANDLE object) {
    if (!platform::UnregisterHandle(object)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
