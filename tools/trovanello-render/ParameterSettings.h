#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// How the render tool reads a --set against the plug-in's parameters as a host sees them, and
// how it checks afterwards that the plug-in holds the value asked.

// A parameter of the plug-in. VST3 hosting sees hashed parameter identifiers, so they are matched
// through their display names. A continuous parameter also has its plain range here: its own text
// parser would clamp a number beyond it and read any other text as the value it holds.
struct KnownParameter
{
    const char* id;
    const char* name;
    float lowest = 0.0f, highest = 0.0f; // equal for a switch or a choice
};

const KnownParameter* findKnownParameter (const juce::String& id);
juce::AudioProcessorParameter* findHostedParameter (juce::AudioPluginInstance& plugin, const KnownParameter& known);

// What a --set asks of a parameter: the normalised value a host sends, and what the plug-in has
// to hold then: a choice's index, a plain number, or the end of the range that shows as Off.
struct RequestedValue
{
    enum class Kind { choice, number, off };

    juce::String text; // as given
    float normalised = 0.0f;
    Kind kind = Kind::number;
    int choice = 0;
    double number = 0.0;
};

// The value a text asks of a parameter, or nothing, and `problem` then says why and what the
// parameter takes.
std::optional<RequestedValue> readRequest (const juce::AudioProcessorParameter& parameter, const KnownParameter& known,
                                           const juce::String& text, juce::String& problem);

// What is wrong with the value the parameter holds for what was asked, or nothing. The held value
// is read through the plug-in's own text of it, so it matches to the last digit that text shows.
juce::String problemWithHeldValue (const juce::AudioProcessorParameter& parameter, const KnownParameter& known,
                                   const RequestedValue& requested);
