/*
 * Turns preset keys into files and back, lists the keys below the presets root, and reads preset
 * bytes into a checked, completed parameter tree. A read parses the bytes as untrusted XML and
 * validates the tree. It then turns a legacy "Clipper" entry into "SafeLimiterMode", completes the
 * tree against the live state, and checks that the tree writes a block that reads back. Only after
 * all of that do the load functions replace the live state. PresetManager keeps the root with its
 * Factory and User folders and hands them to the free functions.
 */
#include "state/PresetManager.h"

#include "state/FactoryPresets.h"
#include "state/ParameterTreeValidation.h"
#include "state/PresetFolderWalk.h"
#include "state/SlotTrees.h"
#include "state/UntrustedXml.h"

#include <cmath>
#include <cstring>

namespace
{
using namespace parametertree;

// Searches the whole element tree, not only direct children. Each hit rewrites `on`, so the last
// "Clipper" entry wins. A value of "0.5" gives on; "0.4", text that is not a number (read as 0) or
// a non-finite value gives off.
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

// An invalid tree stands for a refused preset, and the live state stays as it was.
bool replaceWhenValid (juce::AudioProcessorValueTreeState& state, const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return false;

    state.replaceState (tree);
    return true;
}
} // namespace

bool isWritablePresetKey (const juce::String& key)
{
    // Both limits apply: at most four UTF-8 bytes per allowed character, and at most
    // kMaxPresetKeyLength characters. A key of 4096 characters passes, one of 4097 fails.
    return std::strlen (key.toRawUTF8()) <= (size_t) kMaxPresetKeyLength * 4 && key.length() <= kMaxPresetKeyLength
        && holdsShortestFormUtf8 (key);
}

juce::String normalisePresetKey (const juce::String& text)
{
    // For example, " \Factory//Lead.kov " trims to "\Factory//Lead.kov" and becomes
    // "/Factory//Lead.kov". Dropping ".kov" gives "/Factory//Lead", stripping the leading "/"
    // gives "Factory//Lead", and collapsing "//" gives "Factory/Lead".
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
    if (! isWritablePresetKey (key))
        return {};

    const auto normalised = normalisePresetKey (key.replaceCharacter ('\\', '/'));

    // Any ".." is refused, even inside a name such as "a..b". Together with the ":" check, this
    // stops a key from reaching outside the root.
    if (normalised.isEmpty() || normalised.startsWithChar ('/') || normalised.contains ("..") || normalised.containsChar (':'))
        return {};

    if (! normalised.containsChar ('/'))
    {
        // getChildFile treats a leading "~" as a home folder: only a file really inside User counts.
        const auto file = userFolder.getChildFile (normalised + ".kov");
        return file.isAChildOf (userFolder) && file.existsAsFile() ? file : juce::File();
    }

    // A key with a folder may name a file that does not exist yet; only its place inside the root
    // is checked.
    const auto file = presetsRoot.getChildFile (normalised + ".kov");
    return file.isAChildOf (presetsRoot) ? file : juce::File();
}

juce::StringArray listPresetKeys (const juce::File& presetsRoot)
{
    juce::StringArray keys;

    // Paths without "/" name files directly in the root and are left out. Only the last ".kov" is
    // cut off.
    for (auto key : walkPresetFolders (presetsRoot).presetFiles)
    {
        const auto extension = key.lastIndexOfIgnoreCase (".kov");

        if (extension >= 0)
            key = key.substring (0, extension);

        key = key.replaceCharacter ('\\', '/');

        if (key.containsChar ('/'))
            keys.add (key);
    }

    // The argument true sorts ignoring letter case.
    keys.sort (true);
    return keys;
}

void setParamEntryValue (juce::ValueTree& tree, const juce::String& id, double value)
{
    // Sets the first child carrying that id, whatever its type. When there is none, a new PARAM
    // entry is appended.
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

juce::ValueTree readPresetFile (juce::AudioProcessorValueTreeState& state, const juce::File& file)
{
    juce::MemoryBlock bytes;
    return readUntrustedFileBytes (file, bytes) ? readPresetData (state, bytes.getData(), bytes.getSize())
                                                : juce::ValueTree();
}

juce::ValueTree readPresetData (juce::AudioProcessorValueTreeState& state, const void* data, size_t numBytes)
{
    const auto xml = parseUntrustedXmlDocument (data, numBytes);

    if (xml == nullptr || ! validatePresetTree (*xml, state, makeLegacyParameterList()))
        return {};

    // The scan reads the XML before conversion. The completion below drops the "Clipper" entry,
    // since no parameter bears that id.
    const auto clipper = scanLegacyClipperEntry (*xml);

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return {};

    tree.removeProperty ("isStateA", nullptr);

    // The old on/off clipper switch became the safe limiter mode.
    if (clipper.found)
        setParamEntryValue (tree, "SafeLimiterMode", clipper.on ? 1.0 : 0.0);

    // The live tree goes into the slots and the saved state: it must write a block that reads back.
    juce::MemoryBlock written;

    // No ids are excluded here, so "Bypass" stays in the tree that a load puts live.
    if (! completeParameterTree (tree, state, {}) || ! writeTreeToBlock (tree, written))
        return {};

    return tree;
}

bool loadPresetFile (juce::AudioProcessorValueTreeState& state, const juce::File& file)
{
    return replaceWhenValid (state, readPresetFile (state, file));
}

bool loadPresetData (juce::AudioProcessorValueTreeState& state, const void* data, size_t numBytes)
{
    return replaceWhenValid (state, readPresetData (state, data, numBytes));
}

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state, const juce::String& name)
    : PresetManager (state, name, defaultPresetsRoot (name))
{
}

// The product name only picks the default root.
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state, const juce::String&,
                              const juce::File& root)
    : parameterState (&state),
      presetsRoot (root),
      factoryFolder (root.getChildFile ("Factory")),
      userFolder (root.getChildFile ("User"))
{
    // Failures surface later as empty listings and failed loads or saves.
    (void) factoryFolder.createDirectory();
    (void) userFolder.createDirectory();

    prepareShippedPresets (presetsRoot);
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

juce::ValueTree PresetManager::readPresetFile (const juce::File& file) const
{
    return ::readPresetFile (*parameterState, file);
}

bool PresetManager::loadPresetFile (const juce::File& file)
{
    return ::loadPresetFile (*parameterState, file);
}
