// Typed values and preset names under a real click-to-focus window manager: the built VST3's
// window embedded in a managed top-level window of a small host, on a display of this test's own
// with openbox, driven with real X input (xdotool): double-click a knob or fader, type, Return,
// and read the parameter back through the host; open the Save Preset dialog from the preset menu
// and type a name without clicking the field, while the host plays and moves a parameter; keep the
// preset menu open while the host toggles Bypass.
//
// Under such a manager every click on the window makes the manager focus the host's window, the
// framework take the focus back, and the host answer its window's focus in its own way; the order
// of those events varies with the machine's load, so the focus cases run on a quiet machine and
// with every core kept busy.

#include <gtest/gtest.h>

#include "DisplayProbe.h"
#include "HostedPlugin.h"
#include "ManagedDisplay.h"

#include "editor/presets/PresetMenuGeometry.h"
#include "ui/WindowLayout.h"

#include <iostream>
#include <optional>

#include <unistd.h>

using namespace trovanello::test;

namespace
{
namespace layout = trovanello::layout;

constexpr int triesPerCase = 20;
// Generous: a try that needs longer than this on a loaded machine has failed.
constexpr int settleMs = 10000;
constexpr int takeMs = 10000;
// How long the user stays in another application, long enough for the plug-in to see it as a
// person's would be (the window looks at the focus every 50 ms).
constexpr int awayMs = 300;

juce::Point<int> centreOf (const layout::Box& b)
{
    return { b.x + b.width / 2, b.y + b.height / 2 };
}

// Colours far enough apart that a fade has visibly begun.
bool differs (std::uint32_t a, std::uint32_t b)
{
    int distance = 0;
    for (int shift : { 0, 8, 16 })
        distance += std::abs ((int) ((a >> shift) & 0xFF) - (int) ((b >> shift) & 0xFF));
    return distance > 60;
}

// The host process with the plug-in's window on the managed display.
class HostedWindow
{
public:
    explicit HostedWindow (const ManagedDisplay& d)
        : display (d),
          probe (d.displayName()),
          // Inside this process's own temporary home: test runs side by side never share it.
          home (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                    .getNonexistentChildFile ("wm-host-home", {}, false))
    {
        home.createDirectory();

        SpawnedProcess::Options options;
        options.pipeInput = true;
        options.pipeOutput = true;
        options.environment = { { "DISPLAY", display.displayName() },
                                { "HOME", home.getFullPathName().toStdString() } };
        host = SpawnedProcess::start ({ TROVANELLO_WINDOW_HOST_PATH, builtBundle().getFullPathName().toStdString() },
                                      options);
        if (host == nullptr || ! probe.isOpen())
            return;

        std::string line;
        while (host->readLine (line, 60000))
        {
            if (line.rfind ("ready ", 0) == 0)
            {
                window = std::stoul (line.substr (6));
                break;
            }
        }

        // The plug-in's own window inside the host's, once it is on screen at its size.
        waitFor ([this] { return (pluginWindow = probe.descendantOfSize (window, layout::windowWidth, layout::windowHeight)) != 0; },
                 30000, 20);
        ready = pluginWindow != 0 && ! origin().isOrigin();
    }

    ~HostedWindow()
    {
        if (host != nullptr)
        {
            host->writeLine ("quit");
            host->waitForExit (10000);
            host.reset();
        }
        home.deleteRecursively();
    }

    bool isReady() const { return ready; }

    std::string command (const std::string& line)
    {
        host->writeLine (line);
        std::string reply;
        return host->readLine (reply, 30000) ? reply : std::string();
    }

    // A parameter's normalised value as the host reads it.
    float normalisedValue (const std::string& name)
    {
        const auto reply = juce::String (command ("get " + name));
        return reply.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false).getFloatValue();
    }

    // A parameter's value as its text reads, in plain units.
    float plainValue (const std::string& name)
    {
        const auto reply = juce::String (command ("get " + name));
        return reply.fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false).getFloatValue();
    }

    // The user's hand, which the machine's load does not slow: above the busy processes, so the
    // two presses of a double-click reach the display as close together as they were sent (a
    // driver starved between them would click twice, slowly). Only root may raise it; anyone
    // else's driver runs as it is.
    void xdotool (std::vector<std::string> arguments)
    {
        arguments.insert (arguments.begin(), "xdotool");
        if (::geteuid() == 0)
            arguments.insert (arguments.begin(), { "nice", "-n", "-10" });
        display.run (arguments);
    }

    void clickAt (juce::Point<int> at, int clicks = 1, int delayMs = 0)
    {
        std::vector<std::string> args { "mousemove", "--window", std::to_string (window), std::to_string (at.x),
                                        std::to_string (at.y), "click" };
        if (clicks > 1)
            args.insert (args.end(), { "--repeat", std::to_string (clicks), "--delay", std::to_string (delayMs) });
        args.push_back ("1");
        xdotool (args);
    }

    // Waits until the window manager has let every pointer event through (while it decides what
    // a click does, it holds them): a small move shows up only once those before it went through.
    bool pointerSettled (juce::Point<int> at)
    {
        const auto moved = at.translated (1, 0);
        xdotool ({ "mousemove", "--window", std::to_string (window), std::to_string (moved.x), std::to_string (moved.y) });
        return waitFor ([&]
        {
            int x = 0, y = 0;
            return probe.pointer (x, y) && juce::Point<int> (x, y) == origin() + moved;
        }, settleMs);
    }

    // Waits until the plug-in's window has the keyboard focus and keeps it once the host has run
    // its pending events (it may answer its own window's focus by taking the focus itself).
    bool focusSettled()
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds (settleMs);
        while (Clock::now() < deadline)
        {
            if (! waitFor ([this] { return probe.isInside (probe.focusWindow(), pluginWindow); }, settleMs))
                return false;
            command ("ping");
            command ("ping");
            if (probe.isInside (probe.focusWindow(), pluginWindow))
                return true;
        }
        return false;
    }

    void type (const std::string& text, bool thenReturn = true)
    {
        xdotool ({ "type", "--delay", "40", "--", text });
        if (thenReturn)
            xdotool ({ "key", "Return" });
    }

    bool hasFocus() { return probe.isInside (probe.focusWindow(), pluginWindow); }

    // Another application's window beside the host's, opened once.
    unsigned long otherWindow()
    {
        if (other == 0)
            other = probe.openWindow (origin().x + layout::windowWidth + 60, origin().y, 200, 150);
        return other;
    }

    // The user goes to another application: the pointer onto its window, which the window
    // manager activates (as a click there, Alt+Tab or a taskbar does).
    bool leaveForTheOtherWindow()
    {
        const auto w = otherWindow();
        xdotool ({ "mousemove", "--window", std::to_string (w), "100", "75" });
        xdotool ({ "windowactivate", "--sync", std::to_string (w) });
        return waitFor ([&] { return probe.isInside (probe.focusWindow(), w); }, settleMs);
    }

    enum class Return { titleBar, activation };

    // The user comes back to the host's window by a click on its title bar, or by the window
    // manager's activation (Alt+Tab, a taskbar), with the pointer left where it was.
    void comeBack (Return way)
    {
        if (way == Return::titleBar)
            xdotool ({ "mousemove", std::to_string (origin().x + 200), std::to_string (origin().y - 10), "click", "1" });
        else
            xdotool ({ "windowactivate", "--sync", std::to_string (window) });

        waitFor ([&] { return probe.isInside (probe.focusWindow(), window); }, settleMs);
    }

    std::string savedPresetNames() const
    {
        juce::StringArray names;
        for (const auto& f : userFolder().findChildFiles (juce::File::findFiles, false, "*.kov"))
            names.add ("\"" + f.getFileNameWithoutExtension() + "\"");
        names.sort (false);
        return names.joinIntoString (", ").toStdString();
    }

    std::uint32_t pixel (juce::Point<int> at)
    {
        const auto screen = origin() + at;
        return probe.pixel (screen.x, screen.y);
    }

    // The host window's top-left corner on the screen, asked each time: the window manager may
    // still be placing the window (its frame and title bar) after the host has shown it.
    juce::Point<int> origin()
    {
        int x = 0, y = 0;
        return probe.origin (window, x, y) ? juce::Point<int> (x, y) : juce::Point<int>();
    }

    juce::File userFolder() const { return home.getChildFile (".config/kovRIX/TROVANELLO/Presets/User"); }
    juce::File userPreset (const juce::String& name) const { return userFolder().getChildFile (name + ".kov"); }

private:
    const ManagedDisplay& display;
    DisplayProbe probe;
    juce::File home;
    std::unique_ptr<SpawnedProcess> host;
    unsigned long window = 0, pluginWindow = 0, other = 0;
    bool ready = false;
};

// A place on the window's background where a click changes nothing but closes an open field.
const juce::Point<int> emptySpot { 20, 460 };

struct Control
{
    const char* parameter;   // the host's name for it
    juce::Point<int> target;
};

struct KnobCase
{
    const char* label;
    // Taken in turn. The faders' capsules fade out after Return, and a double-click on the same
    // fader before that ends is ignored: "in" and "out" take turns, as the user's next value
    // goes elsewhere than the one just typed.
    std::vector<Control> controls;
    int clickGapMs;
    std::function<float (int)> valueForTry;   // distinct from one try to the next
};

// Double-clicks a knob or fader and waits until its field may take the keys.
void openField (HostedWindow& host, const Control& control, int clickGapMs = 80)
{
    host.clickAt (control.target, 2, clickGapMs);
    host.pointerSettled (control.target);
    host.focusSettled();
}

int runKnobCase (HostedWindow& host, const KnobCase& c)
{
    int taken = 0;
    for (int i = 0; i < triesPerCase; ++i)
    {
        const auto value = c.valueForTry (i);
        const auto& control = c.controls[(size_t) i % c.controls.size()];
        openField (host, control, c.clickGapMs);
        host.type (juce::String (juce::roundToInt (value)).toStdString());

        if (waitFor ([&] { return std::abs (host.plainValue (control.parameter) - value) < 0.05f; }, takeMs, 20))
        {
            ++taken;
            continue;
        }

        std::cout << "[ window manager ] " << control.parameter << ": " << value << " typed, reads "
                  << host.plainValue (control.parameter) << ", focus in the plug-in " << host.hasFocus()
                  << ", the host answers \"" << host.command ("ping") << "\"" << std::endl;

        // Whatever was left open closes before the next try.
        host.xdotool ({ "key", "Escape" });
        host.clickAt (emptySpot);
        host.pointerSettled (emptySpot);
    }
    return taken;
}

// A value field left open while the user goes on in the host's own controls (a text field in the
// host's window, below the plug-in's): the host keeps the focus and the keys typed there, also
// when the user then went to another application and came back to the host's window
// (`awayAndBack`); the field, closed by the next click in the plug-in's window, leaves the value
// as it was.
bool hostKeepsItsKeys (HostedWindow& host, const Control& knob, std::optional<HostedWindow::Return> awayAndBack = {})
{
    const auto before = host.plainValue (knob.parameter);
    openField (host, knob);
    host.type ("7", false);

    const juce::Point<int> hostField { layout::windowWidth / 2, layout::windowHeight + 15 };
    host.clickAt (hostField);
    host.pointerSettled (hostField);
    const auto hostFieldFocused = [&] { return waitFor ([&] { return host.command ("hostfield").rfind ("hostfield 1", 0) == 0; }, settleMs, 20); };
    bool focused = hostFieldFocused();
    const auto text = host.command ("hostfield");

    if (awayAndBack.has_value())
    {
        host.leaveForTheOtherWindow();
        std::this_thread::sleep_for (std::chrono::milliseconds (awayMs));
        host.comeBack (*awayAndBack);
        focused = hostFieldFocused() && focused;
        // Where nothing may happen, the plug-in's looks get their chance to take the focus wrongly.
        std::this_thread::sleep_for (std::chrono::milliseconds (awayMs));
    }

    host.command ("ping");
    host.command ("ping");
    host.type ("abc", false);   // shortcuts of the plug-in's window, were the keys to go there
    const bool typed = waitFor ([&] { return host.command ("hostfield") == text + "abc"; }, takeMs, 20);

    host.clickAt (emptySpot);
    host.pointerSettled (emptySpot);
    host.command ("ping");
    const bool unchanged = host.plainValue (knob.parameter) == before;

    if (! (focused && typed && unchanged))
        std::cout << "[ window manager ] the host's field: focused " << focused << ", took the typing " << typed
                  << ", value unchanged " << unchanged << " (" << host.command ("hostfield") << ")" << std::endl;
    return focused && typed && unchanged;
}

namespace menu
{
    // With "FACTORY" and "USER" folded the rows are FACTORY, USER, a separator, "Save Preset" and
    // "Delete Current Preset", wherever the saved presets go.
    constexpr int rowHeight = PresetMenuGeometry::rowHeight;
    const auto anchor = layout::window.previousPresetButton;
    const int firstRowY = anchor.bottom() + PresetMenuGeometry::gapBelowButtons + PresetMenuGeometry::inset;
    constexpr int factoryRow = 0, userRow = 1, saveRow = 3;

    juce::Point<int> row (int index) { return { anchor.x + 120, firstRowY + index * rowHeight + rowHeight / 2 }; }

    const auto display = centreOf (layout::window.presetDisplayButton);
    const juce::Point<int> probe { 350, 68 };        // inside the menu's first row, over the dark top band
    const juce::Point<int> fieldProbe { 600, 259 };  // inside the name dialog's text field
}

// Waits until a point of the window shows a colour that `accept`s and stays so: a fade has ended.
bool waitForSteadyColour (HostedWindow& host, juce::Point<int> at, const std::function<bool (std::uint32_t)>& accept)
{
    std::uint32_t last = 0;
    int steady = 0;
    return waitFor ([&]
    {
        const auto now = host.pixel (at);
        steady = (accept (now) && now == last) ? steady + 1 : 0;
        last = now;
        return steady >= 3;
    }, settleMs, 30);
}

// Opens the preset menu from the display button and waits until it has faded in.
bool openPresetMenu (HostedWindow& host)
{
    const auto before = host.pixel (menu::probe);
    host.clickAt (menu::display);
    host.pointerSettled (menu::display);
    return waitForSteadyColour (host, menu::probe, [&] (std::uint32_t c) { return differs (c, before); });
}

// Folds the menu's "FACTORY" and "USER" groups (they open unfolded in a fresh host), so its rows
// stand where `menu` says.
void foldPresetGroups (HostedWindow& host)
{
    const auto folded = host.pixel (menu::row (4).translated (0, menu::rowHeight));
    host.clickAt (menu::row (menu::factoryRow));
    host.pointerSettled (menu::row (menu::factoryRow));
    waitForSteadyColour (host, menu::row (4).translated (0, menu::rowHeight),
                         [&] (std::uint32_t c) { return differs (c, folded); });
    host.clickAt (menu::row (menu::userRow));
    host.pointerSettled (menu::row (menu::userRow));
}

// From the open preset menu: "Save Preset", then `name` typed into its dialog with Return; true
// once the file is there. `whileUp` is a host command sent once the dialog shows. `face`: the
// colour of the name field's probe with no dialog up.
bool saveFromTheOpenMenu (HostedWindow& host, const juce::String& name, std::uint32_t face, const std::string& whileUp = {})
{
    host.clickAt (menu::row (menu::saveRow));
    host.pointerSettled (menu::row (menu::saveRow));
    const bool dialogShown = waitForSteadyColour (host, menu::fieldProbe, [&] (std::uint32_t c) { return differs (c, face); });
    if (! whileUp.empty())
        host.command (whileUp);
    const bool focused = host.focusSettled();
    host.type (name.toStdString());

    if (waitFor ([&] { return host.userPreset (name).existsAsFile(); }, takeMs, 20))
        return true;

    std::cout << "[ window manager ] \"" << name << "\" not saved: dialog shown " << dialogShown
              << ", focus settled " << focused << ", focus in the plug-in now " << host.hasFocus()
              << ", dialog still up " << (host.pixel (menu::fieldProbe) != face)
              << ", saved presets: " << host.savedPresetNames() << std::endl;
    return false;
}

// Whatever is left (the name dialog, an overwrite question, the menu) closes before the next try,
// and the window shows its face again.
void closeWhateverIsLeft (HostedWindow& host, std::uint32_t face)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (waitForSteadyColour (host, menu::fieldProbe, [&] (std::uint32_t c) { return c == face; }))
            break;
        host.xdotool ({ "key", "Escape" });
    }
}

// The host moves "Out" while the dialog is up, as its automation would.
int runSaveDialogCase (HostedWindow& host)
{
    const auto face = host.pixel (menu::fieldProbe);

    int taken = 0;
    for (int i = 0; i < triesPerCase; ++i)
    {
        const auto name = juce::String ("Tone ") + juce::String (i + 1).paddedLeft ('0', 2);

        if (openPresetMenu (host))
        {
            if (i == 0)
                foldPresetGroups (host);

            if (saveFromTheOpenMenu (host, name, face, "automate Out on"))
                ++taken;
            host.command ("automate Out off");
        }
        else
        {
            std::cout << "[ window manager ] try " << (i + 1) << ": the preset menu did not show; the host answers \""
                      << host.command ("ping") << "\", focus in the plug-in " << host.hasFocus() << std::endl;
        }

        closeWhateverIsLeft (host, face);
    }

    return taken;
}

bool isBright (std::uint32_t colour)
{
    return ((colour >> 16) & 0xFF) >= 0xC0 && ((colour >> 8) & 0xFF) >= 0xC0 && (colour & 0xFF) >= 0xC0;
}

// The brightest point of the label at the left of an open menu's row.
juce::Point<int> brightestPointOfRowLabel (HostedWindow& host, int row)
{
    const auto centre = menu::row (row);
    juce::Point<int> brightest = centre;
    std::uint32_t best = 0;
    for (int x = menu::anchor.x + 8; x < menu::anchor.x + 90; ++x)
        for (int y = centre.y - 4; y <= centre.y + 4; ++y)
        {
            const auto c = host.pixel ({ x, y });
            const auto sum = ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
            if (sum > best)
            {
                best = sum;
                brightest = { x, y };
            }
        }
    return brightest;
}

// The host toggles the plug-in's own Bypass while the preset menu is open, as its automation
// would: each toggle moves only the edited mark of the preset, which the menu does not show, so
// the menu stays open through all of them and its "Save Preset" still saves.
constexpr int triesWithBypassToggling = 3, togglesPerTry = 20;
const juce::Point<int> plateBesideTheMenu { layout::artwork.faceplate.x + 16, layout::artwork.faceplate.y + 24 };

int runMenuWhileBypassTogglesCase (HostedWindow& host)
{
    const auto face = host.pixel (menu::fieldProbe);

    int taken = 0;
    for (int i = 0; i < triesWithBypassToggling; ++i)
    {
        if (! openPresetMenu (host))
        {
            std::cout << "[ window manager ] try " << (i + 1) << ": the preset menu did not show" << std::endl;
            closeWhateverIsLeft (host, face);
            continue;
        }

        if (i == 0)
            foldPresetGroups (host);

        // The menu lets the face show through, and the Bypass dimmer changes the face: what tells
        // the menu is up is the brightest point of its "FACTORY" label, drawn over whatever is below.
        const auto label = brightestPointOfRowLabel (host, menu::factoryRow);
        const auto menuIsUp = [&] { return isBright (host.pixel (label)); };
        int toggles = 0;
        for (; toggles < togglesPerTry && menuIsUp(); ++toggles)
        {
            const auto before = host.pixel (plateBesideTheMenu);
            host.command (toggles % 2 == 0 ? "set Bypass 1" : "set Bypass 0");
            // The dimmer fades over a quarter of a second, through more than one of the window's
            // 100 ms refreshes, the one that would close the menu among them.
            waitForSteadyColour (host, plateBesideTheMenu, [&] (std::uint32_t c) { return differs (c, before); });
        }

        if (menuIsUp())
            toggles = togglesPerTry;

        const auto name = juce::String ("Toggled ") + juce::String (i + 1).paddedLeft ('0', 2);
        if (toggles < togglesPerTry)
            std::cout << "[ window manager ] try " << (i + 1) << ": the preset menu closed by host toggle "
                      << toggles << " of Bypass" << std::endl;
        else if (saveFromTheOpenMenu (host, name, face))
            ++taken;

        host.command ("set Bypass 0");
        closeWhateverIsLeft (host, face);
    }

    return taken;
}

// Runs `cases` on the host's window on a managed display of its own, the host playing.
void onAHostedWindow (const std::function<void (HostedWindow&)>& cases)
{
    ManagedDisplay display;
    ASSERT_TRUE (display.isReady()) << "Xvfb with openbox did not start";
    HostedWindow host (display);
    ASSERT_TRUE (host.isReady()) << "the host did not show the plug-in's window";
    host.command ("play on");
    cases (host);
}

// A shortcut pressed once the click on the window's background has settled: the click moves the
// keyboard focus to the host's window and back, and the key must reach the plug-in however the
// bounce ends. B toggles Bypass (read back through the host); P opens the preset menu.
constexpr int triesPerShortcut = 40;

bool clickTheBackground (HostedWindow& host)
{
    host.clickAt (emptySpot);
    const bool pointer = host.pointerSettled (emptySpot);
    const bool focus = host.focusSettled();

    // Each of these waits its whole deadline: a try that takes seldom shows it.
    if (! (pointer && focus))
        std::cout << "[ window manager ] after a click on the background: pointer settled " << pointer
                  << ", focus settled " << focus << ", focus in the plug-in now " << host.hasFocus() << std::endl;
    return focus;
}

int runBypassShortcutCase (HostedWindow& host)
{
    int taken = 0;
    for (int i = 0; i < triesPerShortcut; ++i)
    {
        const bool wasOn = host.normalisedValue ("Bypass") > 0.5f;
        const bool focused = clickTheBackground (host);
        host.xdotool ({ "key", "b" });

        if (waitFor ([&] { return (host.normalisedValue ("Bypass") > 0.5f) != wasOn; }, takeMs, 20))
            ++taken;
        else
            std::cout << "[ window manager ] try " << (i + 1) << ": B left Bypass " << (wasOn ? "on" : "off")
                      << ", focus settled " << focused << ", focus in the plug-in now " << host.hasFocus() << std::endl;
    }
    return taken;
}

// `face`: the colour the menu's probe shows with the menu closed and Bypass off.
int runPresetMenuShortcutCase (HostedWindow& host, std::uint32_t face)
{
    int taken = 0;
    for (int i = 0; i < triesPerShortcut; ++i)
    {
        const bool focused = clickTheBackground (host);
        host.xdotool ({ "key", "p" });

        if (waitForSteadyColour (host, menu::probe, [&] (std::uint32_t c) { return differs (c, face); }))
            ++taken;
        else
            std::cout << "[ window manager ] try " << (i + 1) << ": P showed no preset menu, focus settled " << focused
                      << ", focus in the plug-in now " << host.hasFocus() << std::endl;

        // The menu closes before the next try: Escape, or a click outside it.
        host.xdotool ({ "key", "Escape" });
        if (! waitForSteadyColour (host, menu::probe, [&] (std::uint32_t c) { return c == face; }))
        {
            host.clickAt (emptySpot);
            host.pointerSettled (emptySpot);
            waitForSteadyColour (host, menu::probe, [&] (std::uint32_t c) { return c == face; });
        }
    }
    return taken;
}

void runShortcutCases (const char* machine)
{
    onAHostedWindow ([&] (HostedWindow& host)
    {
        // The window as it opened, before B dims it.
        std::uint32_t face = 0;
        waitForSteadyColour (host, menu::probe, [&] (std::uint32_t c) { face = c; return true; });

        const auto bypass = runBypassShortcutCase (host);
        std::cout << "[ window manager, " << machine << " ] click, then B: " << bypass << "/" << triesPerShortcut << " taken" << std::endl;
        EXPECT_EQ (bypass, triesPerShortcut) << "B after a click";

        // Bypass off again, whatever B left, and its dimmer faded out.
        host.command ("set Bypass 0");
        waitForSteadyColour (host, menu::probe, [&] (std::uint32_t c) { return c == face; });

        const auto presetMenu = runPresetMenuShortcutCase (host, face);
        std::cout << "[ window manager, " << machine << " ] click, then P: " << presetMenu << "/" << triesPerShortcut << " taken" << std::endl;
        EXPECT_EQ (presetMenu, triesPerShortcut) << "P after a click";
    });
}

// A value field left open while the user goes to another application and comes back to the
// host's window by its title bar or by the window manager's activation: typing goes on in the
// field.
constexpr int triesPerReturn = 4;

bool fieldHasTheKeysOnReturn (HostedWindow& host, const Control& knob, HostedWindow::Return way, int value)
{
    const auto digits = juce::String (value);
    openField (host, knob);
    host.type (digits.substring (0, 1).toStdString(), false);

    const bool left = host.leaveForTheOtherWindow();
    std::this_thread::sleep_for (std::chrono::milliseconds (awayMs));
    host.comeBack (way);
    const bool focused = host.focusSettled();
    host.type (digits.substring (1).toStdString());

    if (waitFor ([&] { return std::abs (host.plainValue (knob.parameter) - (float) value) < 0.05f; }, takeMs, 20))
        return true;

    std::cout << "[ window manager ] " << knob.parameter << ": " << value << " typed around a return by the "
              << (way == HostedWindow::Return::titleBar ? "title bar" : "window manager") << ", reads "
              << host.plainValue (knob.parameter) << ", left " << left << ", focus back " << focused << std::endl;
    host.xdotool ({ "key", "Escape" });
    host.clickAt (emptySpot);
    host.pointerSettled (emptySpot);
    return false;
}

void runReturnCases (const char* machine)
{
    onAHostedWindow ([&] (HostedWindow& host)
    {
        const Control drive { "Drive", centreOf (layout::window.driveKnob) };
        using Return = HostedWindow::Return;

        for (auto way : { Return::titleBar, Return::activation })
        {
            const auto name = way == Return::titleBar ? "title bar" : "window manager's activation";

            int field = 0, keeps = 0;
            for (int i = 0; i < triesPerReturn; ++i)
                field += fieldHasTheKeysOnReturn (host, drive, way, 41 + i + (way == Return::titleBar ? 0 : 10)) ? 1 : 0;
            for (int i = 0; i < triesPerReturn; ++i)
                keeps += hostKeepsItsKeys (host, drive, way) ? 1 : 0;

            std::cout << "[ window manager, " << machine << " ] back by the " << name << ": the open field took the typing "
                      << field << "/" << triesPerReturn << ", the host kept its keys after its own field " << keeps << "/"
                      << triesPerReturn << std::endl;
            EXPECT_EQ (field, triesPerReturn) << name;
            EXPECT_EQ (keeps, triesPerReturn) << name;
        }
    });
}

void runEveryCase (const char* machine)
{
    onAHostedWindow ([&] (HostedWindow& host)
    {
        const Control drive { "Drive", centreOf (layout::window.driveKnob) };
        const Control ceiling { "Ceiling", centreOf (layout::window.ceilingKnob) };
        const Control in { "In", centreOf (layout::window.inputKnob) };
        const Control out { "Out", centreOf (layout::window.outputKnob) };
        const std::vector<KnobCase> cases {
            { "Drive",          { drive },    80,  [] (int i) { return 20.0f + (float) i; } },
            { "Drive",          { drive },    150, [] (int i) { return 60.0f + (float) i; } },
            { "Ceiling",        { ceiling },  80,  [] (int i) { return -1.0f - (float) i; } },
            { "Ceiling",        { ceiling },  150, [] (int i) { return -22.0f - (float) i; } },
            { "In/out capsule", { in, out },  80,  [] (int i) { return 1.0f + (float) i; } },
            { "In/out capsule", { in, out },  150, [] (int i) { return -1.0f - (float) i; } },
        };

        for (const auto& c : cases)
        {
            const auto taken = runKnobCase (host, c);
            std::cout << "[ window manager, " << machine << " ] " << c.label << ", " << c.clickGapMs
                      << " ms between the clicks: " << taken << "/" << triesPerCase << " taken" << std::endl;
            EXPECT_EQ (taken, triesPerCase) << c.label << ", " << c.clickGapMs << " ms";
        }

        const auto keeps = hostKeepsItsKeys (host, drive);
        std::cout << "[ window manager, " << machine << " ] the host's own field keeps its keys while a value field is open: "
                  << (keeps ? "yes" : "no") << std::endl;
        EXPECT_TRUE (keeps);

        const auto taken = runSaveDialogCase (host);
        std::cout << "[ window manager, " << machine << " ] Save Preset name, host playing and automating: "
                  << taken << "/" << triesPerCase << " taken" << std::endl;
        EXPECT_EQ (taken, triesPerCase) << "Save Preset name";
    });
}
} // namespace

TEST (TypedEntryUnderWindowManager, EveryEntryTakesOnAQuietMachine)
{
    runEveryCase ("quiet");
}

TEST (TypedEntryUnderWindowManager, EveryEntryTakesWithEveryCoreBusy)
{
    BusyCores busy;
    runEveryCase ("every core busy");
}

TEST (TypedEntryUnderWindowManager, ThePresetMenuStaysOpenWhileTheHostTogglesBypass)
{
    onAHostedWindow ([] (HostedWindow& host)
    {
        const auto taken = runMenuWhileBypassTogglesCase (host);
        std::cout << "[ window manager ] preset menu open through " << togglesPerTry << " host toggles of Bypass, then saved: "
                  << taken << "/" << triesWithBypassToggling << std::endl;
        EXPECT_EQ (taken, triesWithBypassToggling);
    });
}

TEST (TypedEntryUnderWindowManager, ShortcutsAfterAClickTakeOnAQuietMachine)
{
    runShortcutCases ("quiet");
}

TEST (TypedEntryUnderWindowManager, ShortcutsAfterAClickTakeWithEveryCoreBusy)
{
    BusyCores busy;
    runShortcutCases ("every core busy");
}

TEST (TypedEntryUnderWindowManager, AFieldLeftOpenHasTheKeysWhenItsWindowComesBackOnAQuietMachine)
{
    runReturnCases ("quiet");
}

TEST (TypedEntryUnderWindowManager, AFieldLeftOpenHasTheKeysWhenItsWindowComesBackWithEveryCoreBusy)
{
    BusyCores busy;
    runReturnCases ("every core busy");
}
