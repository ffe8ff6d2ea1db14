#pragma once

#include "editor/WindowDoors.h"
#include "ui/BarButton.h"
#include "ui/EphemeralOverlay.h"
#include "ui/StackingOrder.h"

#include <atomic>
#include <memory>
#include <vector>

// The window's in-window dialogs, newest on top with the keyboard focus; the two call-out menus
// the window holds and closes; the white flash over a clicked bar button.
class OverlayStack : public OverlayHost
{
public:
    OverlayStack (WindowOperations& window, MenuWatcher& watcher);

    void showModalOverlay (std::unique_ptr<juce::Component> overlay);
    void removeModalOverlay (juce::Component* overlay);

    bool isDialogOpen() const noexcept { return openOverlayCount.load() > 0; }

    // OverlayHost
    // Puts the current dialog above everything else in the window without touching the focus,
    // then takes the focus only from a component of this window outside the dialog.
    void raiseCurrentOverlay() override;
    bool hasStateMenu() const noexcept override { return stateMenuCallout != nullptr; }
    bool hasPresetMenu() const noexcept override { return presetMenuCallout != nullptr; }
    void closeStateMenu() override;
    void closePresetMenu() override;
    void watchMenu (juce::CallOutBox& box) override;
    void holdStateMenu (juce::CallOutBox& box) override;
    void holdPresetMenu (juce::CallOutBox& box) override;
    void flashClickedButton (BarButton& button, float level) override;

    int openDialogCount() const noexcept { return openOverlayCount.load(); }
    juce::Component* currentDialog() const noexcept { return currentOverlay.getComponent(); }
    juce::CallOutBox* presetMenuBox() const noexcept { return presetMenuCallout.getComponent(); }
    juce::CallOutBox* stateMenuBox() const noexcept { return stateMenuCallout.getComponent(); }
    bool isPresetMenuShowing() const;

    // A box being deleted is let go of.
    void forgetMenu (juce::Component& box);
    // The click flash, for the window's stacking order.
    void raiseClickFlash (KovUI::StackingOrder& order);

    // Destructor: hands every overlay back without delivering any dialog result, then deletes it;
    // then lets go of the current one.
    void deleteAllOverlays();
    void releaseCurrentOverlay();

    int numOverlays() const noexcept { return (int) modalOverlays.size(); }

    static constexpr int menuFadeMs = 250;

private:
    bool isOnMessageThreadElsePost (void (OverlayStack::*close)());
    bool isFocusInWindowOutside (const juce::Component& area) const;
    void releaseFromClosingWindow (juce::CallOutBox& box);

    std::vector<std::unique_ptr<juce::Component>> modalOverlays;
    std::atomic<juce::int32> openOverlayCount { 0 };
    juce::Component::SafePointer<juce::Component> currentOverlay;
    juce::Component::SafePointer<juce::CallOutBox> presetMenuCallout, stateMenuCallout;
    EphemeralOverlay clickFlashOverlay;

    WindowOperations& window;
    MenuWatcher& watcher;

    friend struct EditorTestSeam;
};
