/*
 * Builds the info panel and the product-name button that opens it. setUp adds the hidden panel and
 * the button to the editor window, styles the panel's three buttons and sends their clicks, and
 * the info button's, through editor.commands. layOut places everything from the editor layout. The
 * product-name button paints only a faint rounded white fill over the name printed in the
 * background.
 */
#include "editor/InfoPanel.h"

#include "editor/PluginEditor.h"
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

    // Pressed gives 0.12, hovered or toggled on gives 0.07, otherwise 0 and nothing is drawn.
    if (alpha > 0.0f)
    {
        g.setColour (juce::Colours::white.withAlpha (alpha));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
    }
}

InfoPanel::InfoPanel (TrovanelloAudioProcessorEditor& e)
    : manualButton ("manual", makeMontserratMediumFontNoFallback (15.0f)),
      websiteButton ("website", makeMontserratMediumFontNoFallback (15.0f)),
      shortcutsButton ("shortcuts", makeMontserratMediumFontNoFallback (15.0f)),
      editor (e)
{
}

void InfoPanel::setUp()
{
    editor.addAndMakeVisible (infoPanel);
    infoPanel.setOpaque (false);
    // The panel starts hidden; nothing in setUp shows it.
    infoPanel.setVisible (false);

    // Each tuple gives a button, the text it shows and the value stored in its "role" property.
    for (const auto& [button, text, role] : { std::tuple { &manualButton, "MANUAL", "manual" },
                                       std::tuple { &websiteButton, "WEBSITE", "website" },
                                       std::tuple { &shortcutsButton, "SHORTCUTS", "shortcut" } })
    {
        infoPanel.addAndMakeVisible (*button);
        editor.commands.listenTo (*button);
        button->setText (text);
        button->setCornerRadius (12.0f);
        button->accentStyle = true;
        button->forceLightText = true;
        button->getProperties().set ("role", role);
    }

    // Runs only after the loop has set up the shortcuts button.
    editor.refresh.updateShortcutsButton();

    editor.addAndMakeVisible (infoButton);
    // A click does not flip the toggle state, so the open-state highlight in paintButton follows
    // only explicit toggle-state changes.
    infoButton.setClickingTogglesState (false);
    editor.commands.listenTo (infoButton);
}

void InfoPanel::layOut (const trovanello::layout::EditorLayout& layout)
{
    using trovanello::layout::infoPanelChildren;

    infoButton.setBounds (layout.infoButton.toRectangle());
    infoPanel.setBounds (layout.infoPanel.toRectangle());
    // These bounds come from infoPanelChildren, not from the layout argument, and are in
    // infoPanel's coordinates because the buttons are its children.
    manualButton.setBounds (infoPanelChildren.manualButton.toRectangle());
    websiteButton.setBounds (infoPanelChildren.websiteButton.toRectangle());
    shortcutsButton.setBounds (infoPanelChildren.shortcutsButton.toRectangle());
}
