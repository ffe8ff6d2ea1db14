/*
 * Walks parsed XML elements to answer name questions. A depth-first recursive search looks for any
 * attribute name that begins with "base64:". A case-insensitive tag comparison is reused by a
 * lookup that returns the first matching child.
 */
#include "state/XmlNames.h"

bool hasBase64Attribute (const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeName (i).startsWith ("base64:"))
            return true;

    // Recurses once per nesting level and returns as soon as a descendant at any depth has such a
    // name.
    for (auto* child : element.getChildIterator())
        if (hasBase64Attribute (*child))
            return true;

    return false;
}

bool tagNameEqualsIgnoringCase (const juce::XmlElement& element, juce::StringRef name)
{
    return element.getTagName().equalsIgnoreCase (name);
}

juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, juce::StringRef name)
{
    for (auto* child : parent.getChildIterator())
        if (tagNameEqualsIgnoringCase (*child, name))
            return child;

    return nullptr;
}
