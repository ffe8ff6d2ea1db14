/*
 * Checks preset parameter XML and then repairs a value tree built from it before it reaches the
 * parameter state. validatePresetTree accepts a root whose tag matches the state type, that has no
 * base64 attribute, and whose children are all bare PARAM elements with a known or legacy id and a
 * strictly formatted finite number; a repeated id must repeat its value. completeParameterTree
 * works on a copy: it drops unknown, excluded or repeated PARAM entries, clamps and snaps each
 * value, and appends defaults for parameters the tree lacks. The caller's tree is replaced only
 * when every value parses.
 */
#include "state/ParameterTreeValidation.h"

#include "state/XmlNames.h"

#include <cmath>
#include <map>
#include <set>

namespace
{
using namespace parametertree;

// Only '0' to '9' count, not other Unicode digit characters.
bool isAsciiDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

// A number no writer of doubles exceeds: 17 significant digits and the zeros around them fit
// twice over, and no finite double needs more than three exponent digits. Past these the
// framework's parser overflows its exponent or misreads the digits it drops.
constexpr int kMaxNumberDigits = 64;
constexpr int kMaxExponentDigits = 4;

bool isLegacyId (const juce::String& id, const juce::Array<LegacyParameterSpec>& legacyIds)
{
    for (const auto& legacy : legacyIds)
        if (legacy.id == id)
            return true;

    return false;
}

// Clamped to the range, then snapped as the parameter would snap it.
double legaliseValue (const juce::RangedAudioParameter& parameter, double value)
{
    const auto& range = parameter.getNormalisableRange();
    // Values outside the range are clamped before snapping; for a range of 0 to 10, 12.7 becomes
    // 10.
    const auto clamped = juce::jlimit ((double) range.start, (double) range.end, value);
    return (double) range.snapToLegalValue ((float) clamped);
}

double defaultPlainValue (const juce::RangedAudioParameter& parameter)
{
    // The stored default is clamped to 0..1 before conversion, and the result snapped to a legal
    // plain value.
    const auto normalised = juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue());
    const auto& range = parameter.getNormalisableRange();
    return (double) range.snapToLegalValue (range.convertFrom0to1 (normalised));
}
} // namespace

juce::Array<LegacyParameterSpec> makeLegacyParameterList()
{
    // A legacy id passes validation even though the state has no such parameter; completion then
    // drops it as unknown.
    return { LegacyParameterSpec { "Clipper" } };
}

// Accepts an optional sign, digits with an optional fraction, and an optional exponent, and the
// whole trimmed text must be used: "-1.5e3", ".5" and "1." pass; ".", "1e", "0x10" and "nan" fail.
bool parseStrictNumber (const juce::String& text, double& result)
{
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();

    if (*p == '+' || *p == '-')
        ++p;

    // Integer and fraction digits are counted together against kMaxNumberDigits.
    int digits = 0;

    while (isAsciiDigit (*p)) { ++p; ++digits; }

    if (*p == '.')
    {
        ++p;

        while (isAsciiDigit (*p)) { ++p; ++digits; }
    }

    if (digits == 0 || digits > kMaxNumberDigits)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;

        if (*p == '+' || *p == '-')
            ++p;

        int exponentDigits = 0;

        while (isAsciiDigit (*p)) { ++p; ++exponentDigits; }

        if (exponentDigits == 0 || exponentDigits > kMaxExponentDigits)
            return false;
    }

    // Any trailing character, such as "1.5f", fails.
    if (! p.isEmpty())
        return false;

    const auto value = trimmed.getDoubleValue();

    if (! std::isfinite (value))
        return false;

    // result is written only on success.
    result = value;
    return true;
}

bool validatePresetElement (const juce::XmlElement& child, juce::AudioProcessorValueTreeState& state,
                            const juce::Array<LegacyParameterSpec>& legacyIds)
{
    // Exactly "PARAM": completion skips other spellings, and the framework would then apply
    // their values unclamped.
    if (child.isTextElement() || child.getTagName() != "PARAM" || child.getNumChildElements() != 0)
        return false;

    if (! child.hasAttribute ("id") || ! child.hasAttribute ("value"))
        return false;

    const auto id = child.getStringAttribute ("id");

    // The id must name a current parameter or a legacy one.
    if (id.isEmpty() || (state.getParameter (id) == nullptr && ! isLegacyId (id, legacyIds)))
        return false;

    // Only the syntax is checked here; clamping to the range happens in completeParameterTree.
    double value = 0.0;
    return parseStrictNumber (child.getStringAttribute ("value"), value);
}

bool validatePresetTree (const juce::XmlElement& element, juce::AudioProcessorValueTreeState& state,
                         const juce::Array<LegacyParameterSpec>& legacyIds)
{
    // The tag is compared with the state type ignoring case.
    if (! tagNameEqualsIgnoringCase (element, state.state.getType().toString()))
        return false;

    // The value-tree conversion would decode these with a size read from the text.
    if (hasBase64Attribute (element))
        return false;

    std::map<juce::String, double> seen;

    for (auto* child : element.getChildIterator())
    {
        if (! validatePresetElement (*child, state, legacyIds))
            return false;

        double value = 0.0;
        // This parse cannot fail, as validatePresetElement just accepted the same text.
        parseStrictNumber (child->getStringAttribute ("value"), value);
        const auto id = child->getStringAttribute ("id");
        const auto [position, inserted] = seen.emplace (id, value);

        // A repeated id passes only with the same parsed value: "1" and "1.0" agree, "1" and "2"
        // do not. A root without children passes.
        if (! inserted && position->second != value)
            return false;
    }

    return true;
}

bool completeParameterTree (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state,
                            const juce::StringArray& excludedIds)
{
    if (! tree.isValid() || tree.getType() != state.state.getType())
        return false;

    // Working on a copy leaves the caller's tree untouched when a value fails to parse partway.
    auto copy = tree.createCopy();
    std::set<juce::String> handled;

    // index advances only when a child is kept; a removal moves the next child into the same
    // index.
    for (int index = 0; index < copy.getNumChildren();)
    {
        auto child = copy.getChild (index);

        if (! child.hasType (paramType))
        {
            ++index;
            continue;
        }

        const auto id = child.getProperty (idProperty).toString();
        auto* parameter = state.getParameter (id);

        // The first entry for an id wins; later repeats, unknown ids and excluded ids are removed.
        if (parameter == nullptr || excludedIds.contains (id) || handled.count (id) != 0)
        {
            copy.removeChild (index, nullptr);
            continue;
        }

        double value = 0.0;

        // One unparsable value fails the whole completion and leaves the tree unchanged.
        if (! parseStrictNumber (child.getProperty (valueProperty).toString(), value))
            return false;

        child.setProperty (valueProperty, legaliseValue (*parameter, value), nullptr);
        handled.insert (id);
        ++index;
    }

    for (auto* base : state.processor.getParameters())
    {
        // Only ranged parameters receive a default entry.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);

        if (parameter == nullptr || excludedIds.contains (parameter->paramID) || handled.count (parameter->paramID) != 0)
            continue;

        juce::ValueTree entry (paramType);
        entry.setProperty (idProperty, parameter->paramID, nullptr);
        entry.setProperty (valueProperty, defaultPlainValue (*parameter), nullptr);
        copy.appendChild (entry, nullptr);
        handled.insert (parameter->paramID);
    }

    tree = copy;
    return true;
}
