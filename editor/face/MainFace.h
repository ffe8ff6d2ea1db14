#pragma once

#include "editor/WindowDoors.h"
#include "ui/InteractiveSlider.h"
#include "ui/LedMeters.h"
#include "ui/WindowLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class ParameterDoor;

// The main face's widgets, in the window's construction order.
struct MainFaceWidgets
{
    explicit MainFaceWidgets (const MeterFeed& meters) : peakMeter (meters), gainReductionMeter (meters) {}

    juce::Label& midLabel() noexcept { return knobLabels[trovanello::layout::midLabel]; }
    juce::Label& sideLabel() noexcept { return knobLabels[trovanello::layout::sideLabel]; }

    InteractiveSlider inputKnob, outputKnob, ceilingKnob, driveKnob, midKnob, sideKnob, hpfKnob, lpfKnob;
    std::array<juce::Label, trovanello::layout::knobLabelCount> knobLabels;
    InteractiveSlider clipModeSlider;
    juce::Label clipModeLabel;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    std::unique_ptr<SliderAttachment> inputAttachment, outputAttachment, ceilingAttachment, driveAttachment,
                                      midAttachment, sideAttachment, hpfAttachment, lpfAttachment, clipModeAttachment;

    PeakLedBar peakMeter;
    GRLedBar gainReductionMeter;
};

// The knobs and faders of the main face, their name labels, the clip-mode selector and the
// two meters: all children of the window. Only this part writes them; tests read them through
// their seam.
class MainFace : private MainFaceWidgets,
                 public GainReductionRelease
{
public:
    MainFace (WindowOperations& window, ParameterDoor& parameters, const MeterFeed& meters);

    void setUpKnobsAndLabels();      // knobs, labels, the filter knobs
    void setUpClipModeSelector();
    void showClipModeFromParameter();
    void addMeters();
    void layOut (const trovanello::layout::EditorLayout& layout);
    void layOutMeters (const trovanello::layout::EditorLayout& layout);
    void layOutClipMode (const trovanello::layout::EditorLayout& layout);

    // Refresh: the clip-mode name from the parameter (clamped to the ten curves); the mid and
    // side knobs and their labels by the bus layout (a mono layout has no side to set).
    void showClipMode();
    void showChannelLayout (bool stereo);

    void setGainReductionRelease (float step) override;

    void releaseCallbacks();
    void deleteAttachments();
    void detachValueLabelsAndDismissEntries();

private:
    // Rounds the selector to a whole mode and names it.
    void onClipModeChanged();

    WindowOperations& window;
    ParameterDoor& parameters;

    friend struct EditorTestSeam;
};
