// How fast the program starts, beside a minimal Qt Widgets program: both are
// launched on a private Xvfb display, in turns, each with an empty data folder;
// an Xlib watcher notes when the 1000 x 720 window of the launched process is
// mapped, and its resident memory a while later. Goals: launch to map at most
// 1.5 times the minimal program's, idle resident memory at most 1.6 times.
//
//   startup_to_window [--runs N] [--idle-seconds S] [--program PATH] [--baseline PATH]
//
// The program and the baseline default to Solvane and minimal_qt_window beside
// this watcher. SOLVANE_BENCH_SMOKE=1 makes it one short run of each. Exits 77
// when Xvfb is not installed, 1 when a window never showed.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves it to the program to declare this. Xvfb is started with the environment as it is,
// while each measured program gets the filtered copy that LaunchEnvironment makes of it.
extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Both must match the size the launched programs give their window, as awaitMainWindow takes only
// an exact match: a window of 1000 x 700 is passed over, and the launch counts as having shown
// none.
constexpr int kWindowWidth = 1000;
constexpr int kWindowHeight = 720;
constexpr auto kMapLimit = 120s; // a sanitizer build on a busy machine is slow
// How long stop() waits after SIGTERM before it sends SIGKILL.
constexpr auto kExitLimit = 10s;
// The goals are only printed beside the ratios; missing one does not change the exit status.
constexpr double kLaunchGoal = 1.5;
constexpr double kMemoryGoal = 1.6;
constexpr int kSkipped = 77;

struct Options {
    int runs = 20;
    double idleSeconds = 3;
    std::string program;
    std::string baseline;
};

struct Sample {
    double launchMs = 0;
    double residentMb = 0;
};

// The link names the running binary, so the default programs are found beside it whatever the
// working directory is.
fs::path watcherDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// Tries the PATH entries in order and answers the first that holds an executable of that name. An
// unset PATH counts as empty and ends in nullopt.
std::optional<std::string> findOnPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const fs::path candidate = fs::path(rest.substr(0, colon)) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        // The last entry has no colon, so the rest must be emptied by hand: npos + 1 wraps to 0,
        // and substr(0) would try the same entry for ever.
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    }
    return std::nullopt;
}

// Starts program with arguments and the given environment; 0 on failure.
pid_t spawn(const std::string &program, const std::vector<std::string> &arguments, char *const *environment,
            posix_spawn_file_actions_t *actions = nullptr)
{
    std::vector<char *> argv;
    std::vector<std::string> copies{program};
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    // Pointers are taken only once all strings are in place, since a growing vector would move
    // them and leave argv dangling. The program path comes first, as argv[0].
    for (std::string &argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself. Callers can test the 0 answered on failure
    // because no child ever has pid 0.
    if (posix_spawn(&pid, program.c_str(), actions, nullptr, argv.data(), environment) != 0)
        return 0;
    return pid;
}

// Ends a child: asked first, then forced.
void stop(pid_t pid)
{
    ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + kExitLimit;
    while (Clock::now() < deadline) {
        // With WNOHANG this answers 0 while the child still runs; once it has ended, the same call
        // reaps it, so no zombie is left.
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// A private X server; -displayfd tells which display it took.
class Xvfb {
public:
    // Gives the server the write end of a pipe, reads from the other end the display number it
    // chose, then connects. A start that fails halfway may leave m_pid set; the destructor ends
    // that server too.
    bool start(const std::string &binary)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child inherits the write end under the very number named on its command line. The
        // parent closes its own copy after the spawn, so that a server that dies gives end of file
        // here rather than a wait for the time limit.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        m_pid = spawn(binary,
                      {"-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x900x24", "-nolisten", "tcp",
                       "-noreset"},
                      environ, &actions);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string number;
        // Read byte by byte up to the newline: "99\n" gives the name ":99". The 30 s limit holds
        // for each byte. A time-out, an end of file or a failed spawn ends the loop, and a number
        // still empty then means failure.
        pollfd readable{fds[0], POLLIN, 0};
        char c = 0;
        while (m_pid && ::poll(&readable, 1, 30'000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty())
            return false;
        m_name = ":" + number;
        // 300 attempts with pauses of 100 ms allow the server about 30 s to accept a connection.
        for (int attempt = 0; attempt < 300 && !m_display; ++attempt) {
            m_display = XOpenDisplay(m_name.c_str());
            if (!m_display)
                std::this_thread::sleep_for(100ms);
        }
        return m_display != nullptr;
    }
    ~Xvfb()
    {
        // The connection is closed while the server still runs, because Xlib ends the whole
        // process when it finds its connection broken.
        if (m_display)
            XCloseDisplay(m_display);
        if (m_pid)
            stop(m_pid);
    }

    const std::string &name() const { return m_name; }
    Display *display() const { return m_display; }

private:
    pid_t m_pid = 0;
    std::string m_name;
    Display *m_display = nullptr;
};

// The environment of one launch: the display, and a fresh home whose data,
// configuration and cache folders are empty; no session bus.
class LaunchEnvironment {
public:
    LaunchEnvironment(const std::string &displayName, const fs::path &home)
    {
        for (char **entry = environ; *entry; ++entry) {
            const std::string_view text(*entry);
            const std::string_view name = text.substr(0, text.find('='));
            // Left out so that no name stands in the list twice: most are set again below with
            // values of this launch. The session bus and the remaining XDG_ variables stay unset.
            if (name != "DISPLAY" && name != "HOME" && !name.starts_with("XDG_") && name != "QT_QPA_PLATFORM"
                && name != "DBUS_SESSION_BUS_ADDRESS")
                m_entries.emplace_back(text);
        }
        m_entries.push_back("DISPLAY=" + displayName);
        m_entries.push_back("QT_QPA_PLATFORM=xcb");
        m_entries.push_back("HOME=" + home.string());
        m_entries.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
        m_entries.push_back("XDG_DATA_HOME=" + (home / "data").string());
        m_entries.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
        m_entries.push_back("XDG_RUNTIME_DIR=" + home.string());
        // The pointers refer into the strings of m_entries, so they are collected after the last
        // push_back, and m_entries must not change afterwards.
        for (std::string &entry : m_entries)
            m_pointers.push_back(entry.data());
        m_pointers.push_back(nullptr);
    }
    char *const *get() const { return m_pointers.data(); }

private:
    std::vector<std::string> m_entries;
    std::vector<char *> m_pointers;
};

// A window may be gone by the time it is asked about; that is no fault here.
int ignoreXErrors(Display *, XErrorEvent *) { return 0; }

// Asks for the _NET_WM_PID property, in which a client names its process; nullopt when the window
// has none or is already gone.
std::optional<long> windowPid(Display *display, Window window)
{
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            != Success
        || !data)
        return std::nullopt;
    std::optional<long> pid;
    // Xlib hands out format 32 items as longs, even where a long has 64 bits, hence the cast.
    if (format == 32 && count == 1)
        pid = *reinterpret_cast<long *>(data);
    XFree(data);
    return pid;
}

// Waits for pid's 1000 x 720 window to be mapped; its time since started.
std::optional<double> awaitMainWindow(Display *display, pid_t pid, Clock::time_point started)
{
    const int connection = ConnectionNumber(display);
    while (Clock::now() - started < kMapLimit) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify)
                continue;
            // Taken before the queries below, whose round trips to the server would otherwise be
            // added to the figure.
            const Clock::time_point mapped = Clock::now();
            XWindowAttributes attributes;
            // An empty optional is unequal to any pid, so a window that names no process is passed
            // over as well.
            if (!XGetWindowAttributes(display, event.xmap.window, &attributes) || attributes.width != kWindowWidth
                || attributes.height != kWindowHeight || windowPid(display, event.xmap.window) != pid)
                continue;
            return std::chrono::duration<double, std::milli>(mapped - started).count();
        }
        // Without this check a program that ends at once would hold the run for the full 120 s.
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return std::nullopt; // it ended without a window
        // Xlib's own queue is empty here, so waiting on the socket overlooks no event already
        // read. The 50 ms cap lets the loop look again at the process and the time limit.
        pollfd readable{connection, POLLIN, 0};
        ::poll(&readable, 1, 50);
    }
    return std::nullopt;
}

// The process must still exist when this is called; without a VmRSS line the answer is 0.
double residentMegabytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // strtod starts behind the six characters of "VmRSS:", skips the blanks and stops at the
        // unit: 102400 kB gives 100.0.
        if (line.starts_with("VmRSS:"))
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0; // kB
    }
    return 0;
}

// One launch from start to clean-up. The sample is empty when the folder could not be made, the
// program did not start or its window never showed.
std::optional<Sample> launchOnce(const Xvfb &server, const std::string &program, double idleSeconds)
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/solvane-startup-XXXXXX";
    if (!::mkdtemp(pattern))
        return std::nullopt;
    const fs::path home(pattern);
    const LaunchEnvironment environment(server.name(), home);
    XSync(server.display(), True); // no event of an earlier launch is taken for this one

    // What the program writes is no part of the figures.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The clock starts before the spawn, so creating the process and loading its libraries count
    // as launch time.
    const Clock::time_point started = Clock::now();
    const pid_t pid = spawn(program, {}, environment.get(), &quiet);
    posix_spawn_file_actions_destroy(&quiet);
    std::optional<Sample> sample;
    if (pid) {
        if (const std::optional<double> launch = awaitMainWindow(server.display(), pid, started)) {
            // The idle time begins at the mapping, and the process is stopped only after its
            // memory has been read.
            std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
            sample = Sample{*launch, residentMegabytes(pid)};
        }
        stop(pid);
    }
    // Removed only after the stop, as the program may write there until then. A failed removal
    // does not cost the sample.
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return sample;
}

// Takes a copy because it sorts. The list must not be empty, which holds as at least one run is
// made: {3, 1, 2} gives 2, {1, 2, 3, 4} gives 2.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::optional<Options> parseOptions(int argc, char **argv)
{
    Options options;
    // Set before the arguments are read, so these win: a smoke run with --runs 5 makes five runs
    // of 0.5 s idle time.
    if (const char *smoke = std::getenv("SOLVANE_BENCH_SMOKE"); smoke && *smoke && std::string(smoke) != "0") {
        options.runs = 1;
        options.idleSeconds = 0.5;
    }
    options.program = (watcherDir() / "Solvane").string();
    options.baseline = (watcherDir() / "minimal_qt_window").string();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--runs")
            options.runs = std::max(1, std::atoi(value.c_str()));
        else if (name == "--idle-seconds")
            options.idleSeconds = std::max(0.0, std::strtod(value.c_str(), nullptr));
        else if (name == "--program")
            options.program = value;
        else if (name == "--baseline")
            options.baseline = value;
        else
            return std::nullopt;
    }
    // Names and values come in pairs after the program name, so a complete command line has an odd
    // argc. "--runs" alone makes argc 2, which the loop above never looks at.
    if (argc % 2 == 0)
        return std::nullopt;
    return options;
}

} // namespace

// Starts the server, listens on its root window, then launches both programs in turns and compares
// their medians. A single launch without a window ends it all with 1, as the medians need a sample
// from each.
int main(int argc, char **argv)
{
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: %s [--runs N] [--idle-seconds S] [--program PATH] [--baseline PATH]\n", argv[0]);
        return 2;
    }
    const std::optional<std::string> xvfbBinary = findOnPath("Xvfb");
    if (!xvfbBinary) {
        std::puts("Xvfb is not installed: nothing measured");
        return kSkipped;
    }
    Xvfb server;
    if (!server.start(*xvfbBinary)) {
        std::fputs("Xvfb did not start\n", stderr);
        return 1;
    }
    // Xlib's default handler ends the process on a protocol error, such as the one a query about a
    // vanished window brings.
    XSetErrorHandler(ignoreXErrors);
    // Reports the mapping of the root's direct children. No window manager is started on this
    // display, so the programs' main windows stay such children.
    XSelectInput(server.display(), DefaultRootWindow(server.display()), SubstructureNotifyMask);

    struct Measured {
        const char *label;
        std::string program;
        std::vector<double> launchMs;
        std::vector<double> residentMb;
    };
    Measured measured[] = {{"program", options->program, {}, {}}, {"baseline", options->baseline, {}, {}}};
    for (int run = 0; run < options->runs; ++run) {
        // Turns alternate which of the two goes first.
        for (int turn = 0; turn < 2; ++turn) {
            // Run 0 takes program then baseline, run 1 baseline then program, so neither always
            // profits from what the other left in the system's caches.
            Measured &target = measured[(run + turn) % 2];
            const std::optional<Sample> sample = launchOnce(server, target.program, options->idleSeconds);
            if (!sample) {
                std::fprintf(stderr, "%s: no %dx%d window of %s\n", target.label, kWindowWidth, kWindowHeight,
                             target.program.c_str());
                return 1;
            }
            std::printf("run %2d %-8s launch to map %8.1f ms   resident %7.1f MB\n", run + 1, target.label,
                        sample->launchMs, sample->residentMb);
            target.launchMs.push_back(sample->launchMs);
            target.residentMb.push_back(sample->residentMb);
        }
    }

    // Index 0 is the program and 1 the baseline, in the order of measured. Medians of 300 ms and
    // 240 ms print as 1.25x beside the goal of 1.5x.
    const double launch[] = {median(measured[0].launchMs), median(measured[1].launchMs)};
    const double resident[] = {median(measured[0].residentMb), median(measured[1].residentMb)};
    std::printf("\nmedians of %d runs (program %s, baseline %s)\n", options->runs, options->program.c_str(),
                options->baseline.c_str());
    std::printf("%-34s %10s %10s %7s %7s\n", "figure", "program", "baseline", "ratio", "goal");
    std::printf("%-34s %10.1f %10.1f %6.2fx %6.1fx\n", "launch to mapped window (ms)", launch[0], launch[1],
                launch[0] / launch[1], kLaunchGoal);
    std::printf("%-34s %10.1f %10.1f %6.2fx %6.1fx\n", "idle resident memory (MB)", resident[0], resident[1],
                resident[0] / resident[1], kMemoryGoal);
    return 0;
}
