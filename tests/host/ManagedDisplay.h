#pragma once

// Processes for tests that need a real window manager and real X input: a virtual display of the
// test's own with openbox managing it, commands run on that display (xdotool, xprop), and busy
// processes that keep every core loaded. Every process started here ends with the object that
// started it, and also when the test process dies: each child asks the kernel for a signal when
// its parent goes.

#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace trovanello::test
{
using Clock = std::chrono::steady_clock;

// Polls `condition` every `intervalMs` until it holds or `timeoutMs` have passed.
inline bool waitFor (const std::function<bool()>& condition, int timeoutMs, int intervalMs = 10)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        if (condition())
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (intervalMs));
    }
}

// A child process. Its standard input and output can be pipes to the test; its standard error
// goes to the test's unless `quiet`. Ended (SIGTERM, then SIGKILL) when destroyed.
class SpawnedProcess
{
public:
    struct Options
    {
        std::vector<std::pair<std::string, std::string>> environment;   // added or replaced
        bool pipeInput = false, pipeOutput = false, quiet = false;
        int extraOutputFd = -1;   // a pipe the child writes on its fd 3 (Xvfb's -displayfd 3)
    };

    // Runs `body` in the child instead of a program (for busy processes).
    static std::unique_ptr<SpawnedProcess> fork (const std::function<void()>& body)
    {
        auto p = std::unique_ptr<SpawnedProcess> (new SpawnedProcess());
        p->pid = forkTiedToParent();
        if (p->pid == 0)
        {
            body();
            ::_exit (0);
        }
        return p->pid > 0 ? std::move (p) : nullptr;
    }

    static std::unique_ptr<SpawnedProcess> start (const std::vector<std::string>& arguments, const Options& options)
    {
        if (arguments.empty())
            return nullptr;

        const auto program = findProgram (arguments.front());
        if (program.empty())
            return nullptr;

        // Everything the child needs is made before the fork: after it, a child of a process
        // with threads may only make calls that are safe in a signal handler.
        std::vector<std::string> environmentText;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            const auto name = entry.substr (0, entry.find ('='));
            bool replaced = false;
            for (const auto& [n, v] : options.environment)
                replaced = replaced || n == name;
            if (! replaced)
                environmentText.push_back (entry);
        }
        for (const auto& [n, v] : options.environment)
            environmentText.push_back (n + "=" + v);

        std::vector<char*> argv, envp;
        for (const auto& a : arguments) argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        for (const auto& e : environmentText) envp.push_back (const_cast<char*> (e.c_str()));
        envp.push_back (nullptr);

        int input[2] = { -1, -1 }, output[2] = { -1, -1 };
        if (options.pipeInput && ::pipe2 (input, O_CLOEXEC) != 0)
            return nullptr;
        if (options.pipeOutput && ::pipe2 (output, O_CLOEXEC) != 0)
            return nullptr;
        const int devNull = ::open ("/dev/null", O_RDWR | O_CLOEXEC);

        auto p = std::unique_ptr<SpawnedProcess> (new SpawnedProcess());
        p->pid = forkTiedToParent();

        if (p->pid == 0)
        {
            ::setpgid (0, 0);
            ::dup2 (options.pipeInput ? input[0] : devNull, 0);
            if (options.pipeOutput)
                ::dup2 (output[1], 1);
            else if (options.quiet)
                ::dup2 (devNull, 1);
            if (options.quiet)
                ::dup2 (devNull, 2);
            if (options.extraOutputFd >= 0)
                ::dup2 (options.extraOutputFd, 3);
            ::execve (program.c_str(), argv.data(), envp.data());
            ::_exit (127);
        }

        ::close (devNull);
        if (options.pipeInput)  { ::close (input[0]);  p->toChild = input[1]; }
        if (options.pipeOutput) { ::close (output[1]); p->fromChild = output[0]; }

        if (p->pid < 0)
            return nullptr;
        return p;
    }

    ~SpawnedProcess() { end(); }

    bool isRunning()
    {
        if (pid <= 0)
            return false;
        int status = 0;
        if (::waitpid (pid, &status, WNOHANG) == pid)
        {
            exitStatus = status;
            pid = -1;
            return false;
        }
        return true;
    }

    // Waits for the process to end by itself; false when it still runs after `timeoutMs`.
    bool waitForExit (int timeoutMs)
    {
        return waitFor ([this] { return ! isRunning(); }, timeoutMs, 5);
    }

    int exitCode() const { return WIFEXITED (exitStatus) ? WEXITSTATUS (exitStatus) : -1; }

    void end()
    {
        closePipes();
        if (! isRunning())
            return;

        ::kill (-pid, SIGTERM);
        ::kill (pid, SIGTERM);
        if (! waitForExit (3000))
        {
            ::kill (-pid, SIGKILL);
            ::kill (pid, SIGKILL);
            int status = 0;
            ::waitpid (pid, &status, 0);
            pid = -1;
        }
    }

    void writeLine (const std::string& line)
    {
        const auto text = line + "\n";
        if (toChild >= 0)
            (void) ! ::write (toChild, text.data(), text.size());
    }

    // The next line of the child's output; false when none came within `timeoutMs`.
    bool readLine (std::string& line, int timeoutMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
        for (;;)
        {
            if (const auto end = buffered.find ('\n'); end != std::string::npos)
            {
                line = buffered.substr (0, end);
                buffered.erase (0, end + 1);
                return true;
            }

            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
            if (fromChild < 0 || left <= 0)
                return false;

            pollfd p { fromChild, POLLIN, 0 };
            if (::poll (&p, 1, (int) left) <= 0)
                continue;

            char chunk[4096];
            const auto n = ::read (fromChild, chunk, sizeof (chunk));
            if (n <= 0)
            {
                ::close (fromChild);
                fromChild = -1;
                continue;
            }
            buffered.append (chunk, (size_t) n);
        }
    }

    // Everything the child writes until it ends, for commands that run briefly.
    std::string readAll (int timeoutMs)
    {
        std::string all, line;
        while (readLine (line, timeoutMs))
            all += line + "\n";
        return all + buffered;
    }

private:
    SpawnedProcess() = default;

    // fork(), with the child asking the kernel to end it (SIGTERM) when this process goes, also
    // when it is killed. In the child only calls that are safe in a signal handler may follow.
    static pid_t forkTiedToParent()
    {
        const auto parent = ::getpid();
        const auto pid = ::fork();
        if (pid == 0)
        {
            ::prctl (PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit (127);
        }
        return pid;
    }

    static std::string findProgram (const std::string& name)
    {
        if (name.find ('/') != std::string::npos)
            return name;
        const char* path = std::getenv ("PATH");
        juce::StringArray folders;
        folders.addTokens (path != nullptr ? path : "/usr/bin:/bin", ":", "");
        for (const auto& folder : folders)
        {
            const auto candidate = juce::File (folder).getChildFile (juce::String (name));
            if (candidate.existsAsFile())
                return candidate.getFullPathName().toStdString();
        }
        return {};
    }

    void closePipes()
    {
        if (toChild >= 0)   { ::close (toChild);   toChild = -1; }
        if (fromChild >= 0) { ::close (fromChild); fromChild = -1; }
    }

    pid_t pid = -1;
    int exitStatus = 0;
    int toChild = -1, fromChild = -1;
    std::string buffered;
};

// A virtual display of the test's own (the other window tests share another one) with openbox,
// a click-to-focus window manager, managing its windows.
class ManagedDisplay
{
public:
    ManagedDisplay()
    {
        // A number far from the displays people and test runners use: a program that finds no
        // DISPLAY falls back to :0 and must not land on this one.
        for (int number = 200 + (int) (::getpid() % 300), tries = 0; name.empty() && tries < 20; ++number, ++tries)
            if (! juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists()
                && ! juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists())
                startServer (number);

        if (name.empty())
            return;

        SpawnedProcess::Options wmOptions;
        wmOptions.quiet = true;
        wmOptions.environment = { { "DISPLAY", name } };
        windowManager = SpawnedProcess::start ({ "openbox", "--sm-disable" }, wmOptions);

        // The manager announces itself on the root window once it manages the display.
        managed = windowManager != nullptr
               && waitFor ([this] { return run ({ "xprop", "-root", "_NET_SUPPORTING_WM_CHECK" }).find ("window id") != std::string::npos; },
                           30000, 50);
    }

    bool isReady() const { return managed; }
    const std::string& displayName() const { return name; }

    // Runs a short command on this display and returns its output ("" when it failed).
    std::string run (const std::vector<std::string>& arguments, int timeoutMs = 20000) const
    {
        SpawnedProcess::Options options;
        options.pipeOutput = true;
        options.environment = { { "DISPLAY", name } };
        auto p = SpawnedProcess::start (arguments, options);
        if (p == nullptr)
            return {};
        auto output = p->readAll (timeoutMs);
        if (! p->waitForExit (timeoutMs) || p->exitCode() != 0)
            return {};
        return output;
    }

private:
    // Starts Xvfb on that display and waits until it accepts connections (it then writes its
    // number on fd 3); on failure (the number was taken meanwhile) the server is gone again. No
    // key repeat: on a starved machine the driver's key release can come later than the repeat
    // delay, and the display would type the letter twice.
    void startServer (int number)
    {
        int ready[2] = { -1, -1 };
        if (::pipe2 (ready, O_CLOEXEC) != 0)
            return;

        SpawnedProcess::Options options;
        options.quiet = true;
        options.extraOutputFd = ready[1];
        server = SpawnedProcess::start ({ "Xvfb", ":" + std::to_string (number), "-displayfd", "3", "-screen", "0",
                                          "1280x1024x24", "-nolisten", "tcp", "-noreset", "-r" }, options);
        ::close (ready[1]);

        std::string written;
        pollfd p { ready[0], POLLIN, 0 };
        const auto deadline = Clock::now() + std::chrono::seconds (30);
        while (server != nullptr && written.find ('\n') == std::string::npos && Clock::now() < deadline)
        {
            if (::poll (&p, 1, 100) > 0)
            {
                char c[16];
                const auto n = ::read (ready[0], c, sizeof (c));
                if (n <= 0)
                    break;
                written.append (c, (size_t) n);
            }
        }
        ::close (ready[0]);

        if (written.find ('\n') != std::string::npos)
            name = ":" + std::to_string (number);
        else
            server.reset();
    }

    std::unique_ptr<SpawnedProcess> server, windowManager;
    std::string name;
    bool managed = false;
};

// One spinning process per core, for as long as the object lives.
class BusyCores
{
public:
    BusyCores()
    {
        const auto cores = juce::jmax (1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i)
            spinners.push_back (SpawnedProcess::fork ([]
            {
                volatile unsigned long n = 0;
                for (;;)
                    n = n + 1;
            }));
    }

private:
    std::vector<std::unique_ptr<SpawnedProcess>> spinners;
};
} // namespace trovanello::test
