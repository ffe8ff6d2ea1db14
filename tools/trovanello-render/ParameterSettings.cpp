#include "tools/trovanello-render/ParameterSettings.h"

#include "processor/ValueTextLimits.h"

#include <cmath>

namespace
{
constexpr KnownParameter knownParameters[] = {
    { "Bypass", "Bypass" },
    { "Input", "In", -24.0f, 24.0f },
    { "Output", "Out", -24.0f, 24.0f },
    { "MidVolume", "Mid", -61.0f, 12.0f },
    { "SideVolume", "Side", -61.0f, 12.0f },
    { "MSPostClip", "M/S Positioning" },
    { "SafeLimiterMode", "Limiter Mode" },
    { "Oversampling", "Oversampling" },
    { "Ceiling", "Ceiling", -48.0f, 0.0f },
    { "Drive", "Drive", 0.0f, 100.0f },
    { "ClipMode", "Mode" },
    { "DualMono", "Channel Mode (ignored in mono)" },
    { "OutputHPF", "HPF", 0.0f, 500.0f },
    { "OutputLPF", "LPF", 5.0f, 20000.0f },
};

const juce::String offText ("Off");

// A switch's or a choice's value names, in order; empty for a continuous parameter.
juce::StringArray valueNamesOf (const juce::AudioProcessorParameter& parameter)
{
    juce::StringArray names;
    const auto steps = parameter.getNumSteps();
    if (parameter.isDiscrete() && steps >= 2)
        for (int i = 0; i < steps; ++i)
            names.add (parameter.getText (static_cast<float> (i) / static_cast<float> (steps - 1), 128));
    return names;
}

// Digits with at most one point and a sign in front: the numbers the plug-in's parser reads as
// they are written (no exponent, no hexadecimal, no "inf" or "nan").
bool isPlainDecimal (const juce::String& text)
{
    bool sawDigit = false, sawPoint = false;
    for (int i = 0; i < text.length(); ++i)
    {
        const auto c = text[i];
        if (c >= '0' && c <= '9')
            sawDigit = true;
        else if (c == '.' && ! sawPoint)
            sawPoint = true;
        else if (! ((c == '+' || c == '-') && i == 0))
            return false;
    }
    return sawDigit;
}

int digitsIn (const juce::String& text)
{
    int digits = 0;
    for (const auto c : text)
        digits += (c >= '0' && c <= '9') ? 1 : 0;
    return digits;
}

juce::String withoutUnit (const juce::String& text, const juce::String& unit)
{
    const auto trimmed = text.trim();
    if (unit.isNotEmpty() && trimmed.endsWithIgnoreCase (unit))
        return trimmed.dropLastCharacters (unit.length()).trimEnd();
    return trimmed;
}

// A number as a text of the plug-in shows it, and the step of its last digit: "-1.25 dB" is
// -1.25 to within 0.01, "120 Hz" 120 to within 1.
struct ShownNumber
{
    double value, step;
};

std::optional<ShownNumber> shownNumber (const juce::String& shown, const juce::String& unit)
{
    const auto number = withoutUnit (shown, unit);
    if (! isPlainDecimal (number))
        return std::nullopt;
    const auto point = number.indexOfChar ('.');
    const auto decimals = point < 0 ? 0 : number.length() - point - 1;
    return ShownNumber { number.getDoubleValue(), std::pow (10.0, -decimals) };
}

// The rounding of a plain value held as a 32-bit normalised value, well below any step shown.
double roundingAllowance (double value)
{
    return 1.0e-5 * std::max (1.0, std::abs (value));
}

// Whether a plain number lies where the parameter shows "Off": at one end of its range, up to
// the first value the plug-in shows as a number, which its texts find.
bool isShownAsOff (const juce::AudioProcessorParameter& parameter, const juce::String& unit, double number)
{
    const bool offAtBottom = parameter.getText (0.0f, 128) == offText;
    float off = offAtBottom ? 0.0f : 1.0f, shown = offAtBottom ? 1.0f : 0.0f;
    if (parameter.getText (off, 128) != offText || parameter.getText (shown, 128) == offText)
        return false;
    for (int i = 0; i < 32; ++i)
    {
        const auto middle = 0.5f * (off + shown);
        (parameter.getText (middle, 128) == offText ? off : shown) = middle;
    }
    const auto first = shownNumber (parameter.getText (shown, 128), unit);
    if (! first.has_value())
        return false;
    const auto margin = 0.5 * first->step + roundingAllowance (number);
    return offAtBottom ? number <= first->value + margin : number >= first->value - margin;
}

// A continuous parameter's values: a number inside its range, optionally followed by its unit,
// or "Off" where an end of the range shows as Off.
struct PlainValues
{
    PlainValues (const juce::AudioProcessorParameter& parameter, const KnownParameter& knownParameter)
        : known (knownParameter), unit (parameter.getLabel()),
          hasOff (parameter.getText (0.0f, 128) == offText || parameter.getText (1.0f, 128) == offText)
    {
    }

    juce::String describe() const
    {
        return "a number from " + juce::String (known.lowest) + " to " + juce::String (known.highest)
               + (unit.isNotEmpty() ? " " + unit : juce::String()) + (hasOff ? ", or Off" : "");
    }

    const KnownParameter& known;
    const juce::String unit;
    const bool hasOff;
};
} // namespace

const KnownParameter* findKnownParameter (const juce::String& id)
{
    for (const auto& known : knownParameters)
        if (id == known.id)
            return &known;
    return nullptr;
}

juce::AudioProcessorParameter* findHostedParameter (juce::AudioPluginInstance& plugin, const KnownParameter& known)
{
    // The plug-in's own parameters come first; the wrapper's bypass is the last one.
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (256) == known.name)
            return parameter;
    return nullptr;
}

std::optional<RequestedValue> readRequest (const juce::AudioProcessorParameter& parameter, const KnownParameter& known,
                                           const juce::String& text, juce::String& problem)
{
    RequestedValue request;
    request.text = text;

    if (const auto names = valueNamesOf (parameter); ! names.isEmpty())
    {
        // Matched here: the parser would take a name it does not know for the first choice.
        const auto index = names.indexOf (text, true);
        if (index < 0)
        {
            problem = juce::String (known.id) + " has no choice \"" + text + "\"; valid: " + names.joinIntoString (", ");
            return std::nullopt;
        }
        request.kind = RequestedValue::Kind::choice;
        request.choice = index;
        request.normalised = static_cast<float> (index) / static_cast<float> (names.size() - 1);
        return request;
    }

    const PlainValues values (parameter, known);
    const auto refused = [&] (const juce::String& why) {
        problem = juce::String (known.id) + " has no value \"" + text + "\"" + why;
        return std::nullopt;
    };

    if (text.equalsIgnoreCase ("off"))
    {
        if (! values.hasOff)
            return refused ("; valid: " + values.describe());
        request.kind = RequestedValue::Kind::off;
        request.normalised = parameter.getValueForText (text);
        return request;
    }

    const auto number = withoutUnit (text, values.unit);
    if (! isPlainDecimal (number))
        return refused ("; valid: " + values.describe());
    // The plug-in reads no longer number, and a host's parser gives the value it holds instead.
    if (digitsIn (number) > kValueTextMaxDigits)
        return refused (": the plug-in reads numbers of at most " + juce::String (kValueTextMaxDigits) + " digits");

    const auto value = number.getDoubleValue();
    if (! (value >= known.lowest && value <= known.highest))
        return refused ("; valid: " + values.describe());

    request.kind = RequestedValue::Kind::number;
    request.number = value;
    request.normalised = parameter.getValueForText (text);
    return request;
}

juce::String problemWithHeldValue (const juce::AudioProcessorParameter& parameter, const KnownParameter& known,
                                   const RequestedValue& requested)
{
    const auto shown = parameter.getText (parameter.getValue(), 128);
    bool holds = false;
    switch (requested.kind)
    {
        case RequestedValue::Kind::choice:
            holds = valueNamesOf (parameter)[requested.choice] == shown;
            break;
        case RequestedValue::Kind::off:
            holds = shown == offText;
            break;
        case RequestedValue::Kind::number:
        {
            const auto unit = parameter.getLabel();
            if (const auto held = shownNumber (shown, unit))
                holds = std::abs (held->value - requested.number) <= 0.5 * held->step + roundingAllowance (requested.number);
            else
                holds = shown == offText && isShownAsOff (parameter, unit, requested.number);
            break;
        }
    }
    return holds ? juce::String() : juce::String (known.id) + " holds " + shown + " in the plug-in, not the \"" + requested.text + "\" asked";
}
