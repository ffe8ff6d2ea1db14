// trovanello-window-host: a small VST3 host for tests that drive the plug-in's window with real X
// input under a window manager. It embeds the plug-in's own window at the top-left of a managed
// top-level window, with a text field of the host's own below it, prints "ready <X window id>" once
// that window is on screen, then answers one command per line on standard input, one line each on
// standard output:
//
//   get <parameter name>        "value <normalised> <value text>"
//   set <parameter name> <0..1> "ok", the host's change of that parameter
//   automate <name> on|off      "ok"; while on, the host moves that parameter every 20 ms
//   play on|off                 "ok"; while on, an audio thread processes blocks, as in playback
//   hostfield                   "hostfield <1 when it has the keyboard focus, else 0> <its text>"
//   ping                        "pong", once the commands before it have run
//   quit                        closes the window and ends the process
//
// It ends as well when standard input closes (the test that started it is gone).
//
//   trovanello-window-host <bundle.vst3>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/TestEnvironment.h"

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace
{
void reply (const juce::String& line)
{
    std::cout << line << std::endl;
}

class HostWindow : public juce::DocumentWindow
{
public:
    HostWindow()
        : juce::DocumentWindow ("TROVANELLO window host", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
    }

    void closeButtonPressed() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }
};

// The plug-in's window with a control of the host's own below it, as hosts show theirs around it.
class HostPanel : public juce::Component
{
public:
    static constexpr int fieldHeight = 30;

    explicit HostPanel (juce::Component& e) : editor (e)
    {
        addAndMakeVisible (editor);
        addAndMakeVisible (field);
        setSize (editor.getWidth(), editor.getHeight() + fieldHeight);
    }

    void resized() override
    {
        editor.setTopLeftPosition (0, 0);
        field.setBounds (0, editor.getHeight(), getWidth(), fieldHeight);
    }

    juce::Component& editor;
    juce::TextEditor field;
};

// Moves one parameter as host automation does while it plays: a slow ramp that takes 80 s to come
// back to a value, so a value the window saved as its preset's is not met again by chance.
class Automation : private juce::Timer
{
public:
    void start (juce::AudioProcessorParameter* p)
    {
        parameter = p;
        startTimer (20);
    }

    void stop()
    {
        stopTimer();
        parameter = nullptr;
    }

private:
    void timerCallback() override
    {
        if (parameter == nullptr)
            return;

        constexpr int period = 4000;
        step = (step + 1) % period;
        parameter->setValueNotifyingHost (0.1f + 0.8f * (float) step / (float) period);
    }

    juce::AudioProcessorParameter* parameter = nullptr;
    int step = 0;
};

// Processes silence block after block on its own thread, as a playing host does.
class Playback
{
public:
    explicit Playback (juce::AudioPluginInstance& p) : plugin (p) {}
    ~Playback() { stop(); }

    void start()
    {
        if (thread.joinable())
            return;

        running = true;
        thread = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            while (running)
            {
                buffer.clear();
                plugin.processBlock (buffer, midi);
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        });
    }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    static constexpr int blockSize = 512;

private:
    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running { false };
    std::thread thread;
};

class Host
{
public:
    bool open (const juce::String& bundle)
    {
        formats.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> descriptions;
        juce::KnownPluginList known;
        known.scanAndAddFile (bundle, true, descriptions, *formats.getFormat (0));
        if (descriptions.isEmpty())
            return false;

        juce::String error;
        instance = formats.createPluginInstance (*descriptions.getFirst(), 48000.0, Playback::blockSize, error);
        if (instance == nullptr)
            return false;

        instance->enableAllBuses();
        instance->prepareToPlay (48000.0, Playback::blockSize);
        playback = std::make_unique<Playback> (*instance);

        editor.reset (instance->createEditorIfNeeded());
        if (editor == nullptr)
            return false;

        panel = std::make_unique<HostPanel> (*editor);
        window = std::make_unique<HostWindow>();
        window->setContentNonOwned (panel.get(), true);
        window->setTopLeftPosition (100, 100);
        window->setVisible (true);
        window->toFront (true);
        return true;
    }

    // The top-level window's X id once it is on screen.
    juce::String windowId() const
    {
        if (auto* peer = window->getPeer())
            return juce::String ((juce::int64) (juce::pointer_sized_int) peer->getNativeHandle());
        return {};
    }

    void close()
    {
        automation.stop();
        if (playback != nullptr)
            playback->stop();

        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
        panel.reset();

        if (editor != nullptr)
            instance->editorBeingDeleted (editor.get());
        editor.reset();

        if (instance != nullptr)
            instance->releaseResources();
        playback.reset();
        instance.reset();
    }

    void handle (const juce::String& line)
    {
        auto words = juce::StringArray::fromTokens (line, " ", "\"");
        words.removeEmptyStrings();
        const auto command = words[0];

        if (command == "quit")
        {
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }

        if (command == "hostfield")
        {
            reply ("hostfield " + juce::String (panel->field.hasKeyboardFocus (false) ? 1 : 0) + " " + panel->field.getText());
            return;
        }

        if (command == "ping")
        {
            reply ("pong");
            return;
        }

        if (command == "play" && words.size() == 2)
        {
            if (words[1] == "on") playback->start();
            else                  playback->stop();
            reply ("ok");
            return;
        }

        // Parameter names may hold spaces: the name is everything between the command and, for
        // the commands that take one, the last word.
        const bool takesArgument = command == "set" || command == "automate";
        const auto nameEnd = takesArgument ? words.size() - 1 : words.size();
        const auto name = juce::StringArray (words.begin() + 1, juce::jmax (0, nameEnd - 1)).joinIntoString (" ");
        auto* parameter = byName (name);

        if (parameter == nullptr)
        {
            reply ("error unknown parameter " + name);
            return;
        }

        if (command == "get")
        {
            reply ("value " + juce::String (parameter->getValue(), 6) + " " + parameter->getCurrentValueAsText());
        }
        else if (command == "set" && takesArgument)
        {
            parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, words[nameEnd].getFloatValue()));
            reply ("ok");
        }
        else if (command == "automate")
        {
            if (words[nameEnd] == "on") automation.start (parameter);
            else                        automation.stop();
            reply ("ok");
        }
        else
        {
            reply ("error unknown command " + line);
        }
    }

private:
    juce::AudioProcessorParameter* byName (const juce::String& name) const
    {
        for (auto* p : instance->getParameters())
            if (p->getName (256) == name)
                return p;
        return nullptr;
    }

    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<Playback> playback;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostPanel> panel;
    std::unique_ptr<HostWindow> window;
    Automation automation;
};

// Waits, on the message thread, until the window is on screen, then says so.
class ReadyAnnouncer : private juce::Timer
{
public:
    explicit ReadyAnnouncer (Host& h) : host (h) { startTimer (20); }

private:
    void timerCallback() override
    {
        const auto id = host.windowId();
        if (id.isEmpty())
            return;

        stopTimer();
        reply ("ready " + id);
    }

    Host& host;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: trovanello-window-host <bundle.vst3>\n";
        return 1;
    }

    trovanello::test::tolerateXErrors();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        Host host;

        if (! host.open (juce::String (argv[1])))
        {
            reply ("error cannot open the plug-in");
            result = 3;
        }
        else
        {
            ReadyAnnouncer announcer (host);

            // Commands arrive on a reader thread and run on the message thread, in order.
            std::thread reader ([&host]
            {
                std::string line;
                while (std::getline (std::cin, line))
                {
                    const auto command = juce::String (line).trim();
                    juce::MessageManager::callAsync ([&host, command] { host.handle (command); });
                    if (command == "quit")
                        return;
                }

                juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
            });

            juce::MessageManager::getInstance()->runDispatchLoop();
            host.close();

            // The reader may still wait for a line: standard input is the test's pipe.
            reader.detach();
        }

        juce::DeletedAtShutdown::deleteAll();
    }

    std::fflush (stdout);
    std::_Exit (result);
}
