/*
 * Lays out, paints and edits a piano roll over the inherited note engine, which holds the notes,
 * the base note and the playing state. resized stores the grid rectangle, and the cell size, the
 * hit tests and the painting derive from it. A press on the grid deletes a note, grabs one of its
 * ends or adds a new one; for the last two it records a drag mode and a note index, which
 * mouseDrag uses until mouseUp clears them. The slot buttons load a pattern, or save one if the
 * save button was switched on first.
 */
#include "controls/StepSequencer.h"
#include "controls/CaptionFlash.h"
#include "controls/ControlFont.h"

namespace
{
constexpr int numButtons = 4 + NoteSequencer::numSlots;
constexpr int unitsAcross = 13;             // twelve buttons and the gap before the slots
constexpr int gapDivisor = 26;              // the gap is half a button
constexpr int rowHeightDivisor = 12;
constexpr int minRowHeight = 20;
constexpr int buttonInset = 1;
constexpr float playingBrightness = 0.3f;
constexpr float cellOutlineThickness = 0.5f;
constexpr float labelAlpha = 0.6f;
constexpr float labelHeightFactor = 0.7f;
constexpr float minLabelHeight = 8.0f;
constexpr int labelInset = 2;
constexpr int labelWidth = 30;
constexpr float noteCorner = 2.0f;
constexpr float noteInset = 1.0f;

const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

int pitchClass (int note) noexcept
{
    // The second remainder brings negative notes into 0 to 11: -1 gives -1, then 11, then 11,
    // which is B.
    return ((note % StepSequencer::octave) + StepSequencer::octave) % StepSequencer::octave;
}
} // namespace

StepSequencer::Layout StepSequencer::layoutFor (juce::Rectangle<int> b) noexcept
{
    const int x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    // A twelfth of the height, but at least 20 and never more than there is: height 300 gives 25,
    // 120 gives 20, and 12 gives 12, which leaves the grid empty.
    const int rowHeight = std::min (h, std::max (h / rowHeightDivisor, minRowHeight));
    // Whole pixels, rounded down, so some width may stay free on the right. At width 520 a unit is
    // 40 and the gap 20; the twelve buttons and the gap end at 500.
    const int unit = w / unitsAcross;
    const int gap = w / gapDivisor;

    Layout layout;
    int left = w, bx = x;
    // Hands out the row from left to right and moves on by what it took, so the order of the calls
    // is the order on screen.
    const auto take = [&left, &bx] (int size)
    {
        const int taken = std::min (left, size);
        const int at = bx;
        left -= taken;
        bx += taken;
        return std::pair { at, taken };
    };

    for (int i = 0; i < numButtons; ++i)
    {
        if (i == (int) firstSlotIndex)
            take (gap);
        const auto [at, width] = take (unit);
        layout.buttons[(size_t) i] = { at + buttonInset, y + buttonInset, std::max (width - 2 * buttonInset, 0),
                                       std::max (rowHeight - 2 * buttonInset, 0) };
    }
    layout.grid = { x, y + rowHeight, w, h - rowHeight };
    return layout;
}

juce::String StepSequencer::noteName (int note)
{
    // Octave numbers start at -1 for note 0: 61 / 12 - 1 is 4, so note 61 reads "C#4".
    return juce::String (noteNames[pitchClass (note)]) + juce::String (note / octave - 1);
}

bool StepSequencer::isBlackKey (int note) noexcept
{
    switch (pitchClass (note))
    {
        case 1: case 3: case 6: case 8: case 10: return true;
        default: return false;
    }
}

//==============================================================================
StepSequencer::StepSequencer()
{
    // These two buttons flip their state before onClick runs, so the handlers below read the new
    // state.
    getPlayButton().setClickingTogglesState (true);
    getSaveButton().setClickingTogglesState (true);

    getPlayButton().onClick = [this]
    {
        if (getPlayButton().getToggleState())
            start();
        else
            stop();
    };

    getOctUpButton().onClick = [this]
    {
        // The limit applies to the base before the shift: 95 still moves to 107, while 96 stays.
        if (getBaseNote() <= highestBaseForOctUp)
        {
            setBaseNote (getBaseNote() + octave);
            repaint();
        }
    };

    getOctDownButton().onClick = [this]
    {
        // Likewise 13 still moves down to 1, while 12 stays.
        if (getBaseNote() >= lowestBaseForOctDown)
        {
            setBaseNote (getBaseNote() - octave);
            repaint();
        }
    };

    getSaveButton().onClick = [this] { saveMode = getSaveButton().getToggleState(); };

    for (int slot = 0; slot < numSlots; ++slot)
        getSlotButton (slot).onClick = [this, slot] { slotClicked (slot); };

    for (auto& b : buttons)
        addAndMakeVisible (b);

    loadPatterns();
    startTimerHz (refreshHz);
}

StepSequencer::~StepSequencer()
{
    stopTimer();
}

void StepSequencer::slotClicked (int slot)
{
    if (saveMode)
    {
        // Save mode lasts for one slot click, whether or not the save succeeds. The button is
        // reset without a notification, so the flag has to be cleared here as well.
        saveMode = false;
        getSaveButton().setToggleState (false, juce::dontSendNotification);
        if (saveSlotToFile (slot))
            getSaveButton().setButtonText (saveCaption);     // an earlier failure's caption goes
        else
            CaptionFlash::show (getSaveButton(), CaptionFlash::saveFailed, saveCaption);
    }
    else
    {
        // A slot never saved, here or by another instance, loads nothing.
        loadSlotFromFile (slot);
    }
    repaint();
}

void StepSequencer::timerCallback()
{
    // Only playback changes the picture without a click, so a stopped sequencer costs no repaints
    // here.
    if (isRunning())
        repaint();
}

//==============================================================================
float StepSequencer::cellW() const noexcept
{
    // An empty grid gives 1 instead of 0, because stepFromX and noteRowFromY divide by the cell
    // size.
    return gridArea.getWidth() >= 1 && gridArea.getHeight() >= 1 ? (float) gridArea.getWidth() / (float) numSteps : 1.0f;
}

float StepSequencer::cellH() const noexcept
{
    return gridArea.getWidth() >= 1 && gridArea.getHeight() >= 1 ? (float) gridArea.getHeight() / (float) numRows : 1.0f;
}

int StepSequencer::stepFromX (float x) const noexcept
{
    // Positions beyond the grid give the first or last step, which lets a drag leave the grid.
    // With a grid at x 0 and cells 20 wide, x 50 gives step 2.
    return juce::jlimit (0, numSteps - 1, (int) ((x - (float) gridArea.getX()) / cellW()));
}

int StepSequencer::noteRowFromY (float y) const noexcept
{
    return juce::jlimit (0, numRows - 1, (int) ((y - (float) gridArea.getY()) / cellH()));
}

void StepSequencer::resized()
{
    const auto layout = layoutFor (getLocalBounds());
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i].setBounds (layout.buttons[i]);
    // Until this is set the grid is empty, so paint draws nothing and presses miss.
    gridArea = layout.grid;
}

//==============================================================================
void StepSequencer::mouseDown (const juce::MouseEvent& e)
{
    if (! gridArea.toFloat().contains (e.position))
        return;

    const int step = stepFromX (e.position.x);
    // Row 0 is the top and holds the highest note: with base 48 it is note 72, and row 24 is note
    // 48.
    const int note = getBaseNote() + numRows - 1 - noteRowFromY (e.position.y);
    const int found = findNoteAt (note, step);

    if (found >= 0)
    {
        const auto hit = getNote (found);
        const float cw = cellW(), gx = (float) gridArea.getX();
        const float left = gx + (float) hit.s * cw;
        // In floats: a note's end may lie far past the grid, beyond what an int holds.
        const float right = gx + ((float) hit.s + (float) hit.l) * cw;
        // With cells 20 wide, the outer 4 pixels at each end of a note resize it; a press between
        // them deletes it. A one-step note keeps 12 pixels in its middle for deleting.
        const float zone = edgeZone * cw;

        if (e.position.x < left + zone || e.position.x > right - zone)
        {
            dragMode = e.position.x < left + zone ? movingStart : movingEnd;
            dragNote = found;
            // The start and length at the press are kept because the drag changes the note itself,
            // and later moves must still be measured from the original.
            dragStartStep = hit.s;
            dragStartLength = hit.l;
            return;
        }

        // dragNote is an index into the pattern, so the drag mode is cleared to keep the following
        // mouse moves from resizing some other note.
        removeNote (found);
        dragMode = noDrag;
        repaint();
        return;
    }

    // A full pattern ignores clicks on empty cells.
    if (getNoteCount() < maxNotes)
    {
        // The new note is one step long and stays held, so the same press can stretch it to the
        // right.
        dragNote = addNote (note, step, 1);
        dragMode = stretchingNew;
        dragStartStep = step;
        dragStartLength = 1;
    }
    repaint();
}

void StepSequencer::mouseDrag (const juce::MouseEvent& e)
{
    // The index is checked on each move, since the pattern's note count may have changed after the
    // press.
    if (dragMode == noDrag || dragNote < 0 || dragNote >= getNoteCount())
        return;

    const int step = stepFromX (e.position.x);
    const auto note = getNote (dragNote);

    if (dragMode == movingStart)
    {
        // The end stays where it was at the press.
        const int end = dragStartStep + dragStartLength;
        // The start stops one step before the end, so the length stays at least 1. For a note at 4
        // with length 3 the end is 7: step 2 gives start 2 and length 5, step 9 gives start 6 and
        // length 1.
        const int start = std::min (step, end - 1);
        resizeNote (dragNote, start, end - start);
    }
    else
    {
        // The step under the pointer is included. From start 4, step 6 gives length 3, and a
        // pointer left of the start gives length 1.
        resizeNote (dragNote, note.s, std::max (step, dragStartStep) - note.s + 1);
    }
    repaint();
}

void StepSequencer::mouseUp (const juce::MouseEvent&)
{
    dragMode = noDrag;
    dragNote = -1;
}

//==============================================================================
void StepSequencer::paintRow (juce::Graphics& g, int row, bool running, int playingStep) const
{
    const float cw = cellW(), ch = cellH();
    const float gx = (float) gridArea.getX(), top = (float) gridArea.getY() + (float) row * ch;
    const int note = getBaseNote() + numRows - 1 - row;
    const juce::Colour rowColour (isBlackKey (note) ? ControlColours::rollBlackKeyRow : ControlColours::rollWhiteKeyRow);

    for (int s = 0; s < numSteps; ++s)
    {
        const float left = gx + (float) s * cw;
        g.setColour (running && s == playingStep ? rowColour.brighter (playingBrightness) : rowColour);
        // The fill stays half a pixel inside the cell on each side, leaving room for the outline.
        g.fillRect (juce::Rectangle<float> (left + 0.5f, top + 0.5f, cw - 1.0f, ch - 1.0f));
        g.setColour (juce::Colour (ControlColours::rollCellOutline));
        g.drawRect (juce::Rectangle<float> (left, top, cw, ch), cellOutlineThickness);
    }

    if (pitchClass (note) == 0)
    {
        g.setColour (juce::Colour (ControlColours::rollFaintLine));
        g.drawLine (gx, top, gx + (float) gridArea.getWidth(), top);
    }

    g.setColour (juce::Colours::white.withAlpha (labelAlpha));
    g.setFont (ControlFont::plain (std::max (labelHeightFactor * ch, minLabelHeight)));
    g.drawText (noteName (note), juce::Rectangle<int> ((int) (gx + (float) labelInset), (int) top, labelWidth, (int) ch),
                juce::Justification::centredLeft, true);
}

void StepSequencer::paint (juce::Graphics& g)
{
    if (gridArea.isEmpty())
        return;

    // Read once per paint, so that the highlighted cells and the playhead line show the same step
    // even if playback moves on meanwhile.
    const bool running = isRunning();
    const int playingStep = getCurrentStep();
    for (int row = 0; row < numRows; ++row)
        paintRow (g, row, running, playingStep);

    const float cw = cellW(), ch = cellH();
    const float gx = (float) gridArea.getX(), gy = (float) gridArea.getY();
    const int base = getBaseNote();
    for (int i = 0; i < getNoteCount(); ++i)
    {
        const auto note = getNote (i);
        // Notes outside the 25 visible rows stay in the pattern and show again after an octave
        // shift.
        if (note.m < base || note.m > base + numRows - 1)
            continue;

        const juce::Rectangle<float> box (gx + cw * (float) note.s + noteInset,
                                          gy + ch * (float) (base + numRows - 1 - note.m) + noteInset,
                                          cw * (float) note.l - 2.0f * noteInset, ch - 2.0f * noteInset);
        g.setColour (juce::Colour (noteColour));
        g.fillRoundedRectangle (box, noteCorner);

        g.setColour (juce::Colour (ControlColours::rollFaintLine));
        // The handle lines use the same share of a cell as the resize zones in mouseDown, so a
        // change of edgeZone moves both.
        const float handle = edgeZone * cw;
        g.drawLine (box.getX() + handle, box.getY(), box.getX() + handle, box.getBottom());
        g.drawLine (box.getRight() - handle, box.getY(), box.getRight() - handle, box.getBottom());
    }

    if (running)
    {
        g.setColour (juce::Colour (ControlColours::rollPlayhead));
        // The line runs through the middle of the playing cell, not along its left edge.
        const auto x = (int) (gx + cw * (float) playingStep + 0.5f * cw);
        g.drawVerticalLine (x, gy, gy + (float) gridArea.getHeight());
    }
}
