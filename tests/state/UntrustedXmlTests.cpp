/*
 * Tests the checks that stand between untrusted state bytes and the framework's XML reader. Base64
 * text has its byte count checked before any decoding, and a binary XML block has its header
 * checked against its data. Markup must be plain XML before it reaches the parser, and text must
 * be shortest-form UTF-8. The parser tests pass a pointer and a byte length, sometimes with
 * kMaxUntrustedStateTextBytes as an explicit third argument. Where both readers take a text, the
 * result is compared with what juce::parseXML builds. The tests built from reference-heavy or
 * overlong input run under a HangWatchdog given sixty seconds.
 */
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "state/UntrustedXml.h"
#include "support/HangWatchdog.h"
#include "tests/state/OverlongMarkup.h"

#include <string>

TEST (UntrustedInput, Base64CountsAreCheckedBeforeDecoding)
{
    // The literal has 16 characters, so the block holds exactly those bytes and no terminating
    // zero.
    const juce::MemoryBlock original ("slot block bytes", 16);
    // The framework writes this as a decimal byte count, a dot, then its own encoding of the
    // bytes; that leading count is what the decoder has to check before trusting it.
    const auto encoded = original.toBase64Encoding();

    juce::MemoryBlock decoded;
    ASSERT_TRUE (decodeUntrustedBase64 (encoded, decoded));
    EXPECT_EQ (decoded, original);
    // White space around the encoded text is accepted.
    EXPECT_TRUE (decodeUntrustedBase64 ("  " + encoded + "\n", decoded)) << "surrounding white space";
    // A count of zero with nothing after the dot is valid and decodes to an empty block.
    EXPECT_TRUE (decodeUntrustedBase64 ("0.", decoded));
    EXPECT_TRUE (decoded.isEmpty());

    // Counts the framework would trust: negative, beyond the cap, beyond what the text holds.
    const auto overCap = juce::String ((int) kMaxUntrustedBlockBytes + 1) + "."
                       + juce::String::repeatedString ("A", (int) kMaxUntrustedBlockBytes * 4 / 3 + 8);

    // Refused forms are a negative count, counts far beyond the cap or too long to hold in an
    // integer, and "17" with only four characters, which carry three bytes. Also refused are a
    // count just over the cap, a sign or spaces around the count, a missing count, a missing dot,
    // and empty text.
    for (const auto& text : { juce::String ("-1.AAAA"), juce::String ("4294967295."), juce::String ("2000000000."),
                              juce::String ("99999999999999999999.AA"), juce::String ("17.AAAA"), overCap,
                              juce::String ("+5.AAAAAAAA"), juce::String (" 5 .AAAAAAAA"), juce::String (".AAAA"),
                              juce::String ("AAAA"), juce::String() })
    {
        // A refused decode must leave the output block exactly as it was, as the next two lines
        // check.
        juce::MemoryBlock untouched ("keep", 4);
        EXPECT_FALSE (decodeUntrustedBase64 (text, untouched)) << text.substring (0, 40);
        EXPECT_EQ (untouched, juce::MemoryBlock ("keep", 4));
    }
}

TEST (UntrustedInput, BinaryXmlHeaderIsCheckedAgainstTheData)
{
    const auto xml = juce::parseXML ("<Root a=\"1\"><Child/></Root>");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);

    // The unchanged block unwraps to a tree.
    ASSERT_NE (decodeUntrustedBinaryXml (block.getData(), block.getSize()), nullptr);

    // Bytes after the declared text are tolerated.
    auto withTrailingBytes = block;
    withTrailingBytes.append ("trailer", 7);
    EXPECT_NE (decodeUntrustedBinaryXml (withTrailingBytes.getData(), withTrailingBytes.getSize()), nullptr);

    // The header holds four magic bytes, then four bytes giving the text length; raising byte 4
    // claims more text than the block holds.
    auto longer = block;
    longer[4] = (char) (longer[4] + 20);
    auto zeroLength = block;
    // A declared length of zero is refused as well.
    zeroLength[4] = zeroLength[5] = zeroLength[6] = zeroLength[7] = 0;
    auto wrongMagic = block;
    wrongMagic[0] = 'X';

    for (const auto* bad : { &longer, &zeroLength, &wrongMagic })
        EXPECT_EQ (decodeUntrustedBinaryXml (bad->getData(), bad->getSize()), nullptr);

    // Eight bytes hold only the header, with no text after it.
    EXPECT_EQ (decodeUntrustedBinaryXml (block.getData(), 8), nullptr);
    // A null pointer with a nonzero size gives no tree.
    EXPECT_EQ (decodeUntrustedBinaryXml (nullptr, 100), nullptr);
}

TEST (UntrustedInput, OnlyPlainMarkupReachesTheParser)
{
    // Accepted texts use an XML declaration, single-quoted values, comments, CDATA, named and
    // numeric references, and attributes wrapped over lines.
    const char* accepted[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<Root a=\"1\" b='2'>\n  <PARAM id=\"x\" value=\"1\"/>\n</Root>\n",
        "<!-- note --><Root><![CDATA[<not markup>]]>text &amp; more</Root>",
        "<Root\n   wrapped=\"attribute\"\n   list=\"x\"/>",
        "<Root key=\"User/Mix 2=Loud &lt;3 &#10;&#x1F;\"/>",
    };

    for (const auto* text : accepted)
        EXPECT_NE (parseUntrustedXmlText (text, std::strlen (text)), nullptr) << text;

    // Refused texts include names starting with a digit, a hyphen or a dot, and unquoted values.
    // So are attributes run together, a comment inside a tag, a space after "<", and unterminated
    // values or comments. Processing instructions in the body, unknown or malformed references,
    // DOCTYPE in either case, ENTITY declarations and empty text are refused too.
    const char* refused[] = {
        "<1Root/>", "<Root 3a=\"1\"/>", "<Root -a=\"1\"/>", "<.Root/>", "<Root a=1/>", "<Root a=\"1\"b=\"2\"/>",
        "<Root <!-- x --> a=\"1\"/>", "< Root/>", "<Root a=\"unterminated/>", "<Root><!-- open </Root>",
        "<Root><?pi x?>text</Root>", "<Root>&unknown;</Root>", "<Root>&<a><a>;</Root>", "<Root a=\"&#;\"/>",
        "<!DOCTYPE Root><Root/>", "<!doctype Root><Root/>", "<Root><!ENTITY x \"y\"></Root>", "",
    };

    for (const auto* text : refused)
        EXPECT_EQ (parseUntrustedXmlText (text, std::strlen (text)), nullptr) << text;

    // Nesting beyond the limit, and text that is not UTF-8.
    const auto deep = juce::String::repeatedString ("<a>", kMaxUntrustedNestingDepth + 1);
    EXPECT_EQ (parseUntrustedXmlText (deep.toRawUTF8(), deep.getNumBytesAsUTF8()), nullptr);
    const auto shallow = juce::String::repeatedString ("<a>", kMaxUntrustedNestingDepth) + juce::String::repeatedString ("</a>", kMaxUntrustedNestingDepth);
    EXPECT_NE (parseUntrustedXmlText (shallow.toRawUTF8(), shallow.getNumBytesAsUTF8()), nullptr);
    // 0xC3 starts a two-byte sequence, but "(" is not a continuation byte.
    const char invalidUtf8[] = "<Root a=\"\xc3\x28\"/>";
    EXPECT_EQ (parseUntrustedXmlText (invalidUtf8, sizeof (invalidUtf8) - 1), nullptr);
}

// Inputs the framework's parser would take minutes or seconds over, although they fit the size caps.
TEST (UntrustedInput, MassesOfAttributeNamesOrReferencesAreRefused)
{
    std::string names ("<Root");

    // Attributes a0, a1 and so on, each with an empty value, are added until the text is within 64
    // bytes of the cap, so the whole document still fits it.
    for (int i = 0; names.size() < kMaxUntrustedStateTextBytes - 64; ++i)
        names += " a" + std::to_string (i) + "=\"\"";

    names += "/>";

    std::string references ("<Root a=\"");

    // One attribute value is filled with "&amp;" up to the same margin.
    while (references.size() < kMaxUntrustedStateTextBytes - 64)
        references += "&amp;";

    references += "\"/>";

    for (const auto* text : { &names, &references })
        EXPECT_EQ (parseUntrustedXmlText (text->data(), text->size(), kMaxUntrustedStateTextBytes), nullptr)
            << text->substr (0, 20);
}

TEST (UntrustedInput, ShortestFormUtf8Table)
{
    // Each pair gives a byte string and whether it must pass. Boundary code points pass, as does
    // mixed text. Overlong encodings, surrogates, values above U+10FFFF, five- and six-byte forms,
    // 0xFE and 0xFF, truncated sequences, missing continuations and stray continuation bytes all
    // fail.
    const std::pair<std::string, bool> cases[] = {
        { "", true },
        { "plain <ASCII> & \"quotes\"", true },
        { "\xC2\x80", true },                      // U+0080
        { "\xDF\xBF", true },                      // U+07FF
        { "\xE0\xA0\x80", true },                  // U+0800
        { "\xED\x9F\xBF", true },                  // U+D7FF, below the surrogates
        { "\xEE\x80\x80", true },                  // U+E000, above them
        { "\xEF\xBF\xBF", true },                  // U+FFFF
        { "\xF0\x90\x80\x80", true },              // U+10000
        { "\xF4\x8F\xBF\xBF", true },              // U+10FFFF
        { "Caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8E\xB8", true },
        { "\xC0\xBC", false },                     // overlong "<"
        { "\xC1\xBF", false },
        { "\xC0\x80", false },                     // overlong NUL
        { "\xE0\x80\xBC", false },
        { "\xE0\x9F\xBF", false },
        { "\xF0\x80\x80\xBC", false },
        { "\xF0\x8F\xBF\xBF", false },
        { "\xED\xA0\x80", false },                 // U+D800
        { "\xED\xBF\xBF", false },                 // U+DFFF
        { "\xF4\x90\x80\x80", false },             // U+110000
        { "\xF5\x80\x80\x80", false },
        { "\xF8\x88\x80\x80\x80", false },         // five-byte form
        { "\xFC\x84\x80\x80\x80\x80", false },     // six-byte form
        { "\xFE", false },
        { "\xFF", false },
        { "\xC2", false },                         // truncated
        { "\xE2\x82", false },
        { "\xF0\x9F\x98", false },
        { "\xC2" "A", false },                     // continuation missing
        { "\xE2" "A\xAC", false },
        { "\xF0\x9F" "A\xB8", false },
        { "\x80", false },                         // stray continuation
        { "a\xBF", false },
        { "\xE2\x82\xAC\x80", false },
    };

    // On failure the bytes are printed as hex, since many of them cannot be shown as text.
    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ (isShortestFormUtf8 (bytes.data(), bytes.size()), valid) << juce::String::toHexString (bytes.data(), (int) bytes.size());

    // The length given is the end: a sequence cut by it is refused, never read past.
    const char euro[] = "\xE2\x82\xAC";
    // The euro sign takes three bytes; a length of 2 cuts its sequence in the middle.
    EXPECT_TRUE (isShortestFormUtf8 (euro, 3));
    EXPECT_FALSE (isShortestFormUtf8 (euro, 2));
}

TEST (UntrustedInput, OverlongMarkupIsRefusedBeforeAnyCheck)
{
    const trovanello::test::HangWatchdog watchdog ("parsing trees with overlong markup", std::chrono::seconds (60));

    for (const auto& [name, text] : trovanello::test::treesWithOverlongMarkup())
    {
        // The plain-text entry point and the document entry point must both refuse each tree.
        EXPECT_EQ (parseUntrustedXmlText (text.data(), text.size()), nullptr) << name;
        EXPECT_EQ (parseUntrustedXmlDocument (text.data(), text.size()), nullptr) << name;
    }

    // The same trees written plainly are fine.
    const std::string plain ("<TROVANELLOParams>a&lt;?x?&gt;b<PARAM id=\"Drive\" value=\"7\"/></TROVANELLOParams>");
    // The same content, written with references instead of markup tricks, is accepted.
    EXPECT_NE (parseUntrustedXmlText (plain.data(), plain.size()), nullptr);
}

// Attribute values holding references read exactly as the framework's parser reads them, for the
// texts its writer escapes and for the other forms the reader takes.
TEST (UntrustedInput, AttributeValuesWithReferencesReadAsTheFrameworkReadsThem)
{
    // Each key goes through the framework's writer, which escapes ampersands, angle brackets,
    // quotes and control characters. The child value gets an extra "!" so it differs from the
    // root's.
    std::vector<std::string> documents;

    for (const auto* key : { "User/Rock & Roll", "Factory/<3 \"quoted\" 'single' > done", "User/Caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xb8",
                             "User/tab\there\nnew\rline", "User/`^ and &amp; as typed", "" })
    {
        juce::XmlElement root ("TrovanelloState");
        root.setAttribute ("presetAPath", juce::String::fromUTF8 (key));
        root.setAttribute ("dirtyA", 1);
        root.createNewChildElement ("Inner")->setAttribute ("key", juce::String::fromUTF8 (key) + "!");
        documents.push_back (root.toString().toStdString());
    }

    // The hand-written document adds forms the writer never emits: &quot; and &apos;, hex
    // references with either "x" or "X", decimal references, &#1;, and references inside a comment
    // and CDATA.
    documents.push_back ("<Root a='x&quot;y&apos;z' b=\"&#x1F3B8;&#X41;&#65;&#1;\"><!-- &amp; --><![CDATA[&lt;]]>"
                         "<C c=\"&lt;&gt;\" d=\"plain\"><D e=\"1&amp;2\"/></C>text &amp; more<E f=\"&#233;t&#xE9;\"/></Root>");

    for (const auto& text : documents)
    {
        const auto ours = parseUntrustedXmlText (text.data(), text.size());
        const auto theirs = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
        ASSERT_NE (ours, nullptr) << text;
        ASSERT_NE (theirs, nullptr) << text;
        // The two readers must agree both as trees and, on the next line, as re-rendered text.
        EXPECT_TRUE (ours->isEquivalentTo (theirs.get(), false)) << text;
        EXPECT_EQ (ours->toString(), theirs->toString()) << text;
    }
}

TEST (UntrustedInput, CharacterReferencesAreCappedPerValueAndNameACharacter)
{
    // value (n) builds n copies of "&#233;", each one reference.
    const auto value = [] (int references) { return juce::String::repeatedString ("&#233;", references).toStdString(); };
    const auto atCap = value (kMaxUntrustedReferencesPerValue);

    // The per-value cap counts named references too, so one "&amp;" past it is refused. References
    // to zero, to surrogates and above U+10FFFF are refused. A repeated attribute name on one
    // element is refused, but the same name on different elements is fine.
    const std::pair<std::string, bool> cases[] = {
        { "<Root a=\"" + atCap + "\"/>", true },
        { "<Root a=\"" + atCap + "\" b=\"" + atCap + "\"><C a=\"" + atCap + "\"/></Root>", true },
        { "<Root a=\"" + value (kMaxUntrustedReferencesPerValue + 1) + "\"/>", false },
        { "<Root a=\"" + atCap + "&amp;\"/>", false },
        // Text is read into a growing buffer, so only the document's own cap applies there.
        { "<Root>" + value (4 * kMaxUntrustedReferencesPerValue) + "</Root>", true },
        { "<Root a=\"&#x10FFFF;&#xD7FF;&#xE000;\"/>", true },
        { "<Root a=\"&#0;\"/>", false },
        { "<Root a=\"&#x0;\"/>", false },
        { "<Root a=\"&#xD800;\"/>", false },
        { "<Root a=\"&#57343;\"/>", false },
        { "<Root a=\"&#x110000;\"/>", false },
        { "<Root a=\"&#99999999;\"/>", false },
        { "<Root>&#xDC00;</Root>", false },
        // One name twice on an element: the framework would keep both and its readers see only the first.
        { "<Root a=\"1\" a=\"2\"/>", false },
        { "<Root a=\"&amp;\" b=\"\" a=\"\"/>", false },
        { "<Root><C a=\"1\" b=\"2\" c=\"3\" b=\"4\"></C></Root>", false },
        { "<Root a=\"1\"><C a=\"&amp;\"/><C a=\"1\"/></Root>", true },
    };

    for (const auto& [text, accepted] : cases)
        EXPECT_EQ (parseUntrustedXmlText (text.data(), text.size()) != nullptr, accepted) << text.substr (0, 80);
}

// Within every cap, references spread to cost the framework's parser most: one long value with its
// references last, and the most references a document may hold, in values at the per-value cap
// with plain text between them. Each is read in time linear in its size.
TEST (UntrustedInput, ReferenceHeavyDocumentsWithinTheCapsParseAtOnce)
{
    const trovanello::test::HangWatchdog watchdog ("parsing documents made of references", std::chrono::seconds (60));
    // Each "&#65;" is five bytes and decodes to the single byte "A".
    const auto references = juce::String::repeatedString ("&#65;", kMaxUntrustedReferencesPerValue).toStdString();

    // 64 bytes are left for the markup around the value, so the decoded attribute is plainBytes +
    // kMaxUntrustedReferencesPerValue bytes long.
    const auto plainBytes = kMaxUntrustedStateTextBytes - references.size() - 64;
    const auto longValue = "<Root a=\"" + std::string (plainBytes, 'x') + references + "\"/>";

    std::string spread ("<Root");
    // The budget (the cap less 64 KiB) is shared among all kMaxUntrustedReferences references.
    // Taking five bytes off for the reference itself means each value decodes to (pad + 1) ×
    // kMaxUntrustedReferencesPerValue bytes.
    const auto pad = std::string ((kMaxUntrustedStateTextBytes - 64 * 1024) / (size_t) kMaxUntrustedReferences - 5, 'x');

    for (int value = 0; value < kMaxUntrustedReferences / kMaxUntrustedReferencesPerValue; ++value)
    {
        spread += " a" + std::to_string (value) + "=\"";

        for (int i = 0; i < kMaxUntrustedReferencesPerValue; ++i)
            spread += pad + "&#65;";

        spread += "\"";
    }

    spread += "/>";

    // &longValue points to a const string and &spread to a non-const one; the cast gives the
    // braced list a single element type.
    for (const auto* text : { &longValue, static_cast<const std::string*> (&spread) })
    {
        ASSERT_LE (text->size(), kMaxUntrustedStateTextBytes);

        for (int run = 0; run < 3; ++run)
        {
            // Each of three runs must give the same decoded result.
            const auto xml = parseUntrustedXmlText (text->data(), text->size(), kMaxUntrustedStateTextBytes);
            ASSERT_NE (xml, nullptr);
            // The first attribute starts with padding "x" and ends with a decoded reference, which
            // the next line checks.
            const auto first = xml->getAttributeValue (0);
            EXPECT_TRUE (first.startsWith ("x") && first.endsWith ("A")) << "references decoded, plain text kept";
            EXPECT_EQ ((size_t) first.getNumBytesAsUTF8(), text == &longValue ? plainBytes + (size_t) kMaxUntrustedReferencesPerValue
                                                                              : (pad.size() + 1) * (size_t) kMaxUntrustedReferencesPerValue);
        }
    }
}
