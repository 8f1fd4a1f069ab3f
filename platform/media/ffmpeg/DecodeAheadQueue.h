#pragma once

// The bounded queue between a stream's decoding thread and its pin's streaming thread, so that
// the next pictures (or blocks of sound) decode while the pin's downstream filters work on the
// current one.
//
// One producer (the decoding thread) and one consumer (the streaming thread). Push waits while
// `capacity` items are queued, so at most `capacity` decoded items (plus the one the consumer
// holds and the one the producer is about to push) exist at a time. The end of the stream is
// queued behind the items, so the consumer sees every item before it. Abort, from any thread,
// wakes both sides: Push then refuses, Pop answers Aborted, until Reset.
//
// Each side wakes the other only when that is worth it, not for every item: a waiting consumer
// once half the queue has filled (it then takes several items in one go), or when the producer
// says it may have to wait itself (Flush), at the end and on an abort; the producer once a full
// queue has drained to half (it then decodes several items in one go).

#include "platform/media/ffmpeg/DecoderContext.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace fz::media::ffmpeg {

template <typename Item>
class DecodeAheadQueue {
public:
    // `capacity` at least 1.
    explicit DecodeAheadQueue(std::size_t capacity)
        : capacity_(capacity < 1 ? 1 : capacity) {}

    std::size_t Capacity() const { return capacity_; }

    // Decoding thread: queues `item`, waiting while the queue is full. False (the item is
    // dropped) when aborted.
    bool Push(Item&& item) {
        std::unique_lock lock(mutex_);
        notFull_.wait(lock, [&] { return aborted_ || items_.size() < capacity_; });
        if (aborted_)
            return false;
        items_.push_back(std::move(item));
        if (consumerWaits_ && items_.size() >= WakeLevel())
            notEmpty_.notify_one();
        return true;
    }

    // Decoding thread, before it may wait for input of its own: a consumer waiting for the
    // queue to fill takes what is there now.
    void Flush() {
        const std::lock_guard lock(mutex_);
        if (consumerWaits_ && !items_.empty())
            notEmpty_.notify_one();
    }

    // Decoding thread: the stream ends after the queued items. Never waits.
    void PushEnd() {
        const std::lock_guard lock(mutex_);
        ended_ = true;
        notEmpty_.notify_one();
    }

    // Streaming thread: the next item (Frame), the end of the stream once every item was taken
    // (End), or Aborted.
    DecodeResult Pop(Item& item) {
        std::unique_lock lock(mutex_);
        if (!aborted_ && items_.empty() && !ended_) {
            consumerWaits_ = true;
            notEmpty_.wait(lock, [&] { return aborted_ || !items_.empty() || ended_; });
            consumerWaits_ = false;
        }
        if (aborted_)
            return DecodeResult::Aborted;
        if (items_.empty())
            return DecodeResult::End;
        item = std::move(items_.front());
        items_.pop_front();
        if (items_.size() == capacity_ / 2)
            notFull_.notify_one();
        return DecodeResult::Frame;
    }

    // Any thread: wakes both sides; they answer "aborted" until Reset.
    void Abort() {
        const std::lock_guard lock(mutex_);
        aborted_ = true;
        notFull_.notify_all();
        notEmpty_.notify_all();
    }

    // While neither side waits (before a start, after both threads were joined): drops the
    // queued items and the end mark, and clears the abort.
    void Reset() {
        std::deque<Item> dropped;
        {
            const std::lock_guard lock(mutex_);
            dropped.swap(items_);
            ended_ = false;
            aborted_ = false;
        }
    }

    std::size_t Size() const {
        const std::lock_guard lock(mutex_);
        return items_.size();
    }

private:
    // How many items a waiting consumer is woken for.
    std::size_t WakeLevel() const { return capacity_ / 2 > 0 ? capacity_ / 2 : 1; }

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable notFull_;
    std::condition_variable notEmpty_;
    std::deque<Item> items_;
    bool ended_ = false;
    bool aborted_ = false;
    bool consumerWaits_ = false;
};

} // namespace fz::media::ffmpeg
