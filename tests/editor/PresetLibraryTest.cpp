#include <gtest/gtest.h>
#include "TempHome.h"
#include "editor/PresetLibrary.h"

#include <string>

namespace PresetLibraryTests
{

// A preset kept as XML text, as an editor or another tool may have written it: the list
// shows the name and category stored inside, whatever comes before the root element, and
// the file loads.
TEST (PresetLibrary, TextPresetsAreListedUnderTheirStoredNameAndCategory)
{
    TempHome home;
    const std::string root ("<PARAMETERS presetName=\"Glass\" presetCategory=\"Pad\"/>\n");
    const std::string byteOrderMark ("\xEF\xBB\xBF");
    const std::string declaration ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");

    struct Case { const char* what; std::string before; };
    const Case cases[] {
        { "plain", {} },
        { "declaration", declaration },
        { "byte-order mark", byteOrderMark },
        { "byte-order mark and declaration", byteOrderMark + declaration },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = PresetLibrary::folder().getChildFile (juce::String ("stored as ") + c.what + PresetLibrary::extension);
        const auto text = c.before + root;
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

        const auto entries = PresetLibrary::scan();
        ASSERT_EQ (entries.size(), 1u);
        EXPECT_EQ (entries[0].name, "Glass");
        EXPECT_EQ (entries[0].category, "Pad");
        EXPECT_TRUE (PresetLibrary::loadStateTree (file).has_value());
        file.deleteFile();
    }
}

} // namespace PresetLibraryTests
