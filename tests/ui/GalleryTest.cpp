// Writes pictures of every widget at its real size on the window artwork to <build>/snapshots,
// for a reviewer to judge the look; checks only that each picture was drawn.

#include "tests/ui/WidgetTestSupport.h"

#include "assets/EmbeddedAssets.h"

#include "tests/support/ProcessorHarness.h"
#include "ui/BarButton.h"
#include "ui/EmbeddedFonts.h"
#include "ui/EphemeralOverlay.h"
#include "ui/InteractiveSlider.h"
#include "ui/LedMeters.h"
#include "ui/LookAndFeels.h"
#include "ui/PanelPainting.h"
#include "ui/WindowLayout.h"

namespace
{
    namespace layout = trovanello::layout;
    constexpr const auto& window = layout::window;

    // A child's bounds inside a backdrop that shows `area` of the window.
    juce::Rectangle<int> placedIn (juce::Rectangle<int> area, const layout::Box& child)
    {
        // Shifts a window-space box into the backdrop's own coordinates. For example, with `area`
        // at (100, 50) and a child box at (120, 70, 40, 30), the child lands at (20, 20, 40, 30).
        return child.toRectangle() - area.getPosition();
    }

    // textLight colours the callout card's entries. accentRed colours the big Jost labels, the
    // selector name, the version label and the white knob's value text.
    const juce::Colour textLight (0xFFE8E4D6), accentRed (0xFF8E232F);

    juce::Image background()
    {
        int size = 0;
        // findEmbeddedAsset fills in `size` and returns null when the asset is absent. In that
        // case an empty image comes back, and a Backdrop then shows only its fill colour.
        const char* data = findEmbeddedAsset ("TROVANELLO_BG_png", size);
        return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
    }

    // Paints the window artwork as it lies under `area` of the 752 x 480 window.
    struct Backdrop : public juce::Component
    {
        explicit Backdrop (juce::Rectangle<int> windowArea) : area (windowArea)
        {
            // The backdrop is exactly as large as the window area it shows, so a snapshot of it
            // holds that area and nothing more.
            setSize (area.getWidth(), area.getHeight());
        }

        void paint (juce::Graphics& g) override
        {
            // The fill goes first so any part the artwork does not cover (or all of it, if the
            // image failed to load) is painted, not left transparent.
            g.fillAll (juce::Colour (0xff1a1a1a));
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            // The artwork is halved and then moved by minus the area's origin. Image pixel (ix,
            // iy) lands at (ix / 2 - area.x, iy / 2 - area.y). With area at (100, 40), image pixel
            // (200, 80) lands at the backdrop's top-left corner.
            g.drawImageTransformed (image, juce::AffineTransform::scale (0.5f)
                                               .translated ((float) -area.getX(), (float) -area.getY()));
        }

        juce::Rectangle<int> area;
        // Each Backdrop loads the artwork as it is constructed, through background().
        juce::Image image = background();
    };

    // Pictures laid out in a grid with a caption under each, written as one PNG.
    class Sheet
    {
    public:
        void add (const juce::Image& image, const juce::String& caption)
        {
            // Cells keep insertion order, and that order alone decides each picture's row and
            // column in write().
            cells.push_back ({ image, caption });
        }

        void add (juce::Component& c, const juce::String& caption)
        {
            // The snapshot is taken at once, at scale 1 and with children. Later changes to the
            // component never show, and the caller may destroy it right after adding.
            add (c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f), caption);
        }

        // `columns` must be above zero, since it is used as a divisor and modulus below.
        juce::File write (const juce::String& name, int columns)
        {
            const int pad = 16, captionHeight = 22;
            std::vector<int> columnWidths ((size_t) columns, 0);
            // The row count is the cell count divided by columns, rounded up. For example, 17
            // cells in 7 columns gives (17 + 6) / 7 = 3 rows.
            std::vector<int> rowHeights ((size_t) ((int) cells.size() + columns - 1) / (size_t) columns, 0);

            for (size_t i = 0; i < cells.size(); ++i)
            {
                auto& w = columnWidths[i % (size_t) columns];
                auto& h = rowHeights[i / (size_t) columns];
                // A column is as wide as its widest picture and never narrower than 120, so short
                // pictures still leave room for their caption.
                w = juce::jmax (w, cells[i].image.getWidth(), 120);
                // A row is as tall as its tallest picture, so every caption in the row sits on the
                // same line.
                h = juce::jmax (h, cells[i].image.getHeight());
            }

            int width = pad, height = pad;
            // The total width is a leading pad plus each column and its trailing pad. For example,
            // two columns of 120 and 200 give 16 + 136 + 216 = 368.
            for (auto w : columnWidths) width += w + pad;
            // Each row also reserves captionHeight for its captions. One 100-high row gives 16 +
            // 100 + 22 + 16 = 154.
            for (auto h : rowHeights) height += h + captionHeight + pad;

            juce::Image sheet (juce::Image::RGB, width, height, true);
            juce::Graphics g (sheet);
            g.fillAll (juce::Colour (0xff26272b));
            // One font serves every caption on the sheet.
            g.setFont (makeMontserratMediumFont (13.0f));

            int y = pad;
            for (size_t row = 0; row < rowHeights.size(); ++row)
            {
                int x = pad;
                for (size_t col = 0; col < (size_t) columns; ++col)
                {
                    const size_t i = row * (size_t) columns + col;
                    // The last row may be partial. Empty slots are skipped, but x still advances,
                    // so the columns stay aligned.
                    if (i < cells.size())
                    {
                        g.drawImageAt (cells[i].image, x, y);
                        g.setColour (juce::Colour (0xffb8b8b8));
                        // The caption sits 2 below the row's tallest picture and is 18 high. It is
                        // clipped to the column width, with an ellipsis when too long.
                        g.drawText (cells[i].caption, x, y + rowHeights[row] + 2, columnWidths[col], captionHeight - 4,
                                    juce::Justification::centredLeft, true);
                    }
                    x += columnWidths[col] + pad;
                }
                y += rowHeights[row] + captionHeight + pad;
            }

            // The returned file is what expectDrawn checks.
            return widgettest::writeSnapshot (sheet, name);
        }

        size_t size() const { return cells.size(); }

    private:
        struct Cell { juce::Image image; juce::String caption; };
        std::vector<Cell> cells;
    };

    void expectDrawn (const juce::File& file)
    {
        // A missing file, or one of 1000 bytes or fewer, fails the test. The path is printed on
        // failure so the reviewer can find it.
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_GT (file.getSize(), 1000) << file.getFullPathName();
    }

    // A knob or fader as the editor sets it up.
    void setupFaceKnob (juce::Component& parent, InteractiveSlider& knob, const juce::String& type,
                        double lo, double hi, float fontHeight, bool bold, bool jost)
    {
        // The range and fonts are set after setupKnob, so the values given here are the ones the
        // picture shows.
        setupKnob (parent, knob, type);
        knob.setRange (lo, hi);
        knob.valueFontHeight = fontHeight;
        knob.useBoldFont = bold;
        knob.useJostFont = jost;
    }

    juce::String decibels (double v)
    {
        auto t = juce::String (v, 1);
        // One decimal, with a negative value that prints as "-0.0" shown as "0.0". For example,
        // -6.5 gives "-6.5dB", and 0 gives "0.0dB".
        return (t == "-0.0" ? juce::String ("0.0") : t) + "dB";
    }
}

class Gallery : public ::testing::Test
{
protected:
    // The embedded fonts are made the default for the length of each test, so text draws with the
    // same faces on every machine.
    ScopedEmbeddedFontsDefault fonts;
    // One look-and-feel per test is shared by every widget. Each widget attaches it for drawing
    // and detaches it again before the widget goes away.
    Kov1176LookAndFeel lnf;
};

TEST_F (Gallery, Knobs)
{
    Sheet sheet;
    struct KnobKind { const char* type; juce::Rectangle<int> area; double lo, hi; float fontHeight; const char* caption; };
    // Five knob kinds, each shot at three positions, make 15 cells. The two value-highlight shots
    // below bring the sheet to 17.
    const KnobKind kinds[] = {
        { "red", window.driveKnob.toRectangle(), 0.0, 100.0, 32.0f, "DRIVE red 128" },
        { "white", window.ceilingKnob.toRectangle(), -48.0, 0.0, 32.0f, "CEILING white 128" },
        { "black", window.midKnob.toRectangle(), -60.5, 12.0, 14.0f, "mid black 64" },
        { "black", window.lpfKnob.toRectangle(), 1000.0, 20000.0, 14.0f, "LPF black 64" },
        { "orange", window.hpfKnob.toRectangle(), 0.0, 1.0, 14.0f, "orange 64" },
    };

    for (const auto& k : kinds)
    {
        for (double position : { 0.0, 0.5, 1.0 })
        {
            Backdrop backdrop (k.area);
            InteractiveSlider knob;
            // Bold and Jost fonts are chosen only for the big knobs: here only the 32-high kinds
            // pass the 20 test.
            setupFaceKnob (backdrop, knob, k.type, k.lo, k.hi, k.fontHeight, k.fontHeight > 20.0f, k.fontHeight > 20.0f);
            knob.setLookAndFeel (&lnf);
            knob.setBounds (backdrop.getLocalBounds());
            // The position maps linearly onto the range. The mid knob (-60.5 to 12) at 0.5 is set
            // to -60.5 + 72.5 * 0.5 = -24.25.
            knob.setValue (k.lo + (k.hi - k.lo) * position, juce::dontSendNotification);
            sheet.add (backdrop, juce::String (k.caption) + " @" + juce::String (position, 1));
            knob.setLookAndFeel (nullptr);
        }
    }

    // The value highlight over the big knobs, as while turning them.
    for (auto* type : { "red", "white" })
    {
        // Both types are shot over the drive knob's artwork, so the white knob appears there too.
        Backdrop backdrop (window.driveKnob.toRectangle());
        InteractiveSlider knob;
        setupFaceKnob (backdrop, knob, type, -48.0, 0.0, 32.0f, true, true);
        knob.valueFormatter = decibels;
        if (juce::String (type) == "white")
            knob.setColour (juce::Slider::textBoxTextColourId, accentRed);
        knob.setLookAndFeel (&lnf);
        knob.setBounds (backdrop.getLocalBounds());
        // With the decibels formatter, -6.5 is shown as "-6.5dB".
        knob.setValue (-6.5, juce::dontSendNotification);
        // This shows the highlight at full strength at once, with no need for a drag or an
        // animation to run.
        knob.showFullHighlight();
        sheet.add (backdrop, juce::String (type) + " value shown");
        knob.setLookAndFeel (nullptr);
    }

    // The 17 cells in 7 columns make 3 rows. The first three columns hold the three positions of a
    // knob kind, so each kind spans three neighbouring cells of a row.
    expectDrawn (sheet.write ("gallery-knobs", 3 * 2 + 1));
}

TEST_F (Gallery, FadersAndSelector)
{
    Sheet sheet;

    // A fader with its name label under it, and a margin around both.
    const auto faderArea = [] (const layout::Box& fader, const layout::Box& label)
    {
        // The fader and its label are joined into one area, with 6 added above and below but
        // nothing at the sides.
        return fader.toRectangle().getUnion (label.toRectangle()).expanded (0, 6);
    };

    for (double value : { -24.0, 0.0, 24.0 })
    {
        const auto area = faderArea (window.inputKnob, window.knobLabels[layout::inLabel]);
        Backdrop backdrop (area);
        InteractiveSlider fader;
        setupFaceKnob (backdrop, fader, "sliderBlue", -24.0, 24.0, 13.0f, true, true);
        fader.setLookAndFeel (&lnf);
        // The fader keeps its window position, shifted into the backdrop by placedIn. The label is
        // placed the same way, so the two keep their real spacing.
        fader.setBounds (placedIn (area, window.inputKnob));
        fader.setValue (value, juce::dontSendNotification);
        juce::Label label ({}, "in");
        label.setFont (makeMontserratMediumFontNoFallback (18.0f));
        label.setColour (juce::Label::textColourId, juce::Colours::black);
        label.setJustificationType (juce::Justification::centred);
        label.setBounds (placedIn (area, window.knobLabels[layout::inLabel]));
        backdrop.addAndMakeVisible (label);
        sheet.add (backdrop, "input fader " + decibels (value));
        fader.setLookAndFeel (nullptr);
    }

    {
        const auto area = faderArea (window.outputKnob, window.knobLabels[layout::outLabel]);
        Backdrop backdrop (area);
        InteractiveSlider fader;
        // The output fader is drawn with the plain "slider" type, for comparison with the blue one
        // above.
        setupFaceKnob (backdrop, fader, "slider", -24.0, 24.0, 13.0f, true, true);
        fader.setLookAndFeel (&lnf);
        fader.setBounds (placedIn (area, window.outputKnob));
        fader.setValue (6.0, juce::dontSendNotification);
        sheet.add (backdrop, "plain fader +6");
        fader.setLookAndFeel (nullptr);
    }

    // The ten names are indexed by the selector value, matching its range of 0 to 9 in steps of 1.
    const char* names[] = { "HARD", "SOFT", "TUBE", "TAPE", "DIODE", "FET", "IRON", "CONSOLE", "EXCITER", "CRUSH" };

    // The first, a middle and the last mode are shown.
    for (int mode : { 0, 4, 9 })
    {
        const auto area = window.clipModeSlider.toRectangle().getUnion (window.clipModeLabel.toRectangle()).expanded (0, 4);
        Backdrop backdrop (area);
        InteractiveSlider selector;
        backdrop.addAndMakeVisible (selector);
        selector.setSliderStyle (juce::Slider::LinearHorizontal);
        selector.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        selector.setRange (0.0, 9.0, 1.0);
        // The selector is set up by hand, not through setupFaceKnob. Its drawing type is given by
        // the "knob_type" property, and the value highlight is turned off.
        selector.getProperties().set ("knob_type", "tube_mode_slider");
        selector.valueHighlightEnabled = false;
        selector.setLookAndFeel (&lnf);
        selector.setBounds (placedIn (area, window.clipModeSlider));
        selector.setValue (mode, juce::dontSendNotification);

        juce::Label name ({}, names[mode]);
        name.setFont (makeJostFontNoFallback (32.0f));
        name.setColour (juce::Label::textColourId, accentRed);
        name.setJustificationType (juce::Justification::centred);
        name.setBounds (placedIn (area, window.clipModeLabel));
        backdrop.addAndMakeVisible (name);
        sheet.add (backdrop, "clip mode " + juce::String (mode));
        selector.setLookAndFeel (nullptr);
    }

    // Three input faders, one plain fader and three selector positions make 7 cells, laid out in 4
    // columns over 2 rows.
    expectDrawn (sheet.write ("gallery-faders-selector", 4));
}

TEST_F (Gallery, BarButtons)
{
    Sheet sheet;
    // This is a fake clock for the bars' animation. It only moves when hover() advances it, so
    // each picture does not depend on real time.
    juce::uint32 now = 1000;

    const auto make = [&] (const juce::String& text, bool accent, float fontHeight = 15.0f)
    {
        auto bar = std::make_unique<BarButton> (text, makeMontserratMediumFontNoFallback (fontHeight));
        bar->setText (text);
        bar->accentStyle = accent;
        bar->setCornerRadius (12.0f);
        bar->setSize (layout::advancedPanelChildren.deltaButton.width, layout::advancedPanelChildren.deltaButton.height);
        // The clock is captured by reference, so every bar sees each later advance of `now`.
        bar->millisecondClock = [&] { return now; };
        return bar;
    };

    // The pointer over the bar: the button state a real mouse would give, and the animated level.
    const auto hover = [&] (BarButton& bar)
    {
        bar.setVisible (true);   // becoming visible later would reset the state from the real mouse
        // The hover state is set directly, with no real pointer. The level animation is then run
        // by one timer tick, 300 ms later on the fake clock.
        bar.setState (juce::Button::buttonOver);
        bar.animateLevelTo (1.0f);
        now += 300;
        bar.timerCallback();
    };

    // Top-row bars over the title strip; accent bars inside a panel, where the editor puts them.
    const auto shoot = [&] (BarButton& bar, const juce::String& caption)
    {
        // The accent style alone decides where a bar is shot: inside an advanced panel, or over
        // the title strip at the expander button.
        const bool inPanel = bar.accentStyle;
        // A panel bar gets 16 at the sides and 12 above and below, from the panel's window origin.
        // A top-row bar gets 8 all round, from 8 above and left of the expander button.
        Backdrop backdrop (inPanel ? juce::Rectangle<int> (window.advancedPanel.x, window.advancedPanel.y, bar.getWidth() + 32, bar.getHeight() + 24)
                                   : juce::Rectangle<int> (window.expanderButton.x - 8, window.expanderButton.y - 8, bar.getWidth() + 16, bar.getHeight() + 16));
        // The panel is always built, but it is only shown when the bar belongs inside it.
        AdvancedPanel panel;

        if (inPanel)
        {
            backdrop.addAndMakeVisible (panel);
            panel.setBounds (backdrop.getLocalBounds());
            panel.addAndMakeVisible (bar);
            bar.setTopLeftPosition (16, 12);
        }
        else
        {
            backdrop.addAndMakeVisible (bar);
            bar.setTopLeftPosition (8, 8);
        }

        sheet.add (backdrop, caption);
        // The bar is owned by the caller and outlives this call. It is left without a parent once
        // the lambda's backdrop and panel are gone.
        bar.getParentComponent()->removeChildComponent (&bar);
    };

    // Plain look: the top row.
    for (auto state : { 0, 1, 2, 3 })
    {
        auto bar = make ("BYP", false, 18.0f);
        bar->setSize (window.bypassButton.width, window.bypassButton.height);
        if (state == 1) hover (*bar);
        if (state == 2) bar->setSelected (true);
        if (state == 3) bar->setEnabled (false);
        // The state number picks both the change applied above and the caption. For example, state
        // 2 is shot as "plain selected".
        shoot (*bar, juce::StringArray { "plain", "plain hover", "plain selected", "plain disabled" }[state]);
    }

    {
        auto a = make ("A", false, 18.0f), b = make ("B", false, 18.0f);
        // In the order top-left, top-right, bottom-left, bottom-right, A rounds its left corners
        // and B its right ones, so the pair reads as one split bar.
        a->setCornerRadii (12, 0, 12, 0); b->setCornerRadii (0, 12, 0, 12);
        a->setSelected (true);
        // The area covers both slot buttons, with 8 added on every side.
        const auto area = window.slotAButton.toRectangle().getUnion (window.slotBButton.toRectangle()).expanded (8);
        Backdrop backdrop (area);
        backdrop.addAndMakeVisible (*a); backdrop.addAndMakeVisible (*b);
        a->setBounds (placedIn (area, window.slotAButton)); b->setBounds (placedIn (area, window.slotBButton));
        sheet.add (backdrop, "A selected | B");
    }

    struct RoleCase { const char* role; int mode; const char* text; bool light; };
    // Fifteen roles, each shot plain and hovered, make 30 cells. A mode of -1 marks a role that
    // has no mode index.
    const RoleCase roles[] = {
        { "oversampling", 0, "ZERO", false }, { "oversampling", 1, "HQ", false }, { "oversampling", 2, "ULTRA", false },
        { "clip", 0, "OFF", false }, { "clip", 1, "SAFE", false }, { "clip", 2, "AGGRO", false },
        { "tube", 0, "TUBE 0", false }, { "tube", 1, "TUBE 1", false }, { "tube", 2, "TUBE 2", false }, { "tube", 3, "TUBE 3", false },
        { "manual", -1, "MANUAL", true }, { "website", -1, "WEBSITE", true }, { "shortcut", -1, "SHORTCUTS", true },
        { "", -1, "STEREO", true }, { "", -1, "DELTA: OFF", true },
    };

    for (const auto& r : roles)
    {
        for (bool hovered : { false, true })
        {
            auto bar = make (r.text, true);
            bar->forceLightText = r.light;
            bar->getProperties().set ("role", r.role);
            // modeIndex is set only for roles that have modes. Bars with -1 carry no such property
            // at all.
            if (r.mode >= 0) bar->getProperties().set ("modeIndex", r.mode);
            if (hovered)
                hover (*bar);
            // The caption is the role, or "none" when the role is empty, then the mode and the
            // hover mark. For example, "clip 2 hover" or "none hover".
            shoot (*bar, (juce::String (r.role).isEmpty() ? juce::String ("none") : juce::String (r.role)) + (r.mode >= 0 ? " " + juce::String (r.mode) : juce::String())
                             + (hovered ? " hover" : ""));
        }
    }

    {
        auto dialog = make ("CONFIRM", true);
        dialog->forceLightText = true;
        dialog->accentHover = true;
        hover (*dialog);
        shoot (*dialog, "dialog button hover");

        auto disabled = make ("ULTRA", true);
        disabled->getProperties().set ("role", "oversampling");
        disabled->setEnabled (false);
        shoot (*disabled, "disabled accent");
    }

    // The preset display with a name too long for it.
    {
        const auto area = window.previousPresetButton.toRectangle().getUnion (window.nextPresetButton.toRectangle()).expanded (8);
        Backdrop backdrop (area);
        auto prev = make ("<", false, 18.0f), next = make (">", false, 18.0f);
        auto display = make ("Factory/Get That Loop Singing Through The Whole Mix", false, 17.0f);
        for (auto* b : { prev.get(), next.get(), display.get() }) b->forceLightText = true;
        prev->setBounds (placedIn (area, window.previousPresetButton)); prev->setCornerRadii (12, 0, 12, 0);
        display->setBounds (placedIn (area, window.presetDisplayButton)); display->setCornerRadius (0.0f);
        next->setBounds (placedIn (area, window.nextPresetButton)); next->setCornerRadii (0, 12, 0, 12);
        // The name is cut to the display's width with that bar's own font. The expectation below
        // checks that the cut really happened.
        display->setText (fitTextWithEllipsis ("Get That Loop Singing Through The Whole Mix", display->getFont(), display->getWidth()));
        for (auto* b : { prev.get(), display.get(), next.get() }) backdrop.addAndMakeVisible (*b);
        sheet.add (backdrop, "preset bar, long name cut");
        EXPECT_TRUE (display->getButtonText().endsWith ("..."));

        // The text keeps its leading and trailing spaces, and this bar is marked as the preset
        // display, to show how such text is drawn when disabled.
        auto shown = make (" A Preset Name That Is Much Too Long For The Bar ", true, 17.0f);
        shown->getProperties().set ("isPresetDisplay", true);
        shown->setEnabled (false);
        shown->setSize (220, 34);
        shoot (*shown, "disabled preset display, spaces kept");
    }

    // 4 plain bars, 1 slot pair, 30 role bars, 2 more accent bars and 2 preset pictures make 39
    // cells, laid out in 6 columns over 7 rows.
    expectDrawn (sheet.write ("gallery-bar-buttons", 6));
}

TEST_F (Gallery, Meters)
{
    Sheet sheet;
    trovanello::test::ProcessorHarness harness;
    // The harness's meterFeed is the only source both meters read from here, so writing to it sets
    // what they show.
    auto& p = *harness;

    struct Level { float gr, peak; const char* caption; };
    for (const auto& level : { Level { 0.0f, -100.0f, "silent" }, Level { -1.5f, -24.0f, "GR -1.5 / peak -24" },
                               Level { -6.0f, -8.5f, "GR -6 / peak -8.5" }, Level { -14.0f, -2.0f, "GR -14 / peak -2" },
                               Level { -30.0f, 1.0f, "GR -30 / peak +1" } })
    {
        // Each level gets two backdrops, one per meter, each with 16 at the sides and 8 above and
        // below.
        const auto leftArea = window.gainReductionMeter.toRectangle().expanded (16, 8);
        const auto rightArea = window.peakMeter.toRectangle().expanded (16, 8);
        Backdrop backdrop (leftArea);
        Backdrop right (rightArea);
        GRLedBar gr (p.meterFeed);
        PeakLedBar peak (p.meterFeed);
        backdrop.addAndMakeVisible (gr);
        right.addAndMakeVisible (peak);
        gr.setBounds (placedIn (leftArea, window.gainReductionMeter));
        peak.setBounds (placedIn (rightArea, window.peakMeter));

        // Forty ticks each write the same values and bump blockCounter. This gives the meters many
        // fresh blocks in a row to settle on the level.
        for (int tick = 0; tick < 40; ++tick)
        {
            p.meterFeed.gainReductionDb[0] = level.gr;
            // The second channel differs from the first. At GR -6 and peak -8.5, it gets -4.8 and
            // -11.5.
            p.meterFeed.gainReductionDb[1] = level.gr * 0.8f;
            p.meterFeed.outputPeakDb[0] = level.peak;
            p.meterFeed.outputPeakDb[1] = level.peak - 3.0f;
            p.meterFeed.transportState = 2;
            p.meterFeed.blockCounter.fetch_add (1);
            gr.timerCallback();
            peak.timerCallback();
        }

        sheet.add (backdrop, juce::String ("GR ") + level.caption);
        sheet.add (right, juce::String ("peak ") + level.caption);
    }

    // Five levels with two meters each make 10 cells, all on one row: GR and peak alternate, level
    // by level.
    expectDrawn (sheet.write ("gallery-meters", 10));
}

TEST_F (Gallery, PanelsAndOverlays)
{
    Sheet sheet;

    {
        // The panel is shown with 16 of artwork around it on every side.
        const auto area = window.advancedPanel.toRectangle().expanded (16);
        Backdrop backdrop (area);
        AdvancedPanel panel;
        backdrop.addAndMakeVisible (panel);
        panel.setBounds (placedIn (area, window.advancedPanel));

        std::vector<std::unique_ptr<BarButton>> buttons;
        const char* texts[] = { "HQ", "STEREO", "M/S: PRE", "SAFE", "DELTA: OFF" };
        const char* roles[] = { "oversampling", "", "", "clip", "" };
        const layout::Box buttonBounds[] = { layout::advancedPanelChildren.oversamplingButton, layout::advancedPanelChildren.dualMonoButton,
                                             layout::advancedPanelChildren.midSideButton, layout::advancedPanelChildren.safeModeButton,
                                             layout::advancedPanelChildren.deltaButton };
        // The five buttons come from three parallel arrays indexed together. A button with an
        // empty role gets light text, and all five carry mode index 1.
        for (int i = 0; i < 5; ++i)
        {
            auto b = std::make_unique<BarButton> (texts[i], makeMontserratMediumFontNoFallback (15.0f));
            b->setText (texts[i]);
            b->accentStyle = true;
            b->forceLightText = juce::String (roles[i]).isEmpty();
            b->setCornerRadius (12.0f);
            b->getProperties().set ("role", roles[i]);
            b->getProperties().set ("modeIndex", 1);
            panel.addAndMakeVisible (*b);
            b->setBounds (buttonBounds[i].toRectangle());
            // The vector keeps the buttons alive until the panel has been snapshot.
            buttons.push_back (std::move (b));
        }

        juce::Label version ({}, "TROVANELLO v1.5.0");
        version.setFont (makeMontserratBoldFontNoFallback (16.0f));
        version.setColour (juce::Label::textColourId, accentRed);
        version.setJustificationType (juce::Justification::centred);
        version.setBounds (layout::advancedPanelChildren.versionLabel.toRectangle());
        panel.addAndMakeVisible (version);
        sheet.add (backdrop, "advanced panel");
    }

    {
        // A 300 by 240 patch of the window, taken 150 right of and 40 below the top-left corner,
        // with a 260 by 200 card 20 in from its top-left corner.
        Backdrop backdrop ({ 150, 40, 300, 240 });
        struct CalloutCard : public juce::Component
        {
            void paint (juce::Graphics& g) override
            {
                auto style = calloutPanelStyle (juce::Colour (0xff4c4c4c));
                style.cornerRadius = 12.0f;
                paintPanel (g, getLocalBounds().toFloat(), style);
                g.setColour (textLight);
                g.setFont (makeMontserratMediumFontNoFallback (15.0f));
                g.drawText ("Factory", 20, 16, 200, 20, juce::Justification::centredLeft);
                g.drawText ("User", 20, 44, 200, 20, juce::Justification::centredLeft);
            }
        } card;
        backdrop.addAndMakeVisible (card);
        card.setBounds (20, 20, 260, 200);
        sheet.add (backdrop, "callout panel");
    }

    {
        Backdrop backdrop (window.monoBackground.toRectangle());
        EphemeralOverlay dimmer;
        backdrop.addAndMakeVisible (dimmer);
        dimmer.setBounds (window.bypassDimmer.toRectangle());
        dimmer.setOverlayColour (juce::Colours::black);
        dimmer.setCornerRadius (0.0f);
        dimmer.show (0.8f);
        // Twenty ticks are run by hand to take the dimmer's fade on. No real timer runs in the
        // test.
        for (int i = 0; i < 20; ++i) dimmer.timerCallback();

        EphemeralOverlay flash;
        backdrop.addAndMakeVisible (flash);
        flash.setBounds (window.presetDisplayButton.toRectangle());
        flash.setOverlayColour (juce::Colours::white);
        flash.setCornerRadius (0.0f);
        flash.pulse (60, 260, 0.35f, 1);
        // Four ticks are run, for the state the caption calls the flash's peak. The slot overlay
        // below is ticked the same way.
        for (int i = 0; i < 4; ++i) flash.timerCallback();

        EphemeralOverlay slot;
        backdrop.addAndMakeVisible (slot);
        slot.setBounds (window.slotAButton.toRectangle());
        slot.setOverlayColour (juce::Colours::white);
        slot.setCornerRadii (12, 0, 12, 0);
        slot.pulse (60, 260, 0.4f, 2);
        for (int i = 0; i < 4; ++i) slot.timerCallback();

        sheet.add (backdrop, "bypass dimmer 0.8, load flash and slot flash at their peak");
    }

    // Three cells in 2 columns make 2 rows.
    expectDrawn (sheet.write ("gallery-panels-overlays", 2));
}

TEST_F (Gallery, WholeFace)
{
    // Every widget at its place in the 752 x 480 window, to judge the artwork as a whole.
    trovanello::test::ProcessorHarness harness;
    Backdrop face (window.monoBackground.toRectangle());
    // The look-and-feel is set on the face, so every child added to it draws with the same look.
    // It is removed from the face at the end.
    face.setLookAndFeel (&lnf);

    InteractiveSlider input, output, ceiling, drive, mid, side, hpf, lpf, selector;
    setupFaceKnob (face, input, "sliderBlue", -24, 24, 13, true, true);
    setupFaceKnob (face, output, "sliderBlue", -24, 24, 13, true, true);
    setupFaceKnob (face, ceiling, "white", -48, 0, 32, true, true);
    setupFaceKnob (face, drive, "red", 0, 100, 32, true, true);
    for (auto* k : { &mid, &side, &hpf, &lpf })
        setupFaceKnob (face, *k, "black", 0, 1, 14, false, false);

    input.setBounds (window.inputKnob.toRectangle());     input.setValue (3.0);
    output.setBounds (window.outputKnob.toRectangle());   output.setValue (-1.5);
    hpf.setBounds (window.hpfKnob.toRectangle());         hpf.setValue (0.0);
    mid.setBounds (window.midKnob.toRectangle());         mid.setValue (0.5);
    side.setBounds (window.sideKnob.toRectangle());       side.setValue (0.7);
    lpf.setBounds (window.lpfKnob.toRectangle());         lpf.setValue (1.0);
    drive.setBounds (window.driveKnob.toRectangle());     drive.setValue (35.0);
    ceiling.setBounds (window.ceilingKnob.toRectangle()); ceiling.setValue (-0.3);

    face.addAndMakeVisible (selector);
    selector.setSliderStyle (juce::Slider::LinearHorizontal);
    selector.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    selector.setRange (0.0, 9.0, 1.0);
    selector.getProperties().set ("knob_type", "tube_mode_slider");
    selector.setBounds (window.clipModeSlider.toRectangle());
    selector.setValue (2.0);

    // The array owns the labels and deletes them at the end of the test.
    juce::OwnedArray<juce::Label> labels;
    const auto addLabel = [&] (const juce::String& text, const layout::Box& r, juce::Font f, juce::Colour c)
    {
        auto* l = labels.add (new juce::Label ({}, text));
        l->setFont (f);
        l->setColour (juce::Label::textColourId, c);
        l->setJustificationType (juce::Justification::centred);
        l->setBounds (r.toRectangle());
        face.addAndMakeVisible (l);
    };
    const auto& labelBounds = window.knobLabels;
    addLabel ("in", labelBounds[layout::inLabel], makeMontserratMediumFontNoFallback (18), juce::Colours::black);
    addLabel ("out", labelBounds[layout::outLabel], makeMontserratMediumFontNoFallback (18), juce::Colours::black);
    addLabel ("CEILING", labelBounds[layout::ceilingLabel], makeJostFontNoFallback (32), accentRed);
    addLabel ("DRIVE", labelBounds[layout::driveLabel], makeJostFontNoFallback (32), accentRed);
    addLabel ("mid", labelBounds[layout::midLabel], makeMontserratMediumFontNoFallback (18), juce::Colours::black);
    addLabel ("side", labelBounds[layout::sideLabel], makeMontserratMediumFontNoFallback (18), juce::Colours::black);
    // The clip mode label's box is passed in as it is, not through knobLabels.
    addLabel ("TUBE", window.clipModeLabel, makeJostFontNoFallback (32), accentRed);

    juce::OwnedArray<BarButton> bars;
    const auto addBar = [&] (const juce::String& text, const layout::Box& r, float fontHeight,
                             float tl, float tr, float bl, float br)
    {
        // The array owns each bar. The raw pointer is returned so a call can set one more property
        // on it in place.
        auto* b = bars.add (new BarButton (text, makeMontserratMediumFontNoFallback (fontHeight)));
        b->setText (text);
        b->setBounds (r.toRectangle());
        b->setCornerRadii (tl, tr, bl, br);
        face.addAndMakeVisible (b);
        return b;
    };
    addBar ("<", window.previousPresetButton, 18, 12, 0, 12, 0)->forceLightText = true;
    addBar ("Factory/Default", window.presetDisplayButton, 17, 0, 0, 0, 0)->forceLightText = true;
    addBar (">", window.nextPresetButton, 18, 0, 12, 0, 12)->forceLightText = true;
    addBar ("A", window.slotAButton, 18, 12, 0, 12, 0)->setSelected (true);
    addBar ("B", window.slotBButton, 18, 0, 12, 0, 12);
    addBar ("+", window.expanderButton, 23, 12, 12, 12, 12);
    addBar ("BYP", window.bypassButton, 18, 12, 12, 12, 12);

    GRLedBar gr (harness->meterFeed);
    PeakLedBar peak (harness->meterFeed);
    face.addAndMakeVisible (gr);
    face.addAndMakeVisible (peak);
    gr.setBounds (window.gainReductionMeter.toRectangle());
    peak.setBounds (window.peakMeter.toRectangle());
    // As in the Meters test, forty ticks of fixed values let the meters settle.
    for (int tick = 0; tick < 40; ++tick)
    {
        harness->meterFeed.gainReductionDb[0] = -4.5f;
        harness->meterFeed.gainReductionDb[1] = -3.2f;
        harness->meterFeed.outputPeakDb[0] = -6.0f;
        harness->meterFeed.outputPeakDb[1] = -7.5f;
        harness->meterFeed.transportState = 2;
        harness->meterFeed.blockCounter.fetch_add (1);
        gr.timerCallback();
        peak.timerCallback();
    }

    expectDrawn (widgettest::writeSnapshot (face.createComponentSnapshot (face.getLocalBounds(), true, 1.0f), "gallery-face"));
    // The same face is written a second time at scale 2, to judge the artwork and text at double
    // density.
    expectDrawn (widgettest::writeSnapshot (face.createComponentSnapshot (face.getLocalBounds(), true, 2.0f), "gallery-face-2x"));

    face.setLookAndFeel (nullptr);
}
