#pragma once

// The presets, images and fonts compiled into the plug-in, found by identifier.
// The identifiers are those juce_add_binary_data makes from the files in resources/.

constexpr int kNumEmbeddedResources = 30;

// Both lists in the same order, so a source file name leads to its identifier.
extern const char* const kEmbeddedResourceIdentifiers[kNumEmbeddedResources];
extern const char* const kEmbeddedResourceSourceFileNames[kNumEmbeddedResources];

// Returns the data of the resource with this identifier and its size in bytes, or
// nullptr with size 0 for a null, empty or unknown name.
const char* findEmbeddedResource (const char* identifier, int& sizeInBytes);
