/*
 * Builds the information panel and the clickable product name that opens it. setUp adds the hidden
 * panel, its three buttons and the opener, and routes every click through the ClickRouter. Two
 * buttons open web pages; SHORTCUTS flips the processor's shortcut flag and reads it back for
 * display. openerClicked treats the panel's visibility as the open state, mirrors it in the
 * opener's toggle and asks the window to update its layout.
 */
#include "editor/panels/InfoPanel.h"

#include "editor/ProcessorDoors.h"
#include "editor/panels/PanelButton.h"
#include "editor/panels/WebPages.h"
#include "ui/EmbeddedFonts.h"

ProductNameButton::ProductNameButton() : juce::Button ("productName")
{
    setWantsKeyboardFocus (false);
    setTooltip ("Manual, website and shortcuts");
}

void ProductNameButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The name itself is part of the background; only the hover and the open state show here.
    const float alpha = down ? 0.12f : (highlighted || getToggleState() ? 0.07f : 0.0f);

    if (alpha > 0.0f)
    {
        g.setColour (juce::Colours::white.withAlpha (alpha));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
    }
}

InfoPanelWidgets::InfoPanelWidgets()
    : manualButton ("manual", makeMontserratMediumFontNoFallback (15.0f)),
      websiteButton ("website", makeMontserratMediumFontNoFallback (15.0f)),
      shortcutsButton ("shortcuts", makeMontserratMediumFontNoFallback (15.0f))
{
}

InfoPanel::InfoPanel (WindowOperations& w, PluginFlags& f) : window (w), flags (f)
{
}

void InfoPanel::setUp (ClickRouter& clicks)
{
    window.component().addAndMakeVisible (infoPanel);
    infoPanel.setOpaque (false);
    infoPanel.setVisible (false);

    struct Entry { BarButton* button; const char* text; const char* role; std::function<void()> action; };
    const Entry entries[] { { &manualButton, "MANUAL", "manual", [] { WebPages::open (WebPages::manualAddress()); } },
                            { &websiteButton, "WEBSITE", "website", [] { WebPages::open (WebPages::websiteAddress()); } },
                            { &shortcutsButton, "SHORTCUTS", "shortcut", [this] { shortcutsClicked(); } } };

    // Each entry becomes a light-text accent button with its role; the two web actions capture
    // nothing, while SHORTCUTS captures this.
    for (const auto& [button, text, role, action] : entries)
        addPanelButton (infoPanel, clicks, *button, text, true, role, action);

    showShortcutsEnabled();

    window.component().addAndMakeVisible (infoButton);
    // The opener does not flip its own toggle; openerClicked sets it from the panel's visibility,
    // so the two cannot drift apart.
    infoButton.setClickingTogglesState (false);
    clicks.listenTo (infoButton, [this] { openerClicked(); });
}

void InfoPanel::showShortcutsEnabled()
{
    shortcutsButton.setToggleState (flags.areShortcutsEnabled(), juce::dontSendNotification);
    shortcutsButton.repaint();
}

void InfoPanel::shortcutsClicked()
{
    // Reads the flag back rather than keeping a local copy, so SHORTCUTS mirrors the processor.
    flags.setShortcutsEnabled (! flags.areShortcutsEnabled());
    showShortcutsEnabled();
}

void InfoPanel::openerClicked()
{
    // The panel's visibility is the only open state; no flag records it.
    const bool open = ! infoPanel.isVisible();

    infoPanel.setVisible (open);
    infoButton.setToggleState (open, juce::dontSendNotification);
    if (open)
        infoPanel.toFront (false);

    window.updateLayoutAndVisibility();
}

void InfoPanel::layOut (const trovanello::layout::EditorLayout& layout)
{
    using trovanello::layout::infoPanelChildren;

    // The opener and the panel are placed in window coordinates, and the three buttons in panel
    // coordinates.
    infoButton.setBounds (layout.infoButton.toRectangle());
    infoPanel.setBounds (layout.infoPanel.toRectangle());
    manualButton.setBounds (infoPanelChildren.manualButton.toRectangle());
    websiteButton.setBounds (infoPanelChildren.websiteButton.toRectangle());
    shortcutsButton.setBounds (infoPanelChildren.shortcutsButton.toRectangle());
}
