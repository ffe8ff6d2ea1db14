#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <memory>
#include <string_view>

// Everything that reads XML from outside the plug-in (host state blobs, preset files, pasted
// slot blocks) goes through these routines, so a damaged or hostile input is refused before
// the framework's parser or decoders could hang, recurse without bound or allocate what the
// input asks for.

// Largest preset file, slot block and base-64 payload we accept; real ones are a few KiB.
constexpr size_t kMaxUntrustedBlockBytes = 1u << 20;

// Largest outer state text: four base-64 blocks of the size above plus attributes.
constexpr size_t kMaxUntrustedStateTextBytes = 8u << 20;

// The parser recurses once per nested element; every element starts with '<', so capping
// their number caps the recursion. Real documents hold fewer than 20.
constexpr int kMaxUntrustedMarkupOpenings = 512;

// Our documents nest two or three deep.
constexpr int kMaxUntrustedNestingDepth = 32;

// The parser puts every attribute name into the framework's process-wide name pool, which gets
// slower to insert into the more names it holds: a few hundred thousand made-up names stall it
// for minutes. Our documents carry a few dozen attributes.
constexpr int kMaxUntrustedAttributes = 4096;

// Each character reference becomes a string of its own in the parser. Our writer escapes only a
// preset key's special and non-ASCII characters.
constexpr int kMaxUntrustedReferences = 1 << 18;

// Character references in one attribute value. The longest text our writers put into an
// attribute is a preset key (kMaxPresetKeyLength characters), and the framework's writer escapes
// each character at most once. The parser would copy the whole value once per reference; the
// references in values are decoded here instead, so this cap only refuses what no writer of ours
// produces.
constexpr int kMaxUntrustedReferencesPerValue = 4096;

// True when the bytes are well-formed UTF-8 in its shortest form: no overlong forms (C0 BC is
// an overlong "<"), no surrogates, nothing above U+10FFFF, no stray or missing continuation
// bytes. The framework's own check lets overlong forms through and its decoder turns them into
// the characters they hide, so byte-level checks on such text would see something other than
// what the parser reads.
bool isShortestFormUtf8 (const char* bytes, size_t numBytes) noexcept;
// The same check on the bytes a string holds. The framework keeps the bytes a string was made
// from and decodes them only when its characters are read, so the characters alone cannot tell.
bool holdsShortestFormUtf8 (const juce::String& text) noexcept;

// Names of attributes whose value is read as empty, instead of the whole document being
// refused, when it holds a numeric character reference that names no character (0, a surrogate,
// above U+10FFFF). The framework's writer produces such references from a string holding bytes
// that are not valid UTF-8.
using DroppableAttributeNames = std::initializer_list<std::string_view>;

// Parses UTF-8 XML text of the given length, in time linear in its length. Refuses text that is
// not shortest-form UTF-8, NUL bytes, document type declarations and entity definitions, too
// many '<', attributes or character references, references that name no character (except in
// the droppable attributes), too deep nesting, element or attribute names the plug-in would
// never write, unquoted attributes, an attribute named twice on one element, and anything the
// parser rejects.
std::unique_ptr<juce::XmlElement> parseUntrustedXmlText (const char* utf8, size_t numBytes,
                                                         size_t maxBytes = kMaxUntrustedBlockBytes,
                                                         DroppableAttributeNames droppable = {});

// A whole XML document as a file holds it: an optional UTF-8 byte-order mark, then text parsed
// as above.
std::unique_ptr<juce::XmlElement> parseUntrustedXmlDocument (const void* data, size_t numBytes);

// Reads a regular file of 1 to maxBytes bytes into memory. A missing file, a folder, a device, a
// pipe or a larger file is refused without being read past the cap.
bool readUntrustedFileBytes (const juce::File& file, juce::MemoryBlock& bytes, size_t maxBytes = kMaxUntrustedBlockBytes);

// The framework's binary XML form (magic, length, UTF-8 text), checked against the data size
// before anything is parsed. Trailing bytes after the text are allowed.
std::unique_ptr<juce::XmlElement> decodeUntrustedBinaryXml (const void* data, size_t numBytes,
                                                            size_t maxTextBytes = kMaxUntrustedBlockBytes,
                                                            DroppableAttributeNames droppable = {});

// The framework's base-64 form ("<byte count>.<data>"). The byte count is checked against the
// cap and against what the text after the dot can hold before anything is allocated.
bool decodeUntrustedBase64 (const juce::String& text, juce::MemoryBlock& result,
                            size_t maxBytes = kMaxUntrustedBlockBytes);
