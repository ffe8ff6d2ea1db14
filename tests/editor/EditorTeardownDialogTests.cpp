// Closing the window while a dialog or the state menu is up: no result arrives afterwards and
// nothing of the overlays outlives the window (run under AddressSanitizer as well).

#include "EditorTestSupport.h"

#include "tests/ui/DialogTestSupport.h"
#include "ui/DialogContents.h"

using namespace editortest;
using trovanello::test::pumpMessages;

TEST (EditorTeardown, ClosingWithADialogOpenOrFadingOutAnswersNothing)
{
    for (const bool answeredFirst : { false, true })
    {
        SCOPED_TRACE (answeredFirst ? "fading out" : "open");
        dialogtest::SteppedFadeClock clock;
        EditorFixture f;
        auto& e = f.open();
        std::vector<int> results;
        kovRIX::ui::DialogCloseFunction keptClose;

        kovRIX::ui::showEmbeddedDialog<KovDialog::ConfirmContent> (
            e, [] { return std::make_unique<KovDialog::ConfirmContent> ("Overwrite Preset", "Replace it?", "Overwrite", "Cancel"); },
            [&] (KovDialog::ConfirmContent*, juce::Component*, kovRIX::ui::DialogCloseFunction close) { keptClose = close; },
            [&] (KovDialog::ConfirmContent*, int r) { results.push_back (r); });
        dialogtest::advance (clock, e, 300.0);
        ASSERT_EQ (parts (e).overlays.numOverlays(), 1);
        juce::Component::SafePointer<juce::Component> host (EditorTestSeam::dialogStack (e).front().get());

        if (answeredFirst)
        {
            keptClose (0);
            dialogtest::advance (clock, e, 100.0);   // mid-way through the closing fade
            ASSERT_NE (host, nullptr);
        }
        const auto before = results;

        f.close();
        EXPECT_EQ (host, nullptr);
        keptClose (1);
        pumpMessages (400);
        EXPECT_EQ (results, before);
    }
}

TEST (EditorTeardown, ClosingAfterAMenuReplacedAHiddenUndeletedOne)
{
    EditorFixture f;
    auto& e = f.open();
    e.setVisible (true);

    parts (e).ab.showStateMenu (0, widgets (e).topBar.slotAButton);
    juce::Component::SafePointer<juce::CallOutBox> hidden (parts (e).overlays.stateMenuBox());
    ASSERT_NE (hidden, nullptr);
    hidden->setVisible (false);   // hidden by someone else, still listed, not yet deleted

    parts (e).ab.showStateMenu (1, widgets (e).topBar.slotBButton);
    juce::Component::SafePointer<juce::CallOutBox> open (parts (e).overlays.stateMenuBox());
    ASSERT_NE (open, nullptr);
    ASSERT_NE (hidden, nullptr) << "the same loop turn";

    f.close();
    pumpMessages (1);
    EXPECT_EQ (hidden, nullptr);
    EXPECT_EQ (open, nullptr);
    pumpMessages (300);   // the hidden box's delayed dismissal finds nothing
}
