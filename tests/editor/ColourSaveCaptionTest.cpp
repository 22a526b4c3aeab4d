#include "EditorFixture.h"
#include "controls/CaptionFlash.h"
#include "controls/ColourPicker.h"
#include "controls/ControlColours.h"
#include "support/Display.h"
#include "support/Render.h"

#include <functional>
#include <optional>

namespace ColourSaveCaptionTests
{

// A colour change that cannot be saved, made in a colour pop-up as the user makes it: the editor
// sits in a host's window, a right-click on a knob's name strip opens the pop-up there and a
// press in its colour space picks. The user looks at the pop-up, so "Save failed" has to be
// there, and stay until a change is saved or the pop-up closes.

namespace
{
// Every showing label or button of the window that reads the text, with its bounds in the window.
std::vector<juce::Rectangle<int>> shownWithText (juce::Component& window, const juce::String& text)
{
    std::vector<juce::Rectangle<int>> found;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
    {
        for (auto* c : parent.getChildren())
        {
            if (! c->isShowing())
                continue;
            const auto* label = dynamic_cast<juce::Label*> (c);
            const auto* button = dynamic_cast<juce::Button*> (c);
            if ((label != nullptr && label->getText() == text) || (button != nullptr && button->getButtonText() == text))
                found.push_back (window.getLocalArea (c, c->getLocalBounds()));
            visit (*c);
        }
    };
    visit (window);
    return found;
}

juce::ColourSelector* selectorOf (juce::CallOutBox& box)
{
    auto* content = box.getChildComponent (0);
    if (auto* panel = dynamic_cast<GroupColourPickerPanel*> (content))
        return &panel->getSelector();
    return dynamic_cast<juce::ColourSelector*> (content);
}

std::string describe (const std::vector<juce::Rectangle<int>>& areas)
{
    juce::String s;
    for (const auto& r : areas)
        s << "(" << r.toString() << ") ";
    return s.toStdString();
}
} // namespace

class ColourSaveCaption : public EditorFixture
{
protected:
    static constexpr int nearPopUp = 12;    // pixels between the pop-up's body and a caption the eye takes for its own
    static constexpr float colourSpaceY = 0.3f;

    void SetUp() override
    {
        open();
        window = std::make_unique<testsupport::DesktopWindow> (juce::Rectangle<int> (0, 0, editor->getWidth(),
                                                                                     editor->getHeight()));
        window->addAndMakeVisible (*editor);
        editor->timerCallback();
    }

    void TearDown() override
    {
        EditorFixture::TearDown();
        window.reset();
    }

    // The ZELN folder as a file: no save can create the theme.
    void blockSaves() const
    {
        home.zelnFolder().deleteRecursively();
        home.folder.getChildFile (".config").createDirectory();
        ASSERT_TRUE (home.zelnFolder().replaceWithText ("not a folder"));
    }

    void allowSaves() const { ASSERT_TRUE (home.zelnFolder().deleteFile()); }

    // A right-click on the knob's name strip; the box that opened in the window.
    juce::CallOutBox* openPopUp (KnobController& knob)
    {
        const juce::Point<float> strip { 0.5f * (float) knob.getWidth(), (float) knob.getHeight() - 2.0f };
        if (! testsupport::realClick (knob, strip, testsupport::rightButton))
            return nullptr;
        target = window->getLocalArea (&knob, knob.getLocalBounds());
        return testsupport::findChild<juce::CallOutBox> (*window);
    }

    // A press at a fraction of the way across the colour space, its change delivered.
    static void pick (juce::CallOutBox& box, float across)
    {
        auto* selector = selectorOf (box);
        ASSERT_NE (selector, nullptr);
        ASSERT_TRUE (testsupport::realClick (*selector, { across * (float) selector->getWidth(),
                                                          colourSpaceY * (float) selector->getHeight() }));
        testsupport::pumpMessages();
    }

    static juce::Rectangle<int> bodyOf (juce::CallOutBox& box)
    {
        auto* content = box.getChildComponent (0);
        return box.getParentComponent()->getLocalArea (content, content->getLocalBounds());
    }

    // The "Save failed" that the user sees at the pop-up: close beside its body, covering neither
    // the body nor the knob, inside the window.
    std::optional<juce::Rectangle<int>> captionAt (juce::CallOutBox& box)
    {
        const auto body = bodyOf (box);
        for (const auto& r : shownWithText (*window, CaptionFlash::saveFailed))
            if (r.expanded (nearPopUp).intersects (body) && ! r.intersects (body) && ! r.intersects (target)
                && window->getLocalBounds().contains (r))
                return r;
        return std::nullopt;
    }

    std::unique_ptr<testsupport::DesktopWindow> window;
    juce::Rectangle<int> target;
};

// Knobs whose pop-up opens below them (top row), above them (lower rows) and beside them (right column).
TEST_F (ColourSaveCaption, SaveFailedStaysAtTheOpenPopUpUntilAChangeIsSavedOrThePopUpCloses)
{
    ASSERT_TRUE (window->active);
    struct Case
    {
        const char* name;
        KnobController& knob;
    };
    for (const auto& c : { Case { "top_row", editor->zoomYKnob }, Case { "lower_row", editor->pitchKnob },
                           Case { "right_column", editor->magnetKnobs[0] } })
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.knob.isShowing());
        blockSaves();
        juce::Component::SafePointer<juce::CallOutBox> box (openPopUp (c.knob));
        ASSERT_NE (box, nullptr);

        pick (*box, 0.2f);
        const auto caption = captionAt (*box);
        ASSERT_TRUE (caption.has_value()) << "shown: " << describe (shownWithText (*window, CaptionFlash::saveFailed))
                                          << "body: " << bodyOf (*box).toString() << " knob: " << target.toString();

        // In front of the box: its face is what the picture shows there.
        const auto image = testsupport::render (*window);
        testsupport::writePng (image, juce::String ("colour_popup_save_failed_") + c.name);
        EXPECT_TRUE (testsupport::sameColour (testsupport::pixelAt (image, { (float) caption->getX() + 3.0f,
                                                                             (float) caption->getCentreY() }),
                                              juce::Colour (ControlColours::controlBox)));

        // Past SET's moment and the editor's ticks, and through another change that fails.
        ASSERT_TRUE (testsupport::pumpMessagesPast (CaptionFlash::shownMs));
        for (int tick = 0; tick < 3; ++tick)
            editor->timerCallback();
        EXPECT_TRUE (captionAt (*box).has_value()) << "after " << CaptionFlash::shownMs << " ms";
        pick (*box, 0.4f);
        EXPECT_TRUE (captionAt (*box).has_value()) << "after a second change that failed";

        // A change that is saved takes it away; the next failure brings it back.
        allowSaves();
        pick (*box, 0.6f);
        EXPECT_TRUE (shownWithText (*window, CaptionFlash::saveFailed).empty());
        blockSaves();
        pick (*box, 0.8f);
        EXPECT_TRUE (captionAt (*box).has_value()) << "after a failure that follows a save";

        // A press on the current colour closes the pop-up, and the caption goes with it.
        auto* selector = selectorOf (*box);
        ASSERT_TRUE (testsupport::realClick (*selector, { 0.5f * (float) selector->getWidth(), 10.0f }));
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&box] { return box == nullptr; }));
        ASSERT_TRUE (testsupport::pumpMessagesPast (CaptionFlash::shownMs));
        EXPECT_TRUE (shownWithText (*window, CaptionFlash::saveFailed).empty());
        allowSaves();
    }
}

} // namespace ColourSaveCaptionTests
