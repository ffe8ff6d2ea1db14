#pragma once

#include "editor/WindowDoors.h"
#include "ui/BarButton.h"

// A rounded accent button of the "+" or the information panel: added to its panel with its
// click's action, its text light or dark, and the role its painter reads (none when empty).
inline void addPanelButton (juce::Component& panel, ClickRouter& clicks, BarButton& button, const juce::String& text,
                            bool lightText, const juce::String& role, std::function<void()> onClick)
{
    panel.addAndMakeVisible (button);
    clicks.listenTo (button, std::move (onClick));
    button.setText (text);
    button.accentStyle = true;
    button.setCornerRadius (12.0f);
    button.forceLightText = lightText;
    if (role.isNotEmpty())
        button.getProperties().set ("role", role);
}
