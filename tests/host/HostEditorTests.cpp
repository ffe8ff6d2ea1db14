#include <gtest/gtest.h>

#include "HostedPlugin.h"
#include "support/ChildTestBody.h"
#include "ui/WidgetTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <string>

using trovanello::test::HostedPlugin;

namespace
{
    bool bundleIsMapped()
    {
        std::ifstream maps ("/proc/self/maps");
        std::string line;
        while (std::getline (maps, line))
            if (line.find ("TROVANELLO.so") != std::string::npos)
                return true;
        return false;
    }

    void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    constexpr const char* kUnloadChildVariable = "TROVANELLO_UNLOAD_CHILD";

    // Opens the hosted plug-in's own window on screen, checks its size, and closes it, three times.
    void showAndCloseThreeTimes (HostedPlugin& plugin)
    {
        widgettest::ScopedDisplayLock displayLock;   // the window takes the keyboard focus once shown

        for (int round = 0; round < 3; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.instance->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);

            juce::Component window;
            window.setSize (editor->getWidth(), editor->getHeight());
            window.addAndMakeVisible (*editor);
            window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            window.setVisible (true);
            pump (150);

            EXPECT_EQ (editor->getWidth(), 752) << round;
            EXPECT_EQ (editor->getHeight(), 480) << round;
            EXPECT_TRUE (editor->isShowing()) << round;

            window.removeChildComponent (editor.get());
            plugin.instance->editorBeingDeleted (editor.get());
            editor.reset();
            pump (50);
        }
    }
}

// The host's view of the window: the plug-in's own editor (not the framework's generic one, which
// is 448 x 400) opens on screen at its size and closes, again and again, leaving no window behind.
TEST (HostEditor, ShowsAtItsSizeAndClosesThreeTimes)
{
    if (juce::Desktop::getInstance().isHeadless())
        FAIL() << "needs a display: run under xvfb-run";

    {
        HostedPlugin plugin;
        ASSERT_NE (plugin.instance, nullptr) << plugin.error;
        ASSERT_TRUE (plugin.instance->hasEditor());

        showAndCloseThreeTimes (plugin);
        EXPECT_TRUE (bundleIsMapped());
    }

    // The instance is gone: no window of it is left on the desktop.
    pump (50);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}

// A host that drops the plug-in unloads its shared object: nothing of ours (a static, a thread, a
// symbol the loader keeps unique) may hold it in memory once the last window and instance are gone.
// The framework's host keeps every module it opened until shutdown, so the check runs in a child
// process that shuts those caches down first.
TEST (HostEditor, BundleUnloadsOnceTheHostLetsGo)
{
    trovanello::test::runChildTestBody (kUnloadChildVariable, "1", "HostEditorInChild.UnloadBody");
}

TEST (HostEditorInChild, UnloadBody)
{
    if (std::getenv (kUnloadChildVariable) == nullptr)
        GTEST_SKIP() << "runs only in the child process that HostEditor.BundleUnloadsOnceTheHostLetsGo starts";
    if (juce::Desktop::getInstance().isHeadless())
        FAIL() << "needs a display: run under xvfb-run";

    {
        HostedPlugin plugin;
        ASSERT_NE (plugin.instance, nullptr) << plugin.error;
        showAndCloseThreeTimes (plugin);
        ASSERT_TRUE (bundleIsMapped());
    }

    pump (50);
    juce::DeletedAtShutdown::deleteAll();   // the framework's cache of open modules closes them
    EXPECT_FALSE (bundleIsMapped());
}
