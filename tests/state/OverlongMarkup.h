#pragma once

// Documents that hide a markup character as an overlong UTF-8 form: the framework's decoder
// turns C0 BC, E0 80 BC and F0 80 80 BC into "<", which a check on the bytes never sees.

#include <string>
#include <utility>
#include <vector>

namespace trovanello::test
{
inline std::vector<std::string> overlongForms (char c)
{
    const auto high = (char) (0x80 | ((unsigned char) c >> 6));
    const auto low = (char) (0x80 | ((unsigned char) c & 0x3F));
    return { { (char) (0xC0 | ((unsigned char) c >> 6)), low },
             { (char) 0xE0, high, low },
             { (char) 0xF0, (char) 0x80, high, low } };
}

// (name, document) for each markup character and form, hidden in the root's text, where "<" is
// followed by a processing instruction that once made the framework's parser loop forever, and
// in an attribute the reader ignores, where the document would otherwise be accepted.
inline std::vector<std::pair<std::string, std::string>> withHiddenMarkup (const std::string& rootTag, const std::string& content)
{
    std::vector<std::pair<std::string, std::string>> documents;

    for (const char c : { '<', '&', '>', '"', '\'' })
    {
        const auto forms = overlongForms (c);

        for (size_t f = 0; f < forms.size(); ++f)
        {
            const auto name = std::string ("'") + c + "' in " + std::to_string (f + 2) + " bytes ";
            const auto hidden = forms[f] + (c == '<' ? "?x?>" : "");

            documents.push_back ({ name + "in text", "<" + rootTag + ">a" + hidden + "b" + content + "</" + rootTag + ">" });
            documents.push_back ({ name + "in an attribute", "<" + rootTag + " note=\"a" + hidden + "b\">" + content + "</" + rootTag + ">" });
        }
    }

    return documents;
}

// Parameter trees that would read as valid but for the hidden character.
inline std::vector<std::pair<std::string, std::string>> treesWithOverlongMarkup()
{
    return withHiddenMarkup ("TROVANELLOParams", "<PARAM id=\"Drive\" value=\"7\"/>");
}
} // namespace trovanello::test
