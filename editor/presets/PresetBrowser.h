#pragma once

#include "editor/presets/PresetList.h"
#include "ui/ModalTransitionHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// A list box that knows which row is under the mouse, so rows can light up while hovered. It
// listens to its own rows (they take the mouse events), and passes wheel events from outside
// the rows to its scroll bars.
class HoverListBox : public juce::ListBox
{
public:
    HoverListBox();
    ~HoverListBox() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void resized() override;

    // Registers as mouse listener of the row container, once.
    void listenToRows();

    int hoverRow = -1;
    bool listeningToRows = false;

private:
    void updateHoverRow (const juce::MouseEvent&);
    bool comesFromRows (const juce::MouseEvent&) const;

    juce::Component::SafePointer<juce::Component> rowContainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverListBox)
};

// What the preset menu's call-out box shows: the folder groups with their presets, "Save Preset"
// and "Delete Current Preset". It is also the model of its list. Groups fold and unfold; their
// state lives in the window's map while the window does, so it survives reopening the menu.
class PresetCalloutContent : public juce::Component,
                             public juce::ListBoxModel
{
public:
    // expansionOwner: the component that owns *expandedGroups. The box is deleted after a
    // message-loop turn and can outlive the window; from then on the content uses a map of its own.
    PresetCalloutContent (std::vector<PresetMenuEntry> rows,
                          std::function<void (const juce::String&)> onPresetChosen,
                          std::function<void()> onSavePreset,
                          std::function<void()> onDeletePreset,
                          bool canDeleteCurrent,
                          PresetGroupExpansion* expandedGroups,
                          juce::Component* expansionOwner,
                          std::function<void()> onCloseMenu);
    ~PresetCalloutContent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    bool isGroupExpanded (int row);
    void toggleGroup (int row);
    void rebuildVisibleRows (const juce::String& groupId);
    void fitHeightToRows();
    void scrollToRow (int row);

    PresetGroupExpansion& expansion();

    std::vector<PresetMenuEntry> allRows, visibleRows;
    PresetGroupExpansion* expandedGroups = nullptr;
    PresetGroupExpansion ownExpandedGroups;
    juce::Component::SafePointer<juce::Component> expansionOwner;

    std::function<void()> onCloseMenu;
    std::function<void (const juce::String&)> onPresetChosen;
    std::function<void()> onSavePreset;
    std::function<void()> onDeletePreset;
    bool canDeleteCurrent = false;
    bool scrollToCurrentPending = false;

    HoverListBox list;
    kovRIX::ui::ModalMessageLabel warningLabel;

private:
    void selectAndRevealCurrentRow();
    void setViewTop (int y);
    void repositionBox (juce::Point<int> topLeft);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetCalloutContent)
};
