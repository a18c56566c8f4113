// The terminal front end's cost on the player screen: for each way of
// drawing, korvan2 plays in a pseudo-terminal (its output read and thrown
// away as a fast terminal would) for a few seconds of wall time; the
// benchmark reports the program's CPU time per second and the bytes per
// second it wrote. "none" is the front end as it was before pictures: one
// status line for a graphics mode.
//   usage: bench_terminal KORVAN2 [MODULE] [SECONDS]
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Way {
    const char* name;
    const char* graphics;
    const char* colourTerm;  // COLORTERM, or nullptr
    const char* term;
    bool answersSixels;
};

struct Cost {
    double cpuPerSecond = 0;
    double bytesPerSecond = 0;
};

Cost Measure(const Way& way, const std::string& korvan2, const std::string& module, double seconds) {
    winsize size{};
    size.ws_col = 120;
    size.ws_row = 45;
    size.ws_xpixel = 120 * 8;
    size.ws_ypixel = 45 * 16;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        unsetenv("DISPLAY");
        unsetenv("TMUX");
        unsetenv("COLORTERM");
        if (way.colourTerm) setenv("COLORTERM", way.colourTerm, 1);
        setenv("TERM", way.term, 1);
        setenv("LANG", "C.UTF-8", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::vector<const char*> argv = {korvan2.c_str(), "--terminal", "--terminal-graphics", way.graphics};
        if (!module.empty()) argv.push_back(module.c_str());
        argv.push_back(nullptr);
        execv(argv[0], const_cast<char**>(argv.data()));
        _exit(127);
    }
    const auto start = std::chrono::steady_clock::now();
    // The first two seconds (start, the text screen collapsing) are left out
    // of the bytes: the player screen is what is measured.
    const auto from = start + std::chrono::seconds(2);
    const auto until = from + std::chrono::duration<double>(seconds);
    long long bytes = 0;
    char buffer[1 << 16];
    while (std::chrono::steady_clock::now() < until) {
        pollfd input{master, POLLIN, 0};
        if (poll(&input, 1, 20) <= 0) continue;
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;
        const std::string_view text(buffer, std::size_t(got));
        if (way.answersSixels && text.find("\x1b[c") != std::string_view::npos) {
            static constexpr char kAnswer[] = "\x1b[?62;4;22c";
            [[maybe_unused]] ssize_t n = write(master, kAnswer, sizeof kAnswer - 1);
        }
        if (std::chrono::steady_clock::now() >= from) bytes += got;
    }
    kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    close(master);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return Cost{cpu / wall, double(bytes) / seconds};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s KORVAN2 [MODULE] [SECONDS]\n", argv[0]);
        return 2;
    }
    const std::string korvan2 = argv[1];
    const std::string module = argc > 2 ? argv[2] : "";
    const double seconds = argc > 3 ? std::atof(argv[3]) : 10.0;
    const Way ways[] = {
        {"none (one line, as before)", "none", "truecolor", "xterm-256color", false},
        {"symbols, 24-bit", "symbols", "truecolor", "xterm-256color", false},
        {"symbols, 256 colours", "symbols", nullptr, "xterm-256color", false},
        {"symbols, 16 colours", "symbols", nullptr, "xterm", false},
        {"sixels", "auto", nullptr, "xterm", true},
        {"kitty", "kitty", "truecolor", "xterm-256color", false},
    };
    std::printf("the player screen in a 120 x 45 terminal (8 x 16 pixel cells), %.0f s each\n", seconds);
    std::printf("%-28s %12s %14s\n", "drawing", "CPU (% core)", "KB/s written");
    for (const Way& way : ways) {
        const Cost cost = Measure(way, korvan2, module, seconds);
        std::printf("%-28s %12.1f %14.1f\n", way.name, 100 * cost.cpuPerSecond, cost.bytesPerSecond / 1024);
    }
    return 0;
}
