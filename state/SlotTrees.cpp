#include "state/SlotTrees.h"

#include "state/ParameterTreeValidation.h"
#include "state/UntrustedXml.h"
#include "state/XmlNames.h"

namespace
{
using namespace parametertree;

// Every element of a parameter tree becomes a value-tree node; text nodes have no equivalent
// and the conversion asserts on them.
bool convertsToValueTree (const juce::XmlElement& element)
{
    if (element.isTextElement())
        return false;

    for (auto* child : element.getChildIterator())
        if (! convertsToValueTree (*child))
            return false;

    return true;
}
} // namespace

void removeParamEntries (juce::ValueTree& tree, const juce::String& id)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild (i);

        if (child.hasType (paramType) && child.getProperty (idProperty).toString() == id)
            tree.removeChild (i, nullptr);
    }
}

void stripSlotExcludedProperties (juce::ValueTree& tree)
{
    tree.removeProperty ("isStateA", nullptr);
    removeParamEntries (tree, "Bypass");
}

bool replaceParamFromTree (const juce::ValueTree& source, juce::ValueTree& target, const juce::String& id)
{
    removeParamEntries (target, id);

    for (const auto& child : source)
    {
        if (child.hasType (paramType) && child.getProperty (idProperty).toString() == id)
        {
            target.appendChild (child.createCopy(), nullptr);
            return true;
        }
    }

    return false;
}

bool writeTreeToBlock (const juce::ValueTree& tree, juce::MemoryBlock& block)
{
    block.reset();

    if (! tree.isValid())
        return false;

    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);

    // A tree read from outside may carry attributes we never read, which the writer can escape to
    // several times their size: a block that would not read back counts as none, so that a state
    // or preset holding it is refused when it is read, not when it is written again.
    if (block.getSize() > kMaxUntrustedBlockBytes || ! decodeSlotBlock (block, tree.getType()).isValid())
        block.reset();

    return block.getSize() > 0;
}

juce::ValueTree decodeSlotBlock (const juce::MemoryBlock& block, const juce::Identifier& expectedType)
{
    const auto xml = decodeUntrustedBinaryXml (block.getData(), block.getSize());

    if (xml == nullptr || hasBase64Attribute (*xml) || ! convertsToValueTree (*xml))
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);
    return tree.isValid() && tree.getType() == expectedType ? tree : juce::ValueTree();
}
