// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Posted messages from worker threads to windows.
//
// A thread is given a MessageTargetPtr by the window that starts it and posts (id, wParam,
// lParam) to it, with an optional text (an error report travels this way). The GUI's handler
// queues the message to its window's thread; a window revokes its target when it is
// destroyed, and later posts are dropped instead of reaching freed memory.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace orva {

// Message ids of the worker threads.
inline constexpr uint32_t WM_PARA_THREAD = 33179;
inline constexpr uint32_t WM_MON_THREAD = 33180;
inline constexpr uint32_t WM_AUTO_DETECT = 33182;
inline constexpr uint32_t WM_SCOPE_THREAD = 33183;
inline constexpr uint32_t WM_SCOPE_FFT = 33184;

struct WindowMessage {
    uint32_t id = 0;
    int64_t wParam = 0;
    int64_t lParam = 0;
    std::string text;
};

class MessageTarget {
  public:
    using Handler = std::function<void(WindowMessage)>;

    explicit MessageTarget(Handler handler) : handler_(std::move(handler)) {}

    // Delivers the message to the handler unless the target was revoked.
    void post(uint32_t id, int64_t wParam = 0, int64_t lParam = 0, std::string text = {}) {
        std::lock_guard lock(m_);
        if (handler_) handler_(WindowMessage{id, wParam, lParam, std::move(text)});
    }
    // After this returns no handler call is running and none will start.
    void revoke() {
        std::lock_guard lock(m_);
        handler_ = nullptr;
    }
    bool revoked() const {
        std::lock_guard lock(m_);
        return !handler_;
    }

  private:
    mutable std::mutex m_;
    Handler handler_;
};

using MessageTargetPtr = std::shared_ptr<MessageTarget>;

// A target that keeps what was posted, for the command-line program and the tests.
class MessageQueue {
  public:
    MessageQueue()
        : target_(std::make_shared<MessageTarget>([this](WindowMessage msg) {
              {
                  std::lock_guard lock(m_);
                  q_.push_back(std::move(msg));
              }
              cv_.notify_all();
          })) {}
    ~MessageQueue() { target_->revoke(); }
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    const MessageTargetPtr& target() const { return target_; }

    // The oldest message, waiting up to `timeout` for one to arrive.
    std::optional<WindowMessage> take(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_);
        if (!cv_.wait_for(lock, timeout, [this] { return !q_.empty(); })) return std::nullopt;
        WindowMessage msg = std::move(q_.front());
        q_.pop_front();
        return msg;
    }
    size_t size() const {
        std::lock_guard lock(m_);
        return q_.size();
    }

  private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::deque<WindowMessage> q_;
    MessageTargetPtr target_;
};

}  // namespace orva
