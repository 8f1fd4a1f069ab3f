/*
 * Bounded packet lanes, one per stream, between a single producer and one consumer per lane, all
 * under one mutex. Each lane has a soft and a hard packet limit, and all lanes share a byte limit.
 * At the soft limit the producer keeps pushing while another lane starves, since that lane's
 * packets may lie behind the full lane's in the file. The producer waits on room_ and each
 * consumer on its lane's arrived. Abort releases both kinds of wait, and Reset empties the lanes
 * and re-arms them.
 */
#include "platform/media/ffmpeg/PacketQueues.h"

namespace fz::media::ffmpeg {

PacketQueues::PacketQueues(std::size_t lanes, QueueLimits limits)
    : limits_(limits)
    , lanes_(lanes) {}

// Ended lanes never count as starving, so an undelivered stream cannot let another lane grow past
// its soft limit.
bool PacketQueues::AnotherLaneStarves(std::size_t lane) const {
    for (std::size_t other = 0; other < lanes_.size(); ++other)
        if (other != lane && !lanes_[other].ended && lanes_[other].packets.empty())
            return true;
    return false;
}

bool PacketQueues::MustWait(std::size_t lane) const {
    const Lane& own = lanes_[lane];
    // Hard limits block regardless of starvation. For example, with a soft limit of 100 packets, a
    // lane holding 100 blocks only while every other live lane has packets.
    if (own.packets.size() >= limits_.hardPackets || bytes_ >= limits_.hardBytes)
        return true;
    if (own.packets.size() < limits_.packets)
        return false;
    return !AnotherLaneStarves(lane);
}

// For example, with a soft limit of 100, a producer blocked at 100 is woken once the lane drops to
// 50.
bool PacketQueues::WorthResuming(std::size_t lane) const {
    // A consumer waiting for packets that lie behind the full lane in the file is served at
    // once; otherwise the full lane first drains to half its limit.
    return !MustWait(lane) &&
           (lanes_[lane].packets.size() <= limits_.packets / 2 || AnotherLaneStarves(lane));
}

bool PacketQueues::Push(std::size_t lane, PacketPtr packet) {
    std::unique_lock lock(mutex_);
    if (!aborted_ && MustWait(lane)) {
        producerWaits_ = true;
        // producerLane_ lets a Pop on any lane judge whether the blocked lane is worth resuming.
        producerLane_ = lane;
        room_.wait(lock, [&] { return aborted_ || !MustWait(lane); });
        producerWaits_ = false;
    }
    if (aborted_)
        return false;
    // bytes_ sums payload sizes across all lanes for the hard byte limit, and Pop subtracts the
    // same size.
    bytes_ += static_cast<std::size_t>(packet->size);
    Lane& own = lanes_[lane];
    own.packets.push_back(std::move(packet));
    if (own.consumerWaits)
        own.arrived.notify_one();
    return true;
}

void PacketQueues::PushEnd(std::size_t lane) {
    const std::lock_guard lock(mutex_);
    Lane& own = lanes_[lane];
    own.ended = true;
    own.arrived.notify_all();
}

PacketQueues::PopResult PacketQueues::Pop(std::size_t lane, PacketPtr& packet) {
    std::unique_lock lock(mutex_);
    Lane& own = lanes_[lane];
    if (!aborted_ && own.packets.empty() && !own.ended) {
        own.consumerWaits = true;
        own.arrived.wait(lock, [&] { return aborted_ || !own.packets.empty() || own.ended; });
        own.consumerWaits = false;
    }
    if (aborted_)
        return PopResult::Aborted;
    // An ended lane reports End only once its packets are drained.
    if (own.packets.empty())
        return PopResult::End;
    packet = std::move(own.packets.front());
    own.packets.pop_front();
    bytes_ -= static_cast<std::size_t>(packet->size);
    // The producer is woken only when that is worthwhile, so it is not woken and blocked again
    // after every pop.
    if (producerWaits_ && WorthResuming(producerLane_))
        room_.notify_one();
    return PopResult::Packet;
}

void PacketQueues::Abort() {
    const std::lock_guard lock(mutex_);
    aborted_ = true;
    room_.notify_all();
    for (Lane& lane : lanes_)
        lane.arrived.notify_all();
}

void PacketQueues::Reset() {
    const std::lock_guard lock(mutex_);
    for (Lane& lane : lanes_) {
        lane.packets.clear();
        lane.ended = false;
        lane.arrived.notify_all();
    }
    bytes_ = 0;
    // Clearing the abort here is what re-arms the queues for the next run.
    aborted_ = false;
    room_.notify_all();
}

std::size_t PacketQueues::Size(std::size_t lane) const {
    const std::lock_guard lock(mutex_);
    return lanes_[lane].packets.size();
}

} // namespace fz::media::ffmpeg
