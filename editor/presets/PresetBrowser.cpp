/*
 * Draws the preset menu shown inside a call-out box and tracks which row the mouse is over.
 * HoverListBox listens to the mouse events of the list's row container, works out the hovered row
 * itself and repaints only the old and the new hovered rows. PresetCalloutContent is the list's
 * model: it keeps every entry and derives the visible rows from a group-expansion map. It resizes
 * itself and its box to fit those rows. It turns clicks into header toggles or into calls to the
 * chosen, save and delete callbacks before asking the menu to close.
 */
#include "editor/presets/PresetBrowser.h"

#include "editor/presets/PresetMenuGeometry.h"
#include "state/FactoryPresets.h"
#include "ui/EmbeddedFonts.h"
#include "ui/PanelPainting.h"

namespace
{
    using namespace PresetMenuGeometry;

    const juce::Colour calloutTint { 0xFF4C4C4C };
    constexpr float rowCornerRadius = 12.0f;
}

//==============================================================================
HoverListBox::HoverListBox() : juce::ListBox ("PresetList", nullptr)
{
}

HoverListBox::~HoverListBox()
{
    // The listener is removed only if it was added, and getComponent() yields null once the row
    // container has been deleted, so a container that is already gone is skipped.
    if (listeningToRows)
        if (auto* rows = rowContainer.getComponent())
            rows->removeMouseListener (this);
}

void HoverListBox::listenToRows()
{
    // This guard stops the listener from being added twice; the method is called from the
    // content's constructor and again on every resize, and it takes effect only once the viewport
    // has a viewed component.
    if (listeningToRows)
        return;

    if (auto* viewport = getViewport())
        if (auto* rows = viewport->getViewedComponent())
        {
            // Registering with the nested flag delivers events from every row component inside the
            // container, which lets this list box see mouse moves over individual rows.
            rows->addMouseListener (this, true);
            rowContainer = rows;
            listeningToRows = true;
        }
}

void HoverListBox::resized()
{
    juce::ListBox::resized();
    listenToRows();
}

bool HoverListBox::comesFromRows (const juce::MouseEvent& e) const
{
    auto* rows = rowContainer.getComponent();
    // An event counts as coming from the rows if its component is the container itself or any of
    // its descendants.
    return rows != nullptr && e.eventComponent != nullptr
        && (e.eventComponent == rows || rows->isParentOf (e.eventComponent));
}

void HoverListBox::updateHoverRow (const juce::MouseEvent& e)
{
    // The position is converted into the list box's own coordinates, so events from row components
    // and from the list map the same way; presetMenuRowAt then applies the viewport's offset and
    // scroll position, and -1 means no row.
    const auto local = e.getEventRelativeTo (this).getPosition();
    auto* viewport = getViewport();
    const auto viewportY = viewport != nullptr ? viewport->getY() : 0;
    const auto viewY = viewport != nullptr ? viewport->getViewPositionY() : 0;
    const auto row = presetMenuRowAt (local, getWidth(), viewportY, viewY, getModel() != nullptr ? getModel()->getNumRows() : 0);

    // If the hovered row has not changed, nothing is repainted; otherwise only the previously and
    // newly hovered rows are redrawn.
    if (row == hoverRow)
        return;

    const auto old = hoverRow;
    hoverRow = row;

    if (old >= 0)
        repaintRow (old);
    if (row >= 0)
        repaintRow (row);
}

void HoverListBox::mouseMove (const juce::MouseEvent& e)
{
    juce::ListBox::mouseMove (e);
    updateHoverRow (e);
}

void HoverListBox::mouseDrag (const juce::MouseEvent& e)
{
    juce::ListBox::mouseDrag (e);
    updateHoverRow (e);
}

void HoverListBox::mouseExit (const juce::MouseEvent& e)
{
    juce::ListBox::mouseExit (e);

    // Leaving clears the highlight by setting -1, the value that paintListBoxItem's hover
    // comparison never matches.
    if (hoverRow != -1)
    {
        const auto old = hoverRow;
        hoverRow = -1;
        repaintRow (old);
    }
}

void HoverListBox::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Over a row, the list's viewport has scrolled already; this listener would scroll again.
    if (comesFromRows (e))
        return;

    // The flag records only a horizontal scroll: a vertical scroll returns at once, and when
    // neither bar took the wheel the event goes to Component's default handling, which passes it
    // up to the parent.
    bool used = false;

    if (auto* viewport = getViewport())
    {
        if (wheel.deltaX != 0.0f && viewport->getHorizontalScrollBar().isVisible())
        {
            viewport->getHorizontalScrollBar().mouseWheelMove (e, wheel);
            used = true;
        }

        if (wheel.deltaY != 0.0f && viewport->getVerticalScrollBar().isVisible())
        {
            viewport->getVerticalScrollBar().mouseWheelMove (e, wheel);
            return;
        }
    }

    if (! used)
        juce::Component::mouseWheelMove (e, wheel);
}

//==============================================================================
PresetCalloutContent::PresetCalloutContent (std::vector<PresetMenuEntry> rows,
                                            std::function<void (const juce::String&)> chosen,
                                            std::function<void()> save,
                                            std::function<void()> remove,
                                            bool canDelete,
                                            PresetGroupExpansion* expanded,
                                            juce::Component* owner,
                                            std::function<void()> close)
    : allRows (std::move (rows)),
      expandedGroups (expanded),
      expansionOwner (owner),
      onCloseMenu (std::move (close)),
      onPresetChosen (std::move (chosen)),
      onSavePreset (std::move (save)),
      onDeletePreset (std::move (remove)),
      canDeleteCurrent (canDelete)
{
    // This is called before the list is laid out, when the viewport may have no viewed component
    // yet; the list's resized retries until registration succeeds.
    list.listenToRows();

    setOpaque (false);
    addAndMakeVisible (list);
    list.setModel (this);
    list.setRowHeight (rowHeight);
    // A vertical single step equals one row, so stepped scrolling moves row by row; a horizontal
    // step is 20 pixels.
    list.getViewport()->setSingleStepSizes (20, rowHeight);
    list.setMultipleSelectionEnabled (false);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);

    auto& scrollBar = list.getVerticalScrollBar();
    scrollBar.setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    scrollBar.setColour (juce::ScrollBar::trackColourId, juce::Colour (0xFF383838));

    addChildComponent (warningLabel);

    // New groups enter the map expanded before the first rebuild, and the whole map is then copied
    // into ownExpandedGroups so that expansion() has a fallback.
    addNewPresetGroupsExpanded (allRows, expansion());
    ownExpandedGroups = expansion();   // carries on from here should the window go first
    rebuildVisibleRows ({});

    // The row is selected now, but the scroll waits for resized, when the viewport has a real
    // height to work the scroll top out against.
    if (const auto current = findCurrentPresetRow (visibleRows); current >= 0)
    {
        list.selectRow (current, true, true);
        scrollToCurrentPending = true;
    }

    setWantsKeyboardFocus (true);
}

PresetCalloutContent::~PresetCalloutContent()
{
    // The model is detached first so the list stops calling back into this object while its
    // members are being destroyed.
    list.setModel (nullptr);
}

PresetGroupExpansion& PresetCalloutContent::expansion()
{
    // The owner's map is used only while both it and the owner pointer are set; otherwise the
    // private copy holds the state.
    if (expandedGroups != nullptr && expansionOwner != nullptr)
        return *expandedGroups;

    return ownExpandedGroups;
}

int PresetCalloutContent::getNumRows()
{
    return (int) visibleRows.size();
}

bool PresetCalloutContent::isGroupExpanded (int row)
{
    // A row out of range reports itself as expanded, and so does a group that is missing from the
    // map, so unknown groups open by default.
    if (! juce::isPositiveAndBelow (row, (int) visibleRows.size()))
        return true;

    auto& map = expansion();
    const auto found = map.find (presetMenuGroupIdentity (visibleRows[(size_t) row]));
    return found == map.end() || found->second;
}

void PresetCalloutContent::toggleGroup (int row)
{
    if (! juce::isPositiveAndBelow (row, (int) visibleRows.size()))
        return;

    const auto identity = presetMenuGroupIdentity (visibleRows[(size_t) row]);
    const auto expanded = ! isGroupExpanded (row);
    // The new state is written to both maps so the private copy stays current should the owner's
    // map stop being used.
    expansion()[identity] = expanded;
    ownExpandedGroups[identity] = expanded;
    rebuildVisibleRows (identity);
}

void PresetCalloutContent::setViewTop (int y)
{
    if (auto* viewport = list.getViewport())
        viewport->setViewPosition (viewport->getViewPositionX(), y);
}

void PresetCalloutContent::scrollToRow (int row)
{
    setViewTop (presetMenuScrollTopForRow (row, getNumRows(), list.getViewport()->getHeight()));
}

void PresetCalloutContent::selectAndRevealCurrentRow()
{
    if (const auto current = findCurrentPresetRow (visibleRows); current >= 0)
    {
        list.selectRow (current, true, true);
        scrollToRow (current);
    }
    else
    {
        list.deselectAllRows();
    }
}

void PresetCalloutContent::rebuildVisibleRows (const juce::String& groupId)
{
    // The view position is saved before the rows change so that a plain rebuild can restore it; a
    // group toggle instead scrolls to that group's header and drops the selection.
    const auto remembered = list.getViewport()->getViewPosition();

    visibleRows = visiblePresetMenuRows (allRows, expansion());
    list.updateContent();
    // The content is resized to the new row count before any scrolling, so the scroll positions
    // below are worked out against the viewport's new height.
    fitHeightToRows();

    if (groupId.isNotEmpty())
    {
        const auto header = findPresetGroupHeaderRow (visibleRows, groupId);
        setViewTop (presetMenuScrollTopForHeader (header, getNumRows(), list.getViewport()->getHeight()));
        list.deselectAllRows();
    }
    else
    {
        list.getViewport()->setViewPosition (remembered);
        selectAndRevealCurrentRow();
    }

    repaint();
}

void PresetCalloutContent::repositionBox (juce::Point<int> topLeft)
{
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
    {
        box->setTopLeftPosition (topLeft);

        // A fade-in still running would put the old size back when it ends.
        auto& animator = juce::Desktop::getInstance().getAnimator();
        // Restarting the animation with the box's present bounds, full opacity and 120 ms replaces
        // its old end position.
        if (animator.isAnimating (box))
            animator.animateComponent (box, box->getBounds(), 1.0f, 120, false, 1.0, 1.0);

        // The box re-centres itself on its target when its content changes size: put it back
        // once more after that has settled.
        juce::Component::SafePointer<juce::CallOutBox> safeBox (box);
        // The one-millisecond timer runs on the message thread after the current call returns, and
        // the SafePointer skips the move if the box has been deleted in between.
        juce::Timer::callAfterDelay (1, [safeBox, topLeft]
        {
            if (auto* b = safeBox.getComponent())
                b->setTopLeftPosition (topLeft);
        });
    }
}

void PresetCalloutContent::fitHeightToRows()
{
    const auto wanted = presetMenuContentHeight (getNumRows());

    // If the wanted height is already the current height, nothing is resized, so a rebuild that
    // keeps the height never moves the box.
    if (wanted == getHeight())
        return;

    auto* box = findParentComponentOfClass<juce::CallOutBox>();

    // Before the content sits in a box, only the content itself is resized.
    if (box == nullptr)
    {
        setSize (getWidth(), wanted);
        return;
    }

    // The box's top-left corner is read before resizing because the box can re-centre on its
    // target when the content changes size; repositionBox puts it back.
    const auto topLeft = box->getPosition();
    setSize (getWidth(), wanted);
    box->setSize (getWidth(), wanted);
    repositionBox (topLeft);
}

void PresetCalloutContent::resized()
{
    // The install-problem flag is read on every layout; when it is set, the notice is measured at
    // the menu's inner width, and layoutPresetMenuContent still decides through showsNotice
    // whether the notice is shown.
    const bool showNotice = presetInstallHadProblems.load();
    int noticeHeight = 0;

    if (showNotice)
    {
        warningLabel.setFont (juce::Font (14.0f));
        warningLabel.setColour (juce::Label::textColourId, juce::Colours::white);
        warningLabel.setText (PresetMenuTexts::installProblemNotice, juce::dontSendNotification);
        warningLabel.refreshLayout();
        noticeHeight = warningLabel.getPreferredHeightForWidth (presetMenuInnerWidth (getWidth()));
    }

    const auto layout = layoutPresetMenuContent (getWidth(), getHeight(), showNotice, noticeHeight);
    warningLabel.setVisible (layout.showsNotice);

    if (layout.showsNotice)
        warningLabel.setBounds (layout.notice);

    list.setBounds (layout.list);

    // The scroll requested by the constructor runs once, at the first layout after construction,
    // when the viewport has a size.
    if (scrollToCurrentPending)
    {
        scrollToCurrentPending = false;
        selectAndRevealCurrentRow();
    }
}

void PresetCalloutContent::paint (juce::Graphics& g)
{
    auto style = calloutPanelStyle (calloutTint);
    style.cornerRadius = rowCornerRadius;
    paintPanel (g, getLocalBounds().toFloat(), style);
}

void PresetCalloutContent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (! juce::isPositiveAndBelow (row, (int) visibleRows.size()))
        return;

    const auto& entry = visibleRows[(size_t) row];
    const auto layout = presetRowPaintLayout (entry.kind, entry.isCurrent, width, height);

    // Hover is tested against the list's own hoverRow, and the background also depends on the row
    // kind, on the current and selected state and on whether deleting is allowed.
    switch (presetRowBackground (entry.kind, entry.isCurrent, row == list.hoverRow, selected, canDeleteCurrent))
    {
        case PresetRowBackground::dark:
            g.setColour (PresetMenuColours::dark);
            g.fillRoundedRectangle (layout.background.toFloat(), rowCornerRadius);
            break;
        case PresetRowBackground::hover:
            g.setColour (PresetMenuColours::hover);
            g.fillRoundedRectangle (layout.background.toFloat(), rowCornerRadius);
            break;
        case PresetRowBackground::none:
            break;
    }

    const auto strokeWhite = [&] (const juce::Path& path, juce::uint8 alpha)
    {
        g.setColour (juce::Colours::white.withAlpha (alpha));
        // Headers stroke their folder icon with a thinner line (1.6) than the check mark (2.0).
        g.strokePath (path, juce::PathStrokeType (entry.kind == PresetMenuEntryKind::groupHeader ? 1.6f : 2.0f,
                                                  juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };

    switch (entry.kind)
    {
        case PresetMenuEntryKind::groupHeader:
            g.setFont (makeMontserratBoldFont (18.0f));
            // The folder icon's alpha follows the group's expanded state.
            strokeWhite (makePresetFolderIconPath (layout.icon.toFloat()), presetFolderIconAlpha (isGroupExpanded (row)));
            break;

        case PresetMenuEntryKind::separator:
            g.setColour (PresetMenuColours::separator);
            g.drawLine (presetSeparatorLine (width, height), 1.0f);
            // Separators return early because they have no text.
            return;

        // Every other kind gets the medium font, and only the current preset row draws a check
        // mark.
        default:
            g.setFont (makeMontserratMediumFont (17.0f));
            if (entry.kind == PresetMenuEntryKind::preset && entry.isCurrent)
                strokeWhite (makePresetCheckMarkPath (layout.icon.toFloat()), 0xFF);
            break;
    }

    g.setColour (presetRowTextColour (entry.kind, canDeleteCurrent));
    g.drawText (presetRowText (entry.kind, entry.isCurrent, entry.label), layout.text, juce::Justification::centredLeft, true);
}

void PresetCalloutContent::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (! juce::isPositiveAndBelow (row, (int) visibleRows.size()))
        return;

    const auto kind = visibleRows[(size_t) row].kind;
    // A callback can close the menu and delete this content, so after each callback the object is
    // reached only through this SafePointer.
    juce::Component::SafePointer<PresetCalloutContent> self (this);

    const auto closeIfStillHere = [&self]
    {
        if (self != nullptr && self->onCloseMenu != nullptr)
        {
            // The callback is copied before it runs, so the std::function being called stays alive
            // even if running it destroys this object and its members.
            auto close = self->onCloseMenu;
            close();
        }
    };

    switch (kind)
    {
        case PresetMenuEntryKind::groupHeader:
            // A header toggle keeps the menu open and clears the selection that the click made.
            toggleGroup (row);
            list.deselectAllRows();
            break;

        case PresetMenuEntryKind::separator:
            list.deselectAllRows();
            break;

        case PresetMenuEntryKind::preset:
        {
            list.selectRow (row, true, true);
            const auto key = visibleRows[(size_t) row].id;
            if (onPresetChosen != nullptr)
            {
                // The callback is copied for the same reason: choosing a preset may delete this
                // content.
                auto chosen = onPresetChosen;
                chosen (key);
            }
            closeIfStillHere();
            break;
        }

        case PresetMenuEntryKind::savePreset:
            if (onSavePreset != nullptr)
            {
                auto save = onSavePreset;
                save();
            }
            closeIfStillHere();
            break;

        case PresetMenuEntryKind::deleteCurrentPreset:
            // Deleting also requires canDeleteCurrent, and the menu closes either way.
            if (onDeletePreset != nullptr && canDeleteCurrent)
            {
                auto remove = onDeletePreset;
                remove();
            }
            closeIfStillHere();
            break;

        default:
            break;
    }
}
