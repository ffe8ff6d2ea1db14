#pragma once

#include "editor/WindowDoors.h"
#include "ui/BarButton.h"
#include "ui/PanelPainting.h"
#include "ui/WindowLayout.h"

class PluginFlags;

// The product name printed in the top-left of the background, made clickable: it draws only a
// faint highlight while the mouse is over it or the panel it opens is shown.
class ProductNameButton : public juce::Button
{
public:
    ProductNameButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// The information panel's widgets, in the window's construction order.
struct InfoPanelWidgets
{
    InfoPanelWidgets();

    AdvancedPanel infoPanel;
    BarButton manualButton, websiteButton, shortcutsButton;
    ProductNameButton infoButton;
};

// The information panel (MANUAL, WEBSITE, SHORTCUTS) and the "i" button in the free top-left of
// the top row that opens and closes it.
class InfoPanel : private InfoPanelWidgets
{
public:
    InfoPanel (WindowOperations& window, PluginFlags& flags);

    void setUp (ClickRouter& clicks);
    void layOut (const trovanello::layout::EditorLayout& layout);

    // For the window's stacking order and its animations.
    juce::Component& panel() noexcept { return infoPanel; }
    juce::Component& opener() noexcept { return infoButton; }

private:
    // SHORTCUTS shows the processor's switch.
    void showShortcutsEnabled();
    void shortcutsClicked();
    void openerClicked();

    WindowOperations& window;
    PluginFlags& flags;

    friend struct EditorTestSeam;
};
