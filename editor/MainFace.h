#pragma once

#include "ui/InteractiveSlider.h"
#include "ui/LedMeters.h"
#include "ui/WindowLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>
#include <tuple>
#include <memory>

class TrovanelloAudioProcessorEditor;

// The knobs and faders of the main face, their name labels, the clip-mode selector and the
// two meters: all children of the window.
class MainFace
{
public:
    explicit MainFace (TrovanelloAudioProcessorEditor& editor);

    void setUpKnobsAndLabels();      // knobs, labels, the mid/side state, the filter knobs
    void setUpClipModeSelector();
    void showClipModeFromParameter();
    void addMeters();
    void layOut (const trovanello::layout::EditorLayout& layout);
    void layOutClipMode (const trovanello::layout::EditorLayout& layout);

    void releaseCallbacks();
    void deleteAttachments();
    void detachValueLabelsAndDismissEntries();

    // Rounds the selector to a whole mode and names it.
    void onClipModeChanged();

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

private:
    TrovanelloAudioProcessorEditor& editor;
};
