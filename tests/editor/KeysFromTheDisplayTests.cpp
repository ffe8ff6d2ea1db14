#include "PresetTestSupport.h"

#include "support/XKeyboard.h"
#include "ui/NativeWindowFocus.h"

using namespace presettest;
using trovanello::test::XKeyboard;

// Keys sent by the display while the window asks it something reach the window.
//
// On X11 a call that waits for the display's reply first reads every event already sent into the
// connection's own queue; the message loop waits for data on the socket and does not look there.
// The window asks such things between events all the time (where the focus is, where the pointer
// is), and on a busy machine its timers are due before every turn of the loop, so a question can
// always come first. The loop here runs that way.
namespace
{
bool pumpAskingTheDisplayFirst (juce::ComponentPeer& peer, const std::function<bool()>& done)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) trovanello::test::generousDeadlineMs;
    while (! done() && juce::Time::getMillisecondCounter() < deadline)
    {
        KovUI::findWindowFocus (peer);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }
    return done();
}
}

TEST (KeysFromTheDisplay, ANameTypedWhileTheWindowKeepsAskingTheDisplayIsSaved)
{
    REQUIRE_DISPLAY();
    widgettest::ScopedDisplayLock displayLock;
    XKeyboard keyboard;
    ASSERT_TRUE (keyboard.isUsable()) << "needs libX11, libXtst and a display";

    PresetEditorFixture f;
    f.open();
    f.show();
    auto& peer = peerOf (f);
    ASSERT_TRUE (trovanello::test::pumpMessagesUntil ([&peer] { return peer.isFocused(); }));

    parts (*f).presets.flows().showSavePresetDialog();
    ASSERT_TRUE (trovanello::test::pumpMessagesUntil ([&f]
    {
        auto* dialog = nameDialog (*f);
        return dialog != nullptr && dialog->textEditor.hasKeyboardFocus (false);
    }));

    for (unsigned long key : { 't', 'o', 'n', 'e' })
        keyboard.press (key);
    keyboard.press (XKeyboard::returnKey);

    EXPECT_TRUE (pumpAskingTheDisplayFirst (peer, [&f] { return f.userFile ("tone").existsAsFile(); }))
        << "the typed name stayed in the display connection's queue";
}
