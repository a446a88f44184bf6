// Drive replies are outside bytes: the reply checks and the link's exchanges take anything a
// peer (or line noise) sends. First input byte: command, framing and count; the rest is the
// reply, delivered in pieces as the line would.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "base/State.h"
#include "link/ModbusFrames.h"
#include "link/Orva_com.h"

namespace {

using namespace orva;

// Hands out the reply in pieces of 1..16 bytes, one per read call.
class ReplayPort : public SerialPort {
  public:
    ReplayPort(const uint8_t* d, size_t n) : d_(d), n_(n) {}
    bool open(const std::string&) override { return open_ = true; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    bool setLine(const LineSettings& l) override { return (line_ = l, true); }
    LineSettings line() const override { return line_; }
    bool setTimeouts(const CommTimeouts& t) override { return (t_ = t, true); }
    CommTimeouts timeouts() const override { return t_; }
    bool read(uint8_t* buf, size_t n, size_t& got) override {
        const size_t piece = pos_ < n_ ? 1 + (d_[pos_] & 0x0F) : 0;
        got = std::min({n, n_ - pos_, piece});
        std::copy_n(d_ + pos_, got, buf);
        pos_ += got;
        return true;
    }
    bool write(const uint8_t*, size_t n, size_t& written) override {
        written = n;
        return true;
    }
    bool purge() override { return true; }
    const SerialError& lastError() const override { return err_; }

  private:
    const uint8_t* d_;
    size_t n_;
    size_t pos_ = 0;
    bool open_ = false;
    LineSettings line_;
    CommTimeouts t_;
    SerialError err_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t sel = data[0];
    const std::span<const uint8_t> rx(data + 1, size - 1);

    const auto cmd = static_cast<modbus::Command>(sel % 5);
    const auto f = (sel & 0x08) ? modbus::Framing::Rtu : modbus::Framing::Ascii;
    const int count = 1 + (sel >> 4) % 10;
    std::array<uint16_t, 16> words{};
    const modbus::ReplyCheck r = modbus::CheckReply(cmd, f, rx, count, words);
    if (r.fault == modbus::ReplyFault::Exception && (r.exception < 0 || r.exception > 255))
        std::abort();
    (void)modbus::FrameText(f, rx);

    // The same bytes through a whole exchange.
    CORVA_COMM comm([&]() -> std::unique_ptr<SerialPort> {
        return std::make_unique<ReplayPort>(rx.data(), rx.size());
    });
    if (!comm.OpenPort(0, 1, (sel & 0x08) ? 7 : 4)) std::abort();
    int16_t values[10];
    uint16_t conf[16];
    DEV_INF inf;
    bool ok = false;
    switch (sel % 5) {
        case 0:
            ok = comm.ReadRegs(1, 0, values, count);
            break;
        case 1:
            ok = comm.ReadDevInf(1, inf);
            break;
        case 2:
            ok = comm.ReadParaConf(1, 0x0208, conf, 16);
            break;
        case 3:
            ok = comm.WriteReg(1, 0x0208, 1);
            break;
        case 4: {
            const uint16_t v[3] = {1, 2, 3};
            ok = comm.WriteRegs(1, 0x0500, v, 3);
            break;
        }
    }
    // A failure always leaves a report; the frames always render.
    if (!ok && ErrMsg.get().empty()) std::abort();
    if (comm.dwReadLength > CORVA_COMM::kRxBufSize) std::abort();
    (void)comm.RecvFrameText();
    (void)comm.SentFrameText();
    ErrMsg.clear();
    return 0;
}
