// SPDX-License-Identifier: GPL-3.0-or-later
// orva-vdrive: a virtual ORVA drive or copy keypad on a pseudo-terminal.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Licence.h"
#include "vdrive/AlarmFile.h"
#include "vdrive/Faults.h"
#include "vdrive/MultiDrop.h"
#include "vdrive/NetServer.h"
#include "vdrive/PtyTransport.h"
#include "vdrive/VdriveArgs.h"
#include "vdrive/VirtualDrive.h"

namespace {

using namespace orva::vdrive;

// Makes `link` point at `target`. An old symbolic link there (left by a run that was killed)
// is replaced; anything else is left alone and refused.
bool MakeLink(const std::string& link, const std::string& target, std::string& error) {
    struct stat st{};
    if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = link + " exists and is not a symbolic link";
        return false;
    }
    // Made beside it under another name and renamed over it, so the link is never missing.
    const std::string tmp = link + ".tmp" + std::to_string(::getpid());
    if (::symlink(target.c_str(), tmp.c_str()) != 0) {
        error = "cannot make " + tmp + ": " + std::strerror(errno);
        return false;
    }
    if (::rename(tmp.c_str(), link.c_str()) != 0) {
        error = "cannot make " + link + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// Sets the drive's DI terminals from --di-file whenever the file's time or size changes; a
// content that is no DI word is reported once and ignored.
class InputsFileWatch {
  public:
    explicit InputsFileWatch(std::string path) : path_(std::move(path)) {}
    void check(VirtualDrive& drive) {
        if (path_.empty()) return;
        struct stat st{};
        if (::stat(path_.c_str(), &st) != 0) return;  // not there (yet)
        if (st.st_mtim.tv_sec == seen_.tv_sec && st.st_mtim.tv_nsec == seen_.tv_nsec &&
            st.st_size == size_)
            return;
        seen_ = st.st_mtim;
        size_ = st.st_size;
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        uint16_t word = 0;
        if (text.str().size() > 64 || !ParseInputsWord(text.str(), word)) {
            std::fprintf(stderr, "orva-vdrive: %s holds no DI word (0..255); ignored\n",
                         path_.c_str());
            return;
        }
        drive.setInputs(word);
    }

  private:
    std::string path_;
    timespec seen_{};
    off_t size_ = -1;
};

// Removes `link` only while it still points at our device (another run may have taken it).
void RemoveLink(const std::string& link, const std::string& target) {
    char buf[4096];
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n < 0) return;
    buf[n] = '\0';
    if (target == buf) ::unlink(link.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    VdriveArgs args;
    std::string error;
    if (!ParseVdriveArgs(argc, argv, args, error)) {
        std::fprintf(stderr, "orva-vdrive: %s\n%s", error.c_str(), VdriveUsage());
        return 2;
    }
    if (args.help) {
        std::fputs(VdriveUsage(), stdout);
        return 0;
    }
    if (args.version) {
        std::fputs(orva::VersionText("orva-vdrive").c_str(), stdout);
        return 0;
    }

    // SIGINT and SIGTERM are taken by sigtimedwait below; blocked before any thread starts,
    // so that every thread inherits the mask and none is interrupted by them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    int status = 0;
    {
        std::shared_ptr<VirtualDrive> drive;
        std::vector<std::shared_ptr<VirtualDrive>> drives;
        try {
            if (args.drives.empty()) {
                drives.push_back(std::make_shared<VirtualDrive>(args.drive));
            } else {
                for (const DriveOptions& d : args.drives)
                    drives.push_back(std::make_shared<VirtualDrive>(d));
            }
            drive = drives.front();
        } catch (const std::invalid_argument& e) {
            // A firmware the family does not have: the command line asked for it.
            std::fprintf(stderr, "orva-vdrive: %s\n%s", e.what(), VdriveUsage());
            return 2;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "orva-vdrive: %s\n", e.what());
            return 1;
        }
        for (const auto& d : drives) d->setInputs(args.inputs);
        InputsFileWatch inputsFile(args.inputsFile);
        inputsFile.check(*drive);
        WireOptions wire;
        wire.pace = args.pace;
        wire.turnaround = std::chrono::milliseconds(args.turnaroundMs);
        if (args.faults.any()) wire.faults = std::make_shared<FaultInjector>(args.faults);

        PtyTransport pty(drives.size() == 1 ? endpointOf(drive) : MultiDropEndpoint(drives), wire);
        if (!pty.start(error)) {
            std::fprintf(stderr, "orva-vdrive: cannot make a pseudo-terminal: %s\n", error.c_str());
            return 1;
        }
        if (!args.linkPath.empty() && !MakeLink(args.linkPath, pty.devicePath(), error)) {
            std::fprintf(stderr, "orva-vdrive: %s\n", error.c_str());
            return 1;
        }
        std::printf("device: %s\n", pty.devicePath().c_str());
        // The network services: device servers or a gateway in front of the same line.
        std::vector<std::unique_ptr<NetServer>> servers;
        for (const auto& [service, port] : args.listen) {
            NetServerOptions o;
            o.service = service;
            o.lineDevice = pty.devicePath();
            o.line = drive->line();
            o.rtu = drive->link().protocolIndex >= 6;
            auto server = std::make_unique<NetServer>(o);
            if (!server->start(port, error)) {
                std::fprintf(stderr, "orva-vdrive: cannot listen: %s\n", error.c_str());
                return 1;
            }
            std::printf("listening: %s\n", server->endpoint().c_str());
            servers.push_back(std::move(server));
        }
        std::fflush(stdout);
        const orva::LineSettings line = drive->line();
        std::fprintf(stderr,
                     "orva-vdrive: family %s, station %d, %u baud, %d%c%d, protocol index %d%s\n",
                     args.drive.family.c_str(), drive->link().station, line.baudRate, line.dataBits,
                     line.parity == orva::Parity::None   ? 'N'
                     : line.parity == orva::Parity::Even ? 'E'
                                                         : 'O',
                     line.stopBits, drive->link().protocolIndex, args.pace ? ", paced" : "");

        std::optional<AlarmFileWatch> alarmFile;
        if (!args.alarmFile.empty()) alarmFile.emplace(args.alarmFile);
        for (;;) {
            if (alarmFile)
                if (const auto news = alarmFile->poll(*drive))
                    std::fprintf(stderr, "orva-vdrive: %s\n", news->c_str());
            inputsFile.check(*drive);
            const timespec tick{0, 200'000'000};
            const int sig = ::sigtimedwait(&stopSignals, nullptr, &tick);
            if (sig == SIGINT || sig == SIGTERM) break;
            if (pty.vanished()) {
                std::fprintf(stderr,
                             "orva-vdrive: the line closed after %llu answers (vanish-after)\n",
                             static_cast<unsigned long long>(*args.faults.vanishAfter));
                break;
            }
            bool serverFailed = false;
            for (const auto& server : servers) {
                if (!server->running() && !server->lineHungUp()) {
                    std::fprintf(stderr, "orva-vdrive: %s stopped: %s\n",
                                 server->endpoint().c_str(), server->failure().c_str());
                    serverFailed = true;
                }
            }
            if (serverFailed) {
                status = 1;
                break;
            }
            if (!pty.running()) {
                std::fprintf(stderr, "orva-vdrive: %s\n", pty.failure().c_str());
                status = 1;
                break;
            }
        }
        servers.clear();
        pty.stop();
        if (!args.linkPath.empty()) RemoveLink(args.linkPath, pty.devicePath());
        // The drive goes last: with --state it keeps its non-volatile values on the way out.
    }
    return status;
}
