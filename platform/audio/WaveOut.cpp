#include "platform/audio/WaveOut.h"

#include "platform/audio/WaveOutBackend.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace fz::audio {

// The device: a queue of written buffers that its thread feeds to the backend, and the
// buffers that have played, handed back in order through the callback. One mutex guards
// everything; the callback always runs without it, one buffer at a time (m_delivering), so
// that the buffers come back in queue order whichever thread hands them back.
struct WaveOutDevice {
    struct Queued {
        WaveHeader* header;
        std::size_t frames;         // whole frames of the buffer
        std::size_t fed = 0;        // frames handed to the backend
        std::uint64_t endFrame = 0; // the backend's count when its last frame was handed over
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::unique_ptr<WaveOutBackend> backend;
    WaveFormat format;
    WaveOutProc callback = nullptr;
    std::uintptr_t instance = 0;
    std::deque<Queued> queue;     // written, not yet back; fed from the front
    std::deque<WaveHeader*> done; // back, callback not yet run
    std::uint64_t written = 0;    // frames handed to the backend since open or reset
    std::uint64_t played = 0;     // frames played, as last read from the backend
    bool paused = false;
    bool failed = false; // the backend failed for good: everything counts as played
    bool closing = false;
    bool delivering = false;
    // The device thread's last timed wait: it ran out, and the backend's played count then.
    bool waitTimedOut = false;
    std::uint64_t playedBeforeWait = 0;
    std::thread thread;

    void Run();
    void Feed();
    void Complete();
    WaveOutBackend::Clock::time_point NextWake();
    // Runs the callback for the buffers in `done`; with `all`, until none is left even when
    // another thread is delivering (waits for it).
    void Deliver(std::unique_lock<std::mutex>& lock, bool all);
    void Notify(std::uint32_t message, std::uintptr_t param1) {
        if (callback)
            callback(this, message, instance, param1, 0);
    }
};

namespace {

// Bounds of the device thread's timed waits (see NextWake). A backend's moment is trusted
// within them: waking at least kShortestWait apart keeps an estimate that runs a little early
// from spinning, kStalledWait applies once a wait ran out and the played count had not moved
// (a card that stopped without an error), and kLongestWait keeps a backend that cannot tell
// from holding the buffers for long.
constexpr auto kShortestWait = std::chrono::milliseconds(1);
constexpr auto kStalledWait = std::chrono::milliseconds(20);
constexpr auto kLongestWait = std::chrono::milliseconds(250);

// The device whose kWomDone callback the calling thread is running, if any: a reset or close
// of that device from inside its own callback would wait for itself.
thread_local const WaveOutDevice* t_inCallbackOf = nullptr;

struct DeviceTable {
    std::mutex mutex;
    std::map<WaveOutDevice*, std::shared_ptr<WaveOutDevice>> open;
};

DeviceTable& Devices() {
    static DeviceTable* table = new DeviceTable;
    return *table;
}

std::shared_ptr<WaveOutDevice> Find(HWAVEOUT handle) {
    auto& table = Devices();
    std::lock_guard lock(table.mutex);
    auto it = table.open.find(handle);
    return it == table.open.end() ? nullptr : it->second;
}

bool ValidHeader(const WaveHeader* header, std::uint32_t headerSize) {
    return header && headerSize >= sizeof(WaveHeader);
}

} // namespace

void WaveOutDevice::Feed() {
    if (paused)
        return;
    for (Queued& q : queue) {
        if (q.fed == q.frames) {
            continue;
        }
        while (q.fed < q.frames) {
            long n = failed ? static_cast<long>(q.frames - q.fed)
                            : backend->Write(q.header->data + q.fed * format.blockAlign,
                                             q.frames - q.fed);
            if (n < 0) {
                failed = true;
                continue;
            }
            if (n == 0)
                return;
            q.fed += static_cast<std::size_t>(n);
            written += static_cast<std::uint64_t>(n);
        }
        q.endFrame = written;
    }
    if (!failed && written > played)
        backend->Flush();
}

void WaveOutDevice::Complete() {
    played = failed ? written : backend->PlayedFrames();
    while (!queue.empty() && queue.front().fed == queue.front().frames &&
           queue.front().endFrame <= played) {
        WaveHeader* header = queue.front().header;
        header->flags = (header->flags & ~kWhdrInQueue) | kWhdrDone;
        done.push_back(header);
        queue.pop_front();
    }
}

// While buffers are queued and the device plays, the thread has something to do when the front
// buffer's last frame has played (it goes back), or when half of the backend's buffer has
// played while frames still wait to be written (there is room again). A write, pause, restart,
// reset or close wakes the thread before that through `changed`.
WaveOutBackend::Clock::time_point WaveOutDevice::NextWake() {
    const auto now = WaveOutBackend::Clock::now();
    auto wake = now + kLongestWait;
    const Queued& front = queue.front();
    if (front.fed == front.frames)
        wake = std::min(wake, backend->WhenPlayed(front.endFrame));
    if (queue.back().fed < queue.back().frames) {
        const std::uint64_t half = backend->BufferFrames() / 2;
        wake = std::min(wake, backend->WhenPlayed(written > half ? written - half : 0));
    }
    const bool stalled = waitTimedOut && played == playedBeforeWait;
    playedBeforeWait = played;
    return std::max(wake, now + (stalled ? kStalledWait : kShortestWait));
}

void WaveOutDevice::Deliver(std::unique_lock<std::mutex>& lock, bool all) {
    for (;;) {
        if (delivering) {
            if (!all)
                return;
            changed.wait(lock);
            continue;
        }
        if (done.empty())
            return;
        WaveHeader* header = done.front();
        done.pop_front();
        delivering = true;
        lock.unlock();
        t_inCallbackOf = this;
        Notify(kWomDone, reinterpret_cast<std::uintptr_t>(header));
        t_inCallbackOf = nullptr;
        lock.lock();
        delivering = false;
        changed.notify_all();
    }
}

void WaveOutDevice::Run() {
    std::unique_lock lock(mutex);
    while (!closing) {
        Feed();
        Complete();
        if (!done.empty()) {
            // While another thread (a reset) hands buffers back, wait for it instead of
            // spinning with the lock held, which would keep that thread from taking it again.
            if (delivering) {
                changed.wait(lock);
                continue;
            }
            Deliver(lock, false);
            continue;
        }
        if (queue.empty() || paused) {
            waitTimedOut = false;
            changed.wait(lock);
        } else {
            waitTimedOut = changed.wait_until(lock, NextWake()) == std::cv_status::timeout;
        }
    }
}

MMRESULT WaveOutOpen(HWAVEOUT* device, std::uint32_t deviceId, const WaveFormat* format,
                     WaveOutProc callback, std::uintptr_t instance, std::uint32_t flags) {
    if (!format)
        return MMSYSERR_INVALPARAM;
    if (deviceId != kWaveMapper && deviceId != 0)
        return MMSYSERR_BADDEVICEID;
    const std::uint32_t callbackKind = flags & 0x00070000;
    if ((callbackKind != kCallbackNull && callbackKind != kCallbackFunction) ||
        (flags & ~(0x00070000u | kWaveFormatQuery)) != 0)
        return MMSYSERR_INVALFLAG;
    if (const MMRESULT check = CheckWaveFormat(*format); check != MMSYSERR_NOERROR)
        return check;
    if (flags & kWaveFormatQuery)
        return MMSYSERR_NOERROR;
    if (!device)
        return MMSYSERR_INVALPARAM;
    *device = nullptr;
    MMRESULT error = MMSYSERR_NODRIVER;
    auto backend = OpenWaveOutBackend(*format, &error);
    if (!backend)
        return error;
    auto object = std::make_shared<WaveOutDevice>();
    object->backend = std::move(backend);
    object->format = *format;
    if (callbackKind == kCallbackFunction) {
        object->callback = callback;
        object->instance = instance;
    }
    object->thread = std::thread([raw = object.get()] { raw->Run(); });
    {
        auto& table = Devices();
        std::lock_guard lock(table.mutex);
        table.open.emplace(object.get(), object);
    }
    *device = object.get();
    object->Notify(kWomOpen, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOutPrepareHeader(HWAVEOUT device, WaveHeader* header, std::uint32_t headerSize) {
    auto object = Find(device);
    if (!object)
        return MMSYSERR_INVALHANDLE;
    if (!ValidHeader(header, headerSize) || (!header->data && header->bufferLength != 0))
        return MMSYSERR_INVALPARAM;
    std::lock_guard lock(object->mutex);
    if (header->flags & kWhdrInQueue)
        return WAVERR_STILLPLAYING;
    header->flags = (header->flags | kWhdrPrepared) & ~kWhdrDone;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOutUnprepareHeader(HWAVEOUT device, WaveHeader* header, std::uint32_t headerSize) {
    auto object = Find(device);
    if (!object)
        return MMSYSERR_INVALHANDLE;
    if (!ValidHeader(header, headerSize))
        return MMSYSERR_INVALPARAM;
    std::lock_guard lock(object->mutex);
    if (header->flags & kWhdrInQueue)
        return WAVERR_STILLPLAYING;
    header->flags &= ~kWhdrPrepared;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOutWrite(HWAVEOUT device, WaveHeader* header, std::uint32_t headerSize) {
    auto object = Find(device);
    if (!object)
        return MMSYSERR_INVALHANDLE;
    if (!ValidHeader(header, headerSize))
        return MMSYSERR_INVALPARAM;
    std::lock_guard lock(object->mutex);
    if (!(header->flags & kWhdrPrepared))
        return WAVERR_UNPREPARED;
    if (header->flags & kWhdrInQueue)
        return MMSYSERR_INVALPARAM;
    header->flags = (header->flags | kWhdrInQueue) & ~kWhdrDone;
    // While earlier frames still wait for room in the backend, the device thread already wakes
    // when there is room and then writes this buffer too: no need to wake it now.
    const auto& queue = object->queue;
    const bool waitingForRoom = !queue.empty() && queue.back().fed < queue.back().frames;
    object->queue.push_back({header, header->bufferLength / object->format.blockAlign});
    if (!waitingForRoom)
        object->changed.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOutPause(HWAVEOUT device) {
    auto object = Find(device);
    if (!object)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard lock(object->mutex);
    if (!object->paused) {
        object->paused = true;
        object->backend->Pause();
    }
    object->changed.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOutRestart(HWAVEOUT device) {
    auto object = Find(device);
    if (!object)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard lock(object->mutex);
    if (object->paused) {
        object->paused = false;
        object->backend->Resume();
    }
    object->changed.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOutReset(HWAVEOUT device) {
    auto object = Find(device);
    if (!object)
        return MMSYSERR_INVALHANDLE;
    if (t_inCallbackOf == object.get())
        return MMSYSERR_ERROR; // from the device's own callback: it would wait for itself
    std::unique_lock lock(object->mutex);
    object->backend->Drop();
    object->written = 0;
    object->played = 0;
    object->failed = false;
    for (auto& q : object->queue) {
        q.header->flags = (q.header->flags & ~kWhdrInQueue) | kWhdrDone;
        object->done.push_back(q.header);
    }
    object->queue.clear();
    object->Deliver(lock, true);
    object->changed.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOutClose(HWAVEOUT device) {
    auto object = Find(device);
    if (!object)
        return MMSYSERR_INVALHANDLE;
    if (t_inCallbackOf == object.get())
        return MMSYSERR_ERROR; // from the device's own callback: it would wait for itself
    {
        std::unique_lock lock(object->mutex);
        if (!object->queue.empty())
            return WAVERR_STILLPLAYING;
        // Buffers back but not yet handed over still get their callback first.
        object->Deliver(lock, true);
        object->closing = true;
        object->changed.notify_all();
    }
    {
        auto& table = Devices();
        std::lock_guard lock(table.mutex);
        table.open.erase(device);
    }
    if (object->thread.joinable())
        object->thread.join();
    object->Notify(kWomClose, 0);
    object->backend.reset();
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOutGetPosition(HWAVEOUT device, std::uint64_t* bytesPlayed) {
    auto object = Find(device);
    if (!object)
        return MMSYSERR_INVALHANDLE;
    if (!bytesPlayed)
        return MMSYSERR_INVALPARAM;
    std::lock_guard lock(object->mutex);
    const std::uint64_t played = object->failed ? object->written : object->backend->PlayedFrames();
    *bytesPlayed = played * object->format.blockAlign;
    return MMSYSERR_NOERROR;
}

} // namespace fz::audio
