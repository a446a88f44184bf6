#pragma once
// A byte-level serial peer for tests: records everything the link does to the port and
// answers each request from a script.
//
// Every write takes the next scripted reply (or asks the responder) and queues its pieces for
// the following read calls. One read call returns at most one piece (a pause on the line ends
// a read), never more than asked for; a Timeout piece, or nothing queued, makes the read
// return 0 bytes as an expired read timeout does. Purge drops whatever is queued.
//
//   auto line = std::make_shared<ScriptedLine>();
//   CORVA_COMM comm(line->factory());
//   line->reply({Bytes(":010300...\r\n")});
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/SerialPort.h"

namespace orva::test {

using ByteVec = std::vector<uint8_t>;

inline ByteVec Bytes(std::string_view s) {
    return ByteVec(s.begin(), s.end());
}

// One piece of a reply: bytes that arrive together, a pause that ends the read call with
// nothing, or a failing read call.
struct Piece {
    enum Kind { Data, Timeout, ReadError } kind = Data;
    ByteVec bytes;
    Piece(ByteVec b) : kind(Data), bytes(std::move(b)) {}  // NOLINT: implicit on purpose
    Piece(Kind k) : kind(k) {}                             // NOLINT
};
using Reply = std::vector<Piece>;

struct ScriptedLine : std::enable_shared_from_this<ScriptedLine> {
    mutable std::mutex m;

    // --- What the link did ---
    std::vector<std::string> opened;  // device paths, in order
    std::vector<LineSettings> lines;  // every accepted setLine
    std::vector<CommTimeouts> timeoutsSet;
    std::vector<ByteVec> writes;
    int readCalls = 0;
    std::vector<size_t> readSizes;  // bytes asked for by each read call
    int purges = 0;
    int closes = 0;
    bool isOpen = false;

    // --- Faults ---
    std::optional<SerialError> openError;
    std::optional<SerialError> setLineError;
    std::optional<SerialError> writeError;
    std::optional<size_t> shortWrite;  // write reports only this many bytes written
    bool purgeFails = false;
    SerialError readError{5, "Input/output error"};

    // --- Script ---
    std::deque<Reply> replies;  // one per write, in order
    // Used for writes when no scripted reply is left; returns the reply pieces.
    std::function<Reply(const ByteVec& request)> responder;
    std::deque<Piece> pending;  // pieces waiting for read calls

    void reply(Reply r) {
        std::lock_guard g(m);
        replies.push_back(std::move(r));
    }
    // Queues pieces for the next read calls without a request (scope stream).
    void feed(Reply r) {
        std::lock_guard g(m);
        for (auto& p : r) pending.push_back(std::move(p));
    }
    std::vector<ByteVec> takeWrites() {
        std::lock_guard g(m);
        return std::exchange(writes, {});
    }
    int readCallCount() const {
        std::lock_guard g(m);
        return readCalls;
    }

    SerialPortFactory factory();
};

class ScriptedPort : public SerialPort {
  public:
    explicit ScriptedPort(std::shared_ptr<ScriptedLine> line) : l_(std::move(line)) {}

    bool open(const std::string& device) override {
        std::lock_guard g(l_->m);
        l_->opened.push_back(device);
        if (l_->openError) {
            err_ = *l_->openError;
            return false;
        }
        open_ = l_->isOpen = true;
        return true;
    }
    void close() override {
        std::lock_guard g(l_->m);
        if (open_) ++l_->closes;
        open_ = l_->isOpen = false;
    }
    bool isOpen() const override { return open_; }

    bool setLine(const LineSettings& line) override {
        std::lock_guard g(l_->m);
        if (!open_) return closedError();
        if (l_->setLineError) {
            err_ = *l_->setLineError;
            return false;
        }
        line_ = line;
        l_->lines.push_back(line);
        return true;
    }
    LineSettings line() const override { return line_; }
    bool setTimeouts(const CommTimeouts& t) override {
        std::lock_guard g(l_->m);
        if (!open_) return closedError();
        timeouts_ = t;
        l_->timeoutsSet.push_back(t);
        return true;
    }
    CommTimeouts timeouts() const override { return timeouts_; }

    bool read(uint8_t* buf, size_t n, size_t& got) override {
        std::lock_guard g(l_->m);
        got = 0;
        if (!open_) return closedError();
        ++l_->readCalls;
        l_->readSizes.push_back(n);
        if (l_->pending.empty()) return true;
        Piece& p = l_->pending.front();
        if (p.kind == Piece::Timeout) {
            l_->pending.pop_front();
            return true;
        }
        if (p.kind == Piece::ReadError) {
            l_->pending.pop_front();
            err_ = l_->readError;
            return false;
        }
        got = std::min(n, p.bytes.size());
        std::copy_n(p.bytes.begin(), got, buf);
        p.bytes.erase(p.bytes.begin(), p.bytes.begin() + static_cast<std::ptrdiff_t>(got));
        if (p.bytes.empty()) l_->pending.pop_front();
        return true;
    }

    bool write(const uint8_t* buf, size_t n, size_t& written) override {
        written = 0;
        Reply r;
        std::function<Reply(const ByteVec&)> responder;
        ByteVec request(buf, buf + n);
        {
            std::lock_guard g(l_->m);
            if (!open_) return closedError();
            if (l_->writeError) {
                err_ = *l_->writeError;
                return false;
            }
            written = l_->shortWrite ? std::min(n, *l_->shortWrite) : n;
            l_->writes.push_back(request);
            if (!l_->replies.empty()) {
                r = std::move(l_->replies.front());
                l_->replies.pop_front();
            } else {
                responder = l_->responder;
            }
        }
        if (responder) r = responder(request);
        std::lock_guard g(l_->m);
        for (auto& p : r) l_->pending.push_back(std::move(p));
        return true;
    }

    bool purge() override {
        std::lock_guard g(l_->m);
        ++l_->purges;
        if (!open_) return closedError();
        if (l_->purgeFails) {
            err_ = SerialError{5, "Input/output error"};
            return false;
        }
        l_->pending.clear();
        return true;
    }

    const SerialError& lastError() const override { return err_; }

  private:
    bool closedError() {
        err_ = SerialError{9, "Bad file descriptor"};
        return false;
    }

    std::shared_ptr<ScriptedLine> l_;
    bool open_ = false;
    LineSettings line_;
    CommTimeouts timeouts_;
    SerialError err_;
};

inline SerialPortFactory ScriptedLine::factory() {
    auto self = shared_from_this();
    return [self]() -> std::unique_ptr<SerialPort> { return std::make_unique<ScriptedPort>(self); };
}

}  // namespace orva::test
