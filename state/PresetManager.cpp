#include "state/PresetManager.h"

#include "state/FactoryPresets.h"
#include "state/UntrustedXml.h"

#include <cmath>
#include <map>
#include <set>

namespace
{
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

bool isAsciiDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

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
    const auto clamped = juce::jlimit ((double) range.start, (double) range.end, value);
    return (double) range.snapToLegalValue ((float) clamped);
}

double defaultPlainValue (const juce::RangedAudioParameter& parameter)
{
    const auto normalised = juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue());
    const auto& range = parameter.getNormalisableRange();
    return (double) range.snapToLegalValue (range.convertFrom0to1 (normalised));
}

void scanClipperEntries (const juce::XmlElement& element, LegacyClipperScan& scan)
{
    if (element.getTagName() == "PARAM" && element.getStringAttribute ("id") == "Clipper")
    {
        const auto value = element.getStringAttribute ("value").trim().getDoubleValue();
        scan.found = true;
        scan.on = std::isfinite (value) && value >= 0.5;
    }

    for (auto* child : element.getChildIterator())
        scanClipperEntries (*child, scan);
}
} // namespace

juce::Array<LegacyParameterSpec> makeLegacyParameterList()
{
    return { LegacyParameterSpec { "Clipper" } };
}

juce::String normalisePresetKey (const juce::String& text)
{
    auto key = text.trim().replaceCharacter ('\\', '/');

    if (key.endsWithIgnoreCase (".kov"))
        key = key.dropLastCharacters (4).trim();

    while (key.startsWithChar ('/'))
        key = key.substring (1);

    while (key.contains ("//"))
        key = key.replace ("//", "/");

    return key;
}

juce::File resolvePresetFile (const juce::File& presetsRoot, const juce::File& userFolder, const juce::String& key)
{
    const auto normalised = normalisePresetKey (key.replaceCharacter ('\\', '/'));

    if (normalised.isEmpty() || normalised.startsWithChar ('/') || normalised.contains ("..") || normalised.containsChar (':'))
        return {};

    if (! normalised.containsChar ('/'))
    {
        // getChildFile treats a leading "~" as a home folder: only a file really inside User counts.
        const auto file = userFolder.getChildFile (normalised + ".kov");
        return file.isAChildOf (userFolder) && file.existsAsFile() ? file : juce::File();
    }

    const auto file = presetsRoot.getChildFile (normalised + ".kov");
    return file.isAChildOf (presetsRoot) ? file : juce::File();
}

juce::StringArray listPresetKeys (const juce::File& presetsRoot)
{
    juce::StringArray keys;

    if (! presetsRoot.isDirectory())
        return keys;

    // noCycles: a symlink loop below the root must not make the listing endless.
    const auto files = presetsRoot.findChildFiles (juce::File::findFiles, true, "*.kov",
                                                   juce::File::FollowSymlinks::noCycles);

    for (const auto& file : files)
    {
        auto key = file.getRelativePathFrom (presetsRoot);
        const auto extension = key.lastIndexOfIgnoreCase (".kov");

        if (extension >= 0)
            key = key.substring (0, extension);

        key = key.replaceCharacter ('\\', '/');

        if (key.containsChar ('/'))
            keys.add (key);
    }

    keys.sort (true);
    return keys;
}

bool parseStrictNumber (const juce::String& text, double& result)
{
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();

    if (*p == '+' || *p == '-')
        ++p;

    int digits = 0;

    while (isAsciiDigit (*p)) { ++p; ++digits; }

    if (*p == '.')
    {
        ++p;

        while (isAsciiDigit (*p)) { ++p; ++digits; }
    }

    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;

        if (*p == '+' || *p == '-')
            ++p;

        int exponentDigits = 0;

        while (isAsciiDigit (*p)) { ++p; ++exponentDigits; }

        if (exponentDigits == 0)
            return false;
    }

    if (! p.isEmpty())
        return false;

    const auto value = trimmed.getDoubleValue();

    if (! std::isfinite (value))
        return false;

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

    if (id.isEmpty() || (state.getParameter (id) == nullptr && ! isLegacyId (id, legacyIds)))
        return false;

    double value = 0.0;
    return parseStrictNumber (child.getStringAttribute ("value"), value);
}

bool validatePresetTree (const juce::XmlElement& element, juce::AudioProcessorValueTreeState& state,
                         const juce::Array<LegacyParameterSpec>& legacyIds)
{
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
        parseStrictNumber (child->getStringAttribute ("value"), value);
        const auto id = child->getStringAttribute ("id");
        const auto [position, inserted] = seen.emplace (id, value);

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

    auto copy = tree.createCopy();
    std::set<juce::String> handled;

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

        if (parameter == nullptr || excludedIds.contains (id) || handled.count (id) != 0)
        {
            copy.removeChild (index, nullptr);
            continue;
        }

        double value = 0.0;

        if (! parseStrictNumber (child.getProperty (valueProperty).toString(), value))
            return false;

        child.setProperty (valueProperty, legaliseValue (*parameter, value), nullptr);
        handled.insert (id);
        ++index;
    }

    for (auto* base : state.processor.getParameters())
    {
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

void setParamEntryValue (juce::ValueTree& tree, const juce::String& id, double value)
{
    auto entry = tree.getChildWithProperty (idProperty, id);

    if (! entry.isValid())
    {
        entry = juce::ValueTree (paramType);
        entry.setProperty (idProperty, id, nullptr);
        tree.appendChild (entry, nullptr);
    }

    entry.setProperty (valueProperty, value, nullptr);
}

LegacyClipperScan scanLegacyClipperEntry (const juce::XmlElement& element)
{
    LegacyClipperScan scan;
    scanClipperEntries (element, scan);
    return scan;
}

bool loadPresetFile (juce::AudioProcessorValueTreeState& state, const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return false;

    const auto xml = readUntrustedXmlFile (file);

    if (xml == nullptr || ! validatePresetTree (*xml, state, makeLegacyParameterList()))
        return false;

    const auto clipper = scanLegacyClipperEntry (*xml);

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return false;

    tree.removeProperty ("isStateA", nullptr);

    // The old on/off clipper switch became the safe limiter mode.
    if (clipper.found)
        setParamEntryValue (tree, "SafeLimiterMode", clipper.on ? 1.0 : 0.0);

    if (! completeParameterTree (tree, state, {}))
        return false;

    state.replaceState (tree);
    return true;
}

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state, const juce::String& name)
    : PresetManager (state, name, defaultPresetsRoot (name))
{
}

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state, const juce::String& name,
                              const juce::File& root)
    : parameterState (&state),
      productName (name),
      presetsRoot (root),
      factoryFolder (root.getChildFile ("Factory")),
      userFolder (root.getChildFile ("User"))
{
    // Failures surface later as empty listings and failed loads or saves.
    (void) factoryFolder.createDirectory();
    (void) userFolder.createDirectory();

    installFactoryPresets();
}

juce::File PresetManager::defaultPresetsRoot (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("kovRIX")
        .getChildFile (name)
        .getChildFile ("Presets");
}

juce::File PresetManager::resolvePresetFile (const juce::String& key) const
{
    return ::resolvePresetFile (presetsRoot, userFolder, key);
}

juce::StringArray PresetManager::listPresetKeys() const
{
    return ::listPresetKeys (presetsRoot);
}

bool PresetManager::loadPresetFile (const juce::File& file)
{
    return ::loadPresetFile (*parameterState, file);
}

void PresetManager::installFactoryPresets()
{
    prepareShippedPresets (presetsRoot);
}
