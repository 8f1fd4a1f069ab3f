/*
 * Delivers window messages between threads. A send runs the window's procedure directly when the
 * caller is the window's own thread; otherwise it queues the message on that thread's queue and
 * waits for the reply. Posts are queued without waiting. A thread's queue runs sent messages
 * before handing out posted ones, and PeekMessage gives the process-wide host pump, set through
 * SetMessagePump, one chance to run between two looks.
 */
#include "platform/ui/WindowMessages.h"

#include "platform/ui/ThreadQueue.h"
#include "platform/ui/WindowTable.h"

#include <chrono>
#include <mutex>
#include <utility>

namespace fz::ui {
namespace {

using Clock = std::chrono::steady_clock;

// Function-local statics are created on first use, and their creation is thread-safe.
std::mutex& PumpMutex() {
    static std::mutex mutex;
    return mutex;
}

MessagePump& Pump() {
    static MessagePump pump;
    return pump;
}

// Stops a host pump that itself calls PeekMessage from being run again, nested, on the same
// thread.
thread_local bool t_inPump = false;

Clock::time_point DeadlineAfter(std::uint32_t timeoutMs) {
    // 0xFFFFFFFF waits forever; any other value is that many milliseconds from now.
    if (timeoutMs == 0xFFFFFFFF)
        return Clock::time_point::max();
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

// Returns false only for an unknown window or a passed deadline. A window whose thread has ended
// counts as answered, with 0.
bool Send(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
          Clock::time_point deadline, std::intptr_t* result) {
    WindowProc proc;
    std::shared_ptr<detail::ThreadQueue> thread;
    if (!detail::FindWindowProc(window, &proc, &thread))
        return false;
    auto self = detail::ThreadQueue::Current();
    // On the window's own thread the procedure is called directly, so a thread never waits on its
    // own queue.
    if (thread == self) {
        const std::intptr_t r = proc ? proc(window, message, wParam, lParam) : 0;
        if (result)
            *result = r;
        return true;
    }
    auto sent = std::make_shared<detail::SentMessage>();
    sent->message = Message{window, message, wParam, lParam};
    sent->sender = self;
    if (!thread->EnqueueSent(sent)) {
        if (result)
            *result = 0;
        return true; // the window's thread has ended: answered with 0
    }
    if (!self->WaitForReply(*sent, deadline))
        return false;
    if (result)
        *result = sent->result;
    return true;
}

void RunHostPump() {
    if (t_inPump)
        return;
    MessagePump pump;
    {
        std::lock_guard lock(PumpMutex());
        // The pump is copied under the lock and run outside it, so SetMessagePump can be called
        // from inside the pump without deadlocking.
        pump = Pump();
    }
    if (!pump)
        return;
    t_inPump = true;
    pump();
    t_inPump = false;
}

} // namespace

std::intptr_t SendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam) {
    std::intptr_t result = 0;
    // An unknown window and a reply of 0 both give 0.
    Send(window, message, wParam, lParam, Clock::time_point::max(), &result);
    return result;
}

bool SendMessageTimeout(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                        std::intptr_t lParam, std::uint32_t timeoutMs, std::intptr_t* result) {
    std::intptr_t r = 0;
    const bool answered = Send(window, message, wParam, lParam, DeadlineAfter(timeoutMs), &r);
    // A timed-out or unknown send reports 0 in *result.
    if (result)
        *result = answered ? r : 0;
    return answered;
}

bool UpdateWindow(WindowHandle window) {
    if (!IsWindow(window))
        return false;
    // The paint runs before this returns, on the window's thread.
    SendMessage(window, kWmPaint, 0, 0);
    return true;
}

bool PostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                 std::intptr_t lParam) {
    std::shared_ptr<detail::ThreadQueue> thread;
    if (!detail::FindWindowProc(window, nullptr, &thread))
        return false;
    return thread->Post(Message{window, message, wParam, lParam});
}

void PostQuitMessage(int exitCode) {
    // The quit goes to the calling thread's own queue, with window 0 and the exit code in wParam.
    detail::ThreadQueue::Current()->Post(
        Message{0, kWmQuit, static_cast<std::uintptr_t>(exitCode), 0});
}

bool PeekMessage(Message* message, WindowHandle window, std::uint32_t filterMin,
                 std::uint32_t filterMax, std::uint32_t flags) {
    auto self = detail::ThreadQueue::Current();
    const bool remove = (flags & kPmRemove) != 0;
    // Sent messages run both before and after the host pump, so waiting senders are not held up by
    // it; posted messages are checked twice for the same reason.
    self->RunSent();
    if (self->TakePosted(message, window, filterMin, filterMax, remove))
        return true;
    RunHostPump();
    self->RunSent();
    return self->TakePosted(message, window, filterMin, filterMax, remove);
}

std::intptr_t DispatchMessage(const Message* message) {
    // Thread messages such as a quit have window 0 and are not dispatched.
    if (!message || message->window == 0)
        return 0;
    WindowProc proc;
    if (!detail::FindWindowProc(message->window, &proc, nullptr) || !proc)
        return 0;
    return proc(message->window, message->message, message->wParam, message->lParam);
}

bool WaitMessage(std::uint32_t timeoutMs) {
    return detail::ThreadQueue::Current()->WaitForMessage(DeadlineAfter(timeoutMs));
}

bool PumpMessages() {
    auto self = detail::ThreadQueue::Current();
    for (;;) {
        self->RunSent();
        Message message;
        // Peeking without removing leaves a kWmQuit queued for the caller's own loop. The result
        // is true once the queue is empty and false at a quit.
        if (!self->TakePosted(&message, 0, 0, 0, false))
            return true;
        if (message.message == kWmQuit)
            return false;
        // The peeked message is removed only now; no sent message runs between the peek and the
        // removal, so the head is unchanged.
        self->TakePosted(&message, 0, 0, 0, true);
        DispatchMessage(&message);
    }
}

MessagePump SetMessagePump(MessagePump pump) {
    std::lock_guard lock(PumpMutex());
    // The previous pump is returned, so a caller can restore it.
    return std::exchange(Pump(), std::move(pump));
}

void SetThreadWakeHook(std::function<void()> hook) {
    detail::ThreadQueue::Current()->SetWakeHook(std::move(hook));
}

} // namespace fz::ui
