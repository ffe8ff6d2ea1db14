#include "processor/ParameterLayout.h"

#include <cmath>
#include <limits>

namespace
{
float clampUnit (float n)
{
    return n < 0.0f ? 0.0f : std::min (n, 1.0f);
}

constexpr float k005 = 0.005f;
constexpr float k495 = 0.495f;
constexpr float k995 = 0.995f;

// High-pass: 0..5 Hz in the first half percent, 5..100 Hz up to the middle, 100..500 Hz above.
float highPassFrom0To1 (float, float, float n)
{
    const auto x = clampUnit (n);
    if (x <= k005)
        return x * 5.0f / k005;
    if (x <= 0.5f)
        return (x - k005) * 95.0f / k495 + 5.0f;
    return std::exp (std::log (5.0f) * ((x - 0.5f) * 2.0f)) * 100.0f;
}

float highPassTo0To1 (float, float, float f)
{
    if (f < 0.0f)
        return 0.0f;
    f = std::min (f, 500.0f);
    if (f <= 5.0f)
        return f * k005 / 5.0f;
    if (f <= 100.0f)
        return juce::jlimit (k005, 0.5f, (f - 5.0f) * k495 / 95.0f + k005);
    return juce::jlimit (0.5f, 1.0f, std::log (f / 100.0f) / std::log (5.0f) * 0.5f + 0.5f);
}

// Low-pass: 5..5000 Hz in the lower half, 5000..20000 Hz above; the top half percent is "Off".
float lowPassFrom0To1 (float, float, float n)
{
    const auto x = clampUnit (n);
    if (x >= k995)
        return 20000.0f;
    if (x <= 0.5f)
        return x * 4995.0f * 2.0f + 5.0f;
    return std::exp (std::log (4.0f) * ((x - 0.5f) / k495)) * 5000.0f;
}

float lowPassTo0To1 (float, float, float f)
{
    f = std::min (std::max (f, 5.0f), 20000.0f);
    if (f >= 19999.0f)
        return 1.0f;
    if (f <= 5000.0f)
        return juce::jlimit (0.0f, 0.5f, (f - 5.0f) * 0.5f / 4995.0f);
    return juce::jlimit (0.5f, k995, std::log (f / 5000.0f) / std::log (4.0f) * k495 + 0.5f);
}

// Mid/side level: -61 dB ("Off") in the first half percent, -60..0 dB up to the middle, 0..12 dB above.
float levelFrom0To1 (float, float, float n)
{
    if (n < 0.0f)
        return -61.0f;
    const auto x = std::min (n, 1.0f);
    if (x <= k005)
        return x / k005 - 61.0f;
    if (x <= 0.5f)
        return (x - k005) * 60.0f / k495 - 60.0f;
    return (x - 0.5f) * 12.0f * 2.0f;
}

float levelTo0To1 (float, float, float g)
{
    g = juce::jlimit (-61.0f, 12.0f, g);
    if (g <= -60.0f)
        return (g + 61.0f) * k005;
    if (g <= 0.0f)
        return juce::jlimit (k005, 0.5f, (g + 60.0f) * k495 / 60.0f + k005);
    return juce::jlimit (0.5f, 1.0f, g * 0.5f / 12.0f + 0.5f);
}

// Ceiling: -48..-12 dB in the lower half, -12..0 dB in the upper half.
float ceilingFrom0To1 (float, float, float n)
{
    const auto x = clampUnit (n);
    if (x <= 0.5f)
        return x * 36.0f * 2.0f - 48.0f;
    return (x - 0.5f) * 12.0f * 2.0f - 12.0f;
}

float ceilingTo0To1 (float, float, float c)
{
    c = juce::jlimit (-48.0f, 0.0f, c);
    if (c <= -12.0f)
        return (c + 48.0f) * 0.5f / 36.0f;
    return (c + 12.0f) * 0.5f / 12.0f + 0.5f;
}

bool isOffText (const juce::String& text)
{
    return text.trim().equalsIgnoreCase ("off");
}

juce::String levelText (float value, int)
{
    return value <= -60.5f ? juce::String ("Off") : decibelsToText (value);
}

juce::String highPassText (float value, int)
{
    return value < 4.999f ? juce::String ("Off") : hertzToText (value);
}

juce::String lowPassText (float value, int)
{
    return value >= 19999.0f ? juce::String ("Off") : hertzToText (value);
}

juce::ParameterID pid (const char* id)
{
    return juce::ParameterID { id, 0 };
}

using FloatAttributes = juce::AudioParameterFloatAttributes;

std::unique_ptr<juce::AudioParameterFloat> makeDecibelParameter (const char* id, const char* name,
                                                                 juce::NormalisableRange<float> range,
                                                                 float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (
        pid (id), name, range, defaultValue,
        FloatAttributes().withLabel ("dB")
            .withStringFromValueFunction ([] (float v, int) { return decibelsToText (v); })
            .withValueFromStringFunction ([] (const juce::String& t) { return textToValue (t); }));
}

std::unique_ptr<juce::AudioParameterFloat> makeLevelParameter (const char* id, const char* name)
{
    return std::make_unique<juce::AudioParameterFloat> (
        pid (id), name, makeLevelRange(), 0.0f,
        FloatAttributes().withLabel ("dB")
            .withStringFromValueFunction (levelText)
            .withValueFromStringFunction ([] (const juce::String& t) {
                return isOffText (t) ? -61.0f : textToValue (t);
            }));
}
} // namespace

juce::NormalisableRange<float> makeHighPassRange()   { return { 0.0f, 500.0f, highPassFrom0To1, highPassTo0To1 }; }
juce::NormalisableRange<float> makeLowPassRange()    { return { 5.0f, 20000.0f, lowPassFrom0To1, lowPassTo0To1 }; }
juce::NormalisableRange<float> makeLevelRange()      { return { -61.0f, 12.0f, levelFrom0To1, levelTo0To1 }; }
juce::NormalisableRange<float> makeCeilingRange()    { return { -48.0f, 0.0f, ceilingFrom0To1, ceilingTo0To1 }; }

juce::String decibelsToText (float value)
{
    auto text = juce::String (value, 2);
    if (text == "-0.00")
        text = "0.00";
    return text + " dB";
}

juce::String hertzToText (float value)
{
    // nearbyint rounds halfway cases to the even neighbour in the default rounding mode.
    const auto rounded = std::nearbyint (static_cast<double> (value));
    if (! std::isfinite (rounded))
        return juce::String (value) + " Hz";
    return juce::String (static_cast<juce::int64> (rounded)) + " Hz";
}

float textToValue (const juce::String& input)
{
    auto text = input.trim();
    double factor = 1.0;

    const auto dropSuffix = [&text] (int length) { text = text.dropLastCharacters (length).trim(); };

    if (text.endsWithIgnoreCase ("khz"))      { dropSuffix (3); factor = 1000.0; }
    else if (text.endsWithIgnoreCase ("k"))   { dropSuffix (1); factor = 1000.0; }
    else if (text.endsWithIgnoreCase ("hz"))  { dropSuffix (2); }
    else if (text.endsWithIgnoreCase ("db"))  { dropSuffix (2); }

    if (text.endsWithChar ('%'))
        dropSuffix (1);

    if (text.isEmpty())
        return 0.0f;

    bool sawDigit = false, sawDot = false;
    int position = 0;
    for (auto c : text)
    {
        if (c >= '0' && c <= '9')
            sawDigit = true;
        else if ((c == '+' || c == '-') && position == 0)
            ;
        else if (c == '.' && ! sawDot)
            sawDot = true;
        else
            return 0.0f;
        ++position;
    }

    if (! sawDigit)
        return 0.0f;

    const auto value = text.getDoubleValue();
    if (! std::isfinite (value))
        return 0.0f;

    // Beyond the float range the conversion would be undefined; the parameter clamps anyway.
    constexpr auto floatMax = static_cast<double> (std::numeric_limits<float>::max());
    return static_cast<float> (juce::jlimit (-floatMax, floatMax, value * factor));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Group = juce::AudioProcessorParameterGroup;

    auto bypass = std::make_unique<juce::AudioParameterBool> (
        pid ("Bypass"), "Bypass", false,
        juce::AudioParameterBoolAttributes()
            .withStringFromValueFunction ([] (bool on, int) { return juce::String (on ? "On" : "Off"); })
            .withValueFromStringFunction ([] (const juce::String& t) {
                const auto trimmed = t.trim();
                return trimmed.equalsIgnoreCase ("on") || trimmed.equalsIgnoreCase ("true") || trimmed == "1";
            }));

    const juce::NormalisableRange<float> gainRange { -24.0f, 24.0f, 0.0f, 1.0f };

    auto general = std::make_unique<Group> (
        "general", "General", "/",
        std::move (bypass),
        makeDecibelParameter ("Input", "In", gainRange, 0.0f),
        makeDecibelParameter ("Output", "Out", gainRange, 0.0f),
        makeLevelParameter ("MidVolume", "Mid"),
        makeLevelParameter ("SideVolume", "Side"));

    auto advanced = std::make_unique<Group> (
        "advanced", "Advanced", "/",
        std::make_unique<juce::AudioParameterChoice> (pid ("MSPostClip"), "M/S Positioning",
                                                      juce::StringArray { "Pre Clipping", "Post Clipping" }, 0),
        std::make_unique<juce::AudioParameterChoice> (pid ("SafeLimiterMode"), "Limiter Mode",
                                                      juce::StringArray { "Off", "Safe", "Aggro" }, 1),
        std::make_unique<juce::AudioParameterChoice> (pid ("Oversampling"), "Oversampling",
                                                      juce::StringArray { "ZERO", "HQ", "ULTRA" }, 0,
                                                      juce::AudioParameterChoiceAttributes().withAutomatable (false)));

    auto clipping = std::make_unique<Group> (
        "clipping", "Clipping", "/",
        makeDecibelParameter ("Ceiling", "Ceiling", makeCeilingRange(), 0.0f),
        std::make_unique<juce::AudioParameterFloat> (pid ("Drive"), "Drive",
                                                     juce::NormalisableRange<float> { 0.0f, 100.0f, 0.01f, 1.0f }, 0.0f),
        std::make_unique<juce::AudioParameterChoice> (pid ("ClipMode"), "Mode",
                                                      juce::StringArray { "Hard", "Soft", "Tube", "Tape", "Diode",
                                                                          "FET", "Iron", "Console", "Exciter", "Crush" },
                                                      0),
        std::make_unique<juce::AudioParameterChoice> (pid ("DualMono"), "Channel Mode (ignored in mono)",
                                                      juce::StringArray { "Stereo", "Dual Mono" }, 0));

    auto eq = std::make_unique<Group> (
        "eq", "EQ", "/",
        std::make_unique<juce::AudioParameterFloat> (
            pid ("OutputHPF"), "HPF", makeHighPassRange(), 0.0f,
            FloatAttributes().withLabel ("Hz")
                .withStringFromValueFunction (highPassText)
                .withValueFromStringFunction ([] (const juce::String& t) {
                    return isOffText (t) ? 0.0f : textToValue (t);
                })),
        std::make_unique<juce::AudioParameterFloat> (
            pid ("OutputLPF"), "LPF", makeLowPassRange(), 20000.0f,
            FloatAttributes().withLabel ("Hz")
                .withStringFromValueFunction (lowPassText)
                .withValueFromStringFunction ([] (const juce::String& t) {
                    return isOffText (t) ? 20000.0f : textToValue (t);
                })));

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::move (general), std::move (advanced), std::move (clipping), std::move (eq));
    return layout;
}
