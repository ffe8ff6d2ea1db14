#pragma once

#include <juce_core/juce_core.h>

// The name checks that every reader of outside XML shares: the saved-state and slot readers and
// the parameter-tree validation. They sit apart from the parser (UntrustedXml.h) so that the
// validation needs nothing of it.

// True when the element or any descendant has an attribute whose name starts with "base64:",
// which the value-tree conversion would decode without any check.
bool hasBase64Attribute (const juce::XmlElement& element);

// Tag comparison ignoring letter case, without the framework's assertion on a case difference.
bool tagNameEqualsIgnoringCase (const juce::XmlElement& element, juce::StringRef name);

// First child element with that tag, ignoring letter case; nullptr when there is none.
juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, juce::StringRef name);
