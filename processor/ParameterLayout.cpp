#include "processor/ParameterLayout.h"

#include "processor/HostParameter.h"
#include "processor/ValueTextLimits.h"

#include <cmath>
#include <limits>
#include <optional>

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

// Beyond the float range the conversion would be undefined; the parameters clamp anyway.
float toFloat (double value)
{
    constexpr auto floatMax = static_cast<double> (std::numeric_limits<float>::max());
    return static_cast<float> (juce::jlimit (-floatMax, floatMax, value));
}

// True when the number the text starts with, if any, is short enough to hand to the framework's
// number reader: a long exponent ("1e3888888888") overflows it.
bool isShortEnoughToRead (const juce::String& text)
{
    constexpr int maxDigits = kValueTextMaxDigits, maxExponentDigits = kValueTextMaxExponentDigits;

    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '+' || *p == '-')
        ++p;

    int digits = 0;
    while (p.isDigit() || *p == '.')
        digits += (int) (*p++ != '.');

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;

        int exponentDigits = 0;
        while (p.isDigit())
        {
            ++p;
            ++exponentDigits;
        }

        if (exponentDigits > maxExponentDigits)
            return false;
    }

    return digits <= maxDigits;
}

// The plug-in's own reading of a number with an optional unit; nothing for a text it cannot
// read or one that names no finite value.
std::optional<float> readValueText (const juce::String& input)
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
        return std::nullopt;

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
            return std::nullopt;
        ++position;
    }

    if (! sawDigit || ! isShortEnoughToRead (text))
        return std::nullopt;

    const auto value = text.getDoubleValue();
    if (! std::isfinite (value))
        return std::nullopt;

    return toFloat (value * factor);
}

// The framework's reading of a plain number ("1e2" and "40abc" read as it reads them), for a
// text that starts with a number and names a finite value.
std::optional<float> readPlainNumber (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '+' || *p == '-')
        ++p;
    if (*p == '.')
        ++p;
    if (! p.isDigit() || ! isShortEnoughToRead (text))
        return std::nullopt;

    const auto value = text.getDoubleValue();
    if (! std::isfinite (value))
        return std::nullopt;

    return toFloat (value);
}

// The text of a number that is not finite: "nan", "inf" or "infinity" in any case and with
// either sign, or digits too large for a double, such as "1e999".
bool namesNonFiniteNumber (const juce::String& input)
{
    auto text = input.trim();
    if (text.startsWithChar ('+') || text.startsWithChar ('-'))
        text = text.substring (1);

    if (text.equalsIgnoreCase ("nan") || text.equalsIgnoreCase ("inf") || text.equalsIgnoreCase ("infinity"))
        return true;

    return text.containsOnly ("0123456789.eE+-") && text.containsAnyOf ("0123456789")
           && (! isShortEnoughToRead (text) || ! std::isfinite (text.getDoubleValue()));
}

// A decibel or hertz parameter whose text "off" stands for one plain value.
std::optional<float> readValueTextOr (const juce::String& text, float off)
{
    return isOffText (text) ? std::optional<float> (off) : readValueText (text);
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
using TextToValue = HostParameter::TextToValue;

std::unique_ptr<HostParameter> makeFloatParameter (const char* id, const char* name, juce::NormalisableRange<float> range,
                                                   float defaultValue, FloatAttributes attributes,
                                                   TextToValue textToValue)
{
    return std::make_unique<HostParameter> (
        std::make_unique<juce::AudioParameterFloat> (pid (id), name, range, defaultValue, attributes),
        std::move (textToValue));
}

std::unique_ptr<HostParameter> makeDecibelParameter (const char* id, const char* name,
                                                     juce::NormalisableRange<float> range, float defaultValue)
{
    return makeFloatParameter (id, name, range, defaultValue,
                               FloatAttributes().withLabel ("dB").withStringFromValueFunction (
                                   [] (float v, int) { return decibelsToText (v); }),
                               readValueText);
}

std::unique_ptr<HostParameter> makeLevelParameter (const char* id, const char* name)
{
    return makeFloatParameter (id, name, makeLevelRange(), 0.0f,
                               FloatAttributes().withLabel ("dB").withStringFromValueFunction (levelText),
                               [] (const juce::String& t) { return readValueTextOr (t, -61.0f); });
}

// A choice keeps the framework's texts: its name reads as that choice and any other word as the
// first choice, except the text of a number that is not finite.
std::unique_ptr<HostParameter> makeChoiceParameter (const char* id, const char* name, juce::StringArray choices,
                                                    int defaultIndex, juce::AudioParameterChoiceAttributes attributes = {})
{
    auto held = std::make_unique<juce::AudioParameterChoice> (pid (id), name, choices, defaultIndex, attributes);
    return std::make_unique<HostParameter> (std::move (held), [choices] (const juce::String& t) -> std::optional<float> {
        if (namesNonFiniteNumber (t))
            return std::nullopt;
        return (float) std::max (0, choices.indexOf (t));
    });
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

float textToValue (const juce::String& text)
{
    return readValueText (text).value_or (0.0f);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Group = juce::AudioProcessorParameterGroup;

    auto bypass = std::make_unique<HostParameter> (
        std::make_unique<juce::AudioParameterBool> (
            pid ("Bypass"), "Bypass", false,
            juce::AudioParameterBoolAttributes().withStringFromValueFunction (
                [] (bool on, int) { return juce::String (on ? "On" : "Off"); })),
        [] (const juce::String& t) -> std::optional<float> {
            if (namesNonFiniteNumber (t))
                return std::nullopt;
            const auto trimmed = t.trim();
            return trimmed.equalsIgnoreCase ("on") || trimmed.equalsIgnoreCase ("true") || trimmed == "1" ? 1.0f : 0.0f;
        });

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
        makeChoiceParameter ("MSPostClip", "M/S Positioning", { "Pre Clipping", "Post Clipping" }, 0),
        makeChoiceParameter ("SafeLimiterMode", "Limiter Mode", { "Off", "Safe", "Aggro" }, 1),
        makeChoiceParameter ("Oversampling", "Oversampling", { "ZERO", "HQ", "ULTRA" }, 0,
                             juce::AudioParameterChoiceAttributes().withAutomatable (false)));

    // "Drive" keeps the framework's texts: two decimals from its step, plain numeric reading.
    auto clipping = std::make_unique<Group> (
        "clipping", "Clipping", "/",
        makeDecibelParameter ("Ceiling", "Ceiling", makeCeilingRange(), 0.0f),
        makeFloatParameter ("Drive", "Drive", { 0.0f, 100.0f, 0.01f, 1.0f }, 0.0f, {}, readPlainNumber),
        makeChoiceParameter ("ClipMode", "Mode",
                             { "Hard", "Soft", "Tube", "Tape", "Diode", "FET", "Iron", "Console", "Exciter", "Crush" }, 0),
        makeChoiceParameter ("DualMono", "Channel Mode (ignored in mono)", { "Stereo", "Dual Mono" }, 0));

    auto eq = std::make_unique<Group> (
        "eq", "EQ", "/",
        makeFloatParameter ("OutputHPF", "HPF", makeHighPassRange(), 0.0f,
                            FloatAttributes().withLabel ("Hz").withStringFromValueFunction (highPassText),
                            [] (const juce::String& t) { return readValueTextOr (t, 0.0f); }),
        makeFloatParameter ("OutputLPF", "LPF", makeLowPassRange(), 20000.0f,
                            FloatAttributes().withLabel ("Hz").withStringFromValueFunction (lowPassText),
                            [] (const juce::String& t) { return readValueTextOr (t, 20000.0f); }));

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::move (general), std::move (advanced), std::move (clipping), std::move (eq));
    return layout;
}
