/*
 * Opens colour pop-ups and turns the user's choices in them into callbacks. Each entry point
 * builds a component holding a DismissableColourSelector and passes it to launch, which hands it
 * to the launcher hook or puts it in a call-out box tagged with its target area; findOpen later
 * recognises the box by that tag. A change travels from the selector through a change listener to
 * the caller's function. The plain pop-up uses a separate listener object for this, while the
 * group and polarity panels listen themselves and pick the callback from their current mode.
 */
#include "controls/ColourPicker.h"
#include "controls/ControlColours.h"

namespace
{
constexpr int rowHeight = 28;
constexpr int buttonMargin = 2;

// Two buttons side by side in the top row of an area.
std::pair<juce::Rectangle<int>, juce::Rectangle<int>> buttonPair (juce::Rectangle<int> area, int row)
{
    // The second button takes the width that is left, so an odd pixel goes to it: a width of 301
    // gives half = 150 and buttons 146 and 147 wide after the margins.
    const auto half = area.getWidth() / 2;
    // A row lower than the two margins would give a negative height, so it stops at 0.
    const auto h = std::max (row - 2 * buttonMargin, 0);
    return { { area.getX() + buttonMargin, area.getY() + buttonMargin, std::max (half - 2 * buttonMargin, 0), h },
             { area.getX() + buttonMargin + half, area.getY() + buttonMargin,
               std::max (area.getWidth() - half - 2 * buttonMargin, 0), h } };
}

void paintButton (juce::TextButton& b, juce::uint32 argb)
{
    b.setColour (juce::TextButton::buttonColourId, juce::Colour (argb));
    b.setColour (juce::TextButton::textColourOffId, juce::Colour (ControlColours::panelText));
}

void paintButton (juce::TextButton& b, juce::Colour c)
{
    paintButton (b, c.getARGB());
}

// A panel's selector, showing the start colour and reporting every change to the panel.
std::unique_ptr<DismissableColourSelector> makeSelector (juce::Colour start, juce::ChangeListener& panel)
{
    auto selector = std::make_unique<DismissableColourSelector>();
    // The colour is set silently and before the panel listens, so opening a pop-up does not call
    // the caller's functions.
    selector->setCurrentColour (start, juce::dontSendNotification);
    selector->addChangeListener (&panel);
    return selector;
}
} // namespace

juce::Component* ColourPicker::launch (std::unique_ptr<juce::Component> content, juce::Rectangle<int> screenArea,
                                       juce::Component* parent)
{
    if (launcher)
    {
        // The hook gets the area still in screen coordinates; the conversion below applies to real
        // boxes only.
        launcher (std::move (content), screenArea, parent);
        return nullptr;
    }

    // A box inside a parent takes the parent's coordinates; the arrow then points at
    // the control wherever the window sits on the screen.
    const auto area = parent != nullptr ? parent->getLocalArea (nullptr, screenArea) : screenArea;
    // The box is modal: JUCE's modal manager closes it when its parent is deleted.
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), area, parent);
    // The area is stored as text after the conversion, so with a parent findOpen reads it back in
    // that parent's coordinates.
    box.getProperties().set (targetProperty, area.toString());
    return &box;
}

ColourPicker::OpenPopup ColourPicker::findOpen (juce::Component& window)
{
    // Runs from the front-most child backwards, so the front box wins if several match. The false
    // argument of isCurrentlyModal also accepts a box that has another modal component above it.
    for (int i = window.getNumChildComponents(); --i >= 0;)
    {
        auto* box = window.getChildComponent (i);
        const auto target = box->getProperties()[targetProperty];
        // A box that left its modal state is closing already.
        if (target.isVoid() || box->getNumChildComponents() == 0 || ! box->isCurrentlyModal (false))
            continue;
        // The box's first child is the content given to launch; its bounds are converted to the
        // window's coordinates, leaving out the box's border and arrow.
        auto* content = box->getChildComponent (0);
        return { box, window.getLocalArea (content, content->getLocalBounds()),
                 juce::Rectangle<int>::fromString (target.toString()) };
    }
    return {};
}

// The selector itself is the content here, with no panel around it to own a listener. The listener
// therefore lives on the heap and is tied to the selector's lifetime by Cleanup, which also
// deletes itself.
juce::Component* ColourPicker::show (juce::Component* parent, juce::Rectangle<int> area, juce::Colour start,
                                     ColourCallback callback)
{
    struct PickerListener : public juce::ChangeListener
    {
        PickerListener (juce::ColourSelector* s, ColourCallback cb) : selector (s), callback (std::move (cb)) {}

        void changeListenerCallback (juce::ChangeBroadcaster*) override
        {
            if (callback)
                callback (selector->getCurrentColour());
        }

        // Not owned. It stays valid for as long as callbacks can arrive, because the selector is
        // also the broadcaster that makes them.
        juce::ColourSelector* selector;
        ColourCallback callback;
    };

    // Deletes the listener once the selector has flushed its last notification.
    struct Cleanup : public juce::ComponentListener
    {
        explicit Cleanup (PickerListener* l) : listener (l) {}

        void componentBeingDeleted (juce::Component& c) override
        {
            // Must come before delete this, or the component would keep a pointer to a deleted
            // listener.
            c.removeComponentListener (this);
            delete listener;
            delete this;
        }

        PickerListener* listener;
    };

    auto selector = std::make_unique<DismissableColourSelector>();
    selector->setCurrentColour (start, juce::dontSendNotification);
    // The call-out box sizes itself around its content, so the size has to be set before launch.
    selector->setSize (plainWidth, plainHeight);

    // The raw pointer remains valid when the unique_ptr is moved into launch, since only the
    // ownership moves and not the object.
    auto* listener = new PickerListener (selector.get(), std::move (callback));
    selector->addChangeListener (listener);
    selector->addComponentListener (new Cleanup (listener));

    return launch (std::move (selector), area, parent);
}

void ColourPicker::showWithGroup (juce::Component* parent, juce::Rectangle<int> area, juce::Colour start,
                                  const juce::String& groupText, const juce::String& individualText,
                                  ColourCallback onGroup, ColourCallback onIndividual)
{
    launch (std::make_unique<GroupColourPickerPanel> (start, groupText, individualText, std::move (onGroup),
                                                      std::move (onIndividual)),
            area, parent);
}

// start fills the selector only. Until the selector reports a change, the callbacks receive
// positive and negative just as they were passed in.
void ColourPicker::showWithPolarity (juce::Component* parent, juce::Rectangle<int> area, juce::Colour start,
                                     juce::Colour positive, juce::Colour negative,
                                     const juce::String& firstModeText, const juce::String& secondModeText,
                                     PairCallback onAll, PairCallback onThis)
{
    launch (std::make_unique<PolarityColourPickerPanel> (start, positive, negative, firstModeText, secondModeText,
                                                         std::move (onAll), std::move (onThis)),
            area, parent);
}

void ColourPicker::showGroupOrPlain (juce::Component& control, juce::Rectangle<int> screenArea, juce::Colour start,
                                     bool grouped, ColourCallback onGroup, ColourCallback onIndividual,
                                     ColourCallback onPlain)
{
    // With the top-level component as parent the box lies inside the whole window and is not cut
    // off by the control's own bounds.
    auto* top = control.getTopLevelComponent();
    if (grouped)
        showWithGroup (top, screenArea, start, "Group", "Individual", std::move (onGroup), std::move (onIndividual));
    else
        show (top, screenArea, start, std::move (onPlain));
}

//==============================================================================
GroupColourPickerPanel::GroupColourPickerPanel (juce::Colour start, const juce::String& groupText,
                                                const juce::String& individualText,
                                                ColourPicker::ColourCallback groupCallback,
                                                ColourPicker::ColourCallback individualCallback)
    : onGroup (std::move (groupCallback)), onIndividual (std::move (individualCallback))
{
    groupButton.setButtonText (groupText);
    individualButton.setButtonText (individualText);
    groupButton.onClick = [this] { setMode (true); };
    individualButton.onClick = [this] { setMode (false); };
    addAndMakeVisible (groupButton);
    addAndMakeVisible (individualButton);

    selector = makeSelector (start, *this);
    addAndMakeVisible (*selector);

    // These colours match the initial groupMode = false: the pop-up starts in individual mode.
    paintButton (groupButton, ControlColours::buttonOff);
    paintButton (individualButton, ControlColours::modeSecondOn);
    // Must stay after the selector is created: setSize calls resized(), which dereferences it.
    setSize (panelWidth, panelHeight);
}

GroupColourPickerPanel::~GroupColourPickerPanel()
{
    // The selector is the first member and so is destroyed after the callbacks. Without this line
    // a change it flushes on destruction would reach a panel whose callbacks are already gone.
    selector->removeChangeListener (this);
}

// Works from the bounds alone, so it can be used without a panel. At 300 x 440 the buttons share
// the top 28 pixels and the selector gets 300 x 412; at a height of 20 the row takes all of it and
// the selector's height is 0.
GroupColourPickerPanel::Layout GroupColourPickerPanel::layoutFor (juce::Rectangle<int> bounds) noexcept
{
    const auto row = std::min (bounds.getHeight(), rowHeight);
    const auto [group, individual] = buttonPair (bounds, row);
    return { group, individual, bounds.withTrimmedTop (row) };
}

void GroupColourPickerPanel::resized()
{
    const auto layout = layoutFor (getLocalBounds());
    groupButton.setBounds (layout.groupButton);
    individualButton.setBounds (layout.individualButton);
    selector->setBounds (layout.selector);
}

// Runs for each change the selector reports and sends it to one target only; the other callback is
// not told. An empty callback is skipped.
void GroupColourPickerPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const auto colour = selector->getCurrentColour();
    auto& callback = groupMode ? onGroup : onIndividual;
    if (callback)
        callback (colour);
}

// There is no early return for the mode already chosen, so a second click on the same button
// applies the shown colour again.
void GroupColourPickerPanel::setMode (bool group)
{
    groupMode = group;
    paintButton (groupButton, group ? ControlColours::modeFirstOn : ControlColours::buttonOff);
    paintButton (individualButton, group ? ControlColours::buttonOff : ControlColours::modeSecondOn);

    // A mode button applies the colour shown at once.
    auto& callback = group ? onGroup : onIndividual;
    if (callback)
        callback (selector->getCurrentColour());
}

//==============================================================================
PolarityColourPickerPanel::PolarityColourPickerPanel (juce::Colour start, juce::Colour positive,
                                                      juce::Colour negative, const juce::String& firstModeText,
                                                      const juce::String& secondModeText,
                                                      ColourPicker::PairCallback allCallback,
                                                      ColourPicker::PairCallback thisCallback)
    : onAll (std::move (allCallback)), onThis (std::move (thisCallback)),
      positiveColour (positive), negativeColour (negative)
{
    firstModeButton.setButtonText (firstModeText);
    secondModeButton.setButtonText (secondModeText);
    plusButton.setButtonText ("+");
    minusButton.setButtonText (juce::String::charToString (minusSign));
    // Mode and side are independent: the first two buttons choose who receives the colours, the
    // last two choose which colour the selector edits.
    firstModeButton.onClick = [this] { setMode (allMagnets); };
    secondModeButton.onClick = [this] { setMode (thisMagnet); };
    plusButton.onClick = [this] { editSide (positiveSide); };
    minusButton.onClick = [this] { editSide (negativeSide); };
    for (auto* b : { &firstModeButton, &secondModeButton, &plusButton, &minusButton })
        addAndMakeVisible (b);

    selector = makeSelector (start, *this);
    addAndMakeVisible (*selector);

    // Paints the initial state, all magnets and the positive side, before the panel is first
    // shown.
    updateModeButtons();
    setSize (panelWidth, panelHeight);
}

PolarityColourPickerPanel::~PolarityColourPickerPanel()
{
    // Same reason as in the group panel: the selector outlives the callbacks and the two colours
    // during destruction.
    selector->removeChangeListener (this);
}

// Stacks two button rows above the selector, each row limited to the height still left. At 300 x
// 470 the rows start at 0 and 28 and the selector gets 300 x 414 from 56 down.
PolarityColourPickerPanel::Layout PolarityColourPickerPanel::layoutFor (juce::Rectangle<int> bounds) noexcept
{
    const auto row1 = std::min (bounds.getHeight(), rowHeight);
    const auto [first, second] = buttonPair (bounds, row1);
    const auto lower = bounds.withTrimmedTop (row1);
    const auto row2 = std::min (lower.getHeight(), rowHeight);
    const auto [plus, minus] = buttonPair (lower, row2);
    return { first, second, plus, minus, lower.withTrimmedTop (row2) };
}

void PolarityColourPickerPanel::resized()
{
    const auto layout = layoutFor (getLocalBounds());
    firstModeButton.setBounds (layout.firstMode);
    secondModeButton.setBounds (layout.secondMode);
    plusButton.setBounds (layout.plus);
    minusButton.setBounds (layout.minus);
    selector->setBounds (layout.selector);
}

// One button of each pair is lit. The chosen side's button shows the colour being edited, not a
// fixed highlight, so it has to be repainted whenever that colour or the side changes.
void PolarityColourPickerPanel::updateModeButtons()
{
    paintButton (firstModeButton, mode == allMagnets ? ControlColours::modeFirstOn : ControlColours::buttonOff);
    paintButton (secondModeButton, mode == thisMagnet ? ControlColours::modeSecondOn : ControlColours::buttonOff);
    paintButton (plusButton, side == positiveSide ? positiveColour : juce::Colour (ControlColours::buttonOff));
    paintButton (minusButton, side == negativeSide ? negativeColour : juce::Colour (ControlColours::buttonOff));
}

void PolarityColourPickerPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const auto colour = selector->getCurrentColour();
    // The selector holds a single colour, so side decides which of the two stored colours it
    // replaces; the other keeps its value.
    if (side == negativeSide)
    {
        negativeColour = colour;
        paintButton (minusButton, colour);
    }
    else
    {
        positiveColour = colour;
        paintButton (plusButton, colour);
    }
    notifyMode();
}

// Passes both colours even when one changed, so the receiver can set the pair without remembering
// the other side.
void PolarityColourPickerPanel::notifyMode()
{
    auto& callback = mode == allMagnets ? onAll : onThis;
    if (callback)
        callback (positiveColour, negativeColour);
}

// Choosing a mode applies the stored pair at once to the new target. The mode must be set first,
// as both calls below read it.
void PolarityColourPickerPanel::setMode (int newMode)
{
    mode = newMode;
    updateModeButtons();
    notifyMode();
}

void PolarityColourPickerPanel::editSide (int newSide)
{
    // side changes before the selector is loaded, because the resulting notification ends in
    // changeListenerCallback, which stores the colour under the current side. In the other order
    // the negative colour could overwrite the positive one.
    side = newSide;
    selector->setCurrentColour (side == negativeSide ? negativeColour : positiveColour, juce::sendNotification);
    updateModeButtons();
}
