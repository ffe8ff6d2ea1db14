#pragma once

// Process-wide test set-up shared by the in-process and the host-level test binaries.

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace trovanello::test
{
inline std::string& temporaryHomePath()
{
    static std::string path;
    return path;
}

// Must run before anything asks JUCE for a special folder.
inline void pointHomeAtTemporaryFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "trovanello-test-home-XXXXXX").string();
    if (::mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a temporary HOME");
    temporaryHomePath() = pattern;
    ::setenv ("HOME", pattern.c_str(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
}

inline void removeTemporaryHome()
{
    if (! temporaryHomePath().empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all (temporaryHomePath(), ignored);
    }
}

// JUCE installs a tolerant X error handler only for standalone applications; a test process
// under a bare Xvfb would otherwise exit on its first window. Looked up at run time so that
// nothing links against X11.
inline void tolerateXErrors()
{
    if (auto* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        if (auto set = reinterpret_cast<SetHandler> (::dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
    }
}
} // namespace trovanello::test
