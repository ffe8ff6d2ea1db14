#include "state/ParameterCompare.h"

#include <cmath>

namespace
{
bool comparesAsWholeNumber (const juce::String& id)
{
    return id == "Drive" || id == "DualMono" || id == "MSPostClip" || id == "SafeLimiterMode"
        || id == "Oversampling" || id == "ClipMode" || id == "Bypass";
}
} // namespace

double quantiseForCompare (const juce::String& id, double plainValue)
{
    // nearbyint in the default rounding mode sends halves to the even neighbour.
    if (comparesAsWholeNumber (id))
        return std::nearbyint (plainValue);

    return std::nearbyint (plainValue * 100.0) / 100.0;
}

bool parameterValuesEqual (juce::AudioProcessorValueTreeState& state, const juce::String& id, float a, float b)
{
    if (std::isnan (a) || std::isnan (b))
        return false;

    auto* parameter = state.getParameter (id);

    if (parameter == nullptr)
        return std::abs (a - b) <= 1.0e-6f;

    // The range asserts on values outside 0..1; baselines are clamped already.
    const auto& range = parameter->getNormalisableRange();
    const auto plainA = (double) range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, a));
    const auto plainB = (double) range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, b));
    return quantiseForCompare (id, plainA) == quantiseForCompare (id, plainB);
}
