// The ping program runs from an argument vector with the address already
// resolved to numbers: nothing of the caller's text reaches a shell.
#include "ports/common/os_net_ping.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os_clock.h"
#include "platform/os_types.h"

// Gets one round-trip time by starting the ping program as a child process and reading the text it
// prints. OS_NetPing turns the host into a dotted address, starts the child with its standard
// output on a pipe, lets ReadAnswer wait for the answer line, and after a successful start ends
// with StopAndReap whatever the answer was. The functions keep no state between calls.
extern char** environ;

namespace {

constexpr int kPingTimeout = 3;
constexpr uint32_t kReapWaitMs = 1000;
constexpr uint32_t kReapPollMs = 10;
constexpr char kTimeTag[] = "time=";  // ping's answer line gives the round trip after this
constexpr size_t kTimeTagChars = sizeof kTimeTag - 1;

bool ResolveIpv4(const char* host, char* numeric, size_t size) {
    in_addr address{};
    // Text that is already a dotted address is converted directly; only other text goes to
    // getaddrinfo, whose first IPv4 result is used.
    if (inet_pton(AF_INET, host, &address) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* found = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return false;
        sockaddr_in in{};
        memcpy(&in, found->ai_addr, sizeof in);
        address = in.sin_addr;
        freeaddrinfo(found);
    }
    return inet_ntop(AF_INET, &address, numeric, static_cast<socklen_t>(size)) != nullptr;
}

// Interrupts the child and collects it, forcing it after a second.
void StopAndReap(pid_t child) {
    kill(child, SIGINT);
    const uint32_t start = OS_GetTickCount();
    while (waitpid(child, nullptr, WNOHANG) == 0) {
        if (OS_GetTickCount() - start > kReapWaitMs) {
            kill(child, SIGKILL);
            // SIGKILL cannot be caught or ignored, so this wait may block; it collects the child,
            // which would otherwise remain as a zombie.
            waitpid(child, nullptr, 0);
            return;
        }
        OS_Sleep(kReapPollMs);
    }
}

// Reads the child's output until a line holds "time=": 0 with the time, 3 on
// time-out, 1 when the output ends without one.
int ReadAnswer(int fd, double* timeMs, uint32_t ms) {
    std::string output;
    const uint32_t start = OS_GetTickCount();
    for (;;) {
        const size_t at = output.find(kTimeTag);
        // One read may end in the middle of the number, so the line must be complete before it is
        // parsed. "time=12.3 ms" and its line feed give 12.3, because strtod stops at the space.
        if (at != std::string::npos && output.find('\n', at) != std::string::npos) {
            if (timeMs) *timeMs = strtod(output.c_str() + at + kTimeTagChars, nullptr);
            return 0;
        }
        int wait = -1;
        if (ms != OS_INFINITE) {
            // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to
            // 0x00000010 it is 32.
            const uint32_t spent = OS_GetTickCount() - start;
            if (spent >= ms) return kPingTimeout;
            wait = static_cast<int>(ms - spent);
        }
        pollfd readable{fd, POLLIN, 0};
        const int ready = poll(&readable, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return kPingTimeout;
        char chunk[512];
        const ssize_t n = ready > 0 ? read(fd, chunk, sizeof chunk) : -1;
        if (n <= 0) {
            fprintf(stderr, "OS_NetPing: no answer in the output of ping\n");
            return 1;
        }
        output.append(chunk, static_cast<size_t>(n));
    }
}

}  // namespace

int OS_NetPing(const char* host, double* timeMs, uint32_t ttl, uint32_t ms) {
    char numeric[INET_ADDRSTRLEN];
    if (host == nullptr || !ResolveIpv4(host, numeric, sizeof numeric)) {
        fprintf(stderr, "OS_NetPing: Could not resolve the host name %s\n", host ? host : "(null)");
        return 1;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        fprintf(stderr, "OS_NetPing: pipe: %s\n", strerror(errno));
        return 1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends close on exec; the copy made by dup2 does not, so the child keeps just its
    // standard output.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    char ttlText[16];
    snprintf(ttlText, sizeof ttlText, "%u", ttl);
    char program[] = "ping", count[] = "-c", one[] = "1", ttlOption[] = "-t";
    char* argv[] = {program, count, one, ttlOption, ttlText, numeric, nullptr};
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading, or the pipe would never report its end
    // after the child exits.
    close(pipeFds[1]);
    // posix_spawnp returns the error number itself, and on failure there is no child to collect.
    if (spawned != 0) {
        close(pipeFds[0]);
        fprintf(stderr, "OS_NetPing: cannot run ping: %s\n", strerror(spawned));
        return 1;
    }
    const int result = ReadAnswer(pipeFds[0], timeMs, ms);
    close(pipeFds[0]);
    StopAndReap(child);
    return result;
}
