/*
 * Shows one bank as a head row with its presets below it, and takes part in dragging presets
 * between banks. rebuildPresetList makes the rows anew from the head row's fold state and the
 * search filter, then shrinkWrap fits the panel around them; the hub must restack the banks
 * afterwards, which "unfoldbanks" asks for. In a drag the source panel remembers the preset, the
 * panel under the pointer writes the target into the shared presetDrag state, and the source panel
 * carries out the drop. Messages not handled here go on to the hub.
 */
#include "gui/presets/bankpanel.h"

#include "gui/controls/bubble.h"
#include "gui/presets/bankstrip.h"
#include "gui/presets/dragdrop.h"
#include "gui/presets/metainfo.h"
#include "gui/presets/presetstrip.h"
#include "storage/archive.h"
#include "storage/safefiles.h"

namespace tubeforge
{
// The head row has to exist before rebuildPresetList, which asks it whether the bank is unfolded.
bankwithpresetspanel::bankwithpresetspanel (const bankentry& b, genericlistener* h, int w, bool newRow, bool pick,
                                            const juce::String& filter, juce::Component* p, bool inputProfiles, bool)
    : bank (b), width (w), hub (h), newBankRow (newRow), pickOnly (pick), searchFilter (filter), parentEditor (p),
      forInputProfiles (inputProfiles)
{
    // The new-bank strip reports straight to the hub, while a bank's own strip reports to this
    // panel, which can then answer the refresh messages itself.
    if (newBankRow)
        bankStrip = std::make_unique<newbankstrip> (width, hub, parentEditor);
    else
        bankStrip = std::make_unique<bankstrip> (bank, width, this, parentEditor, pickOnly, searchFilter.isNotEmpty());
    // From here on width is the inner width, 5 pixels less on both sides: 300 becomes 290. The
    // rows are measured from this value.
    width -= 10;
    bankStrip->setBounds (5, 0, width, bankStripHeight);
    addAndMakeVisible (*bankStrip);
    rebuildPresetList ({});
}

bankwithpresetspanel::~bankwithpresetspanel()
{
    clearRows();
    bankStrip.reset();
    // A panel can be destroyed in the middle of a drag, and the bubble is not its child, so it
    // would stay on screen.
    dismissBubbleMessage (presetDrag().bubble.getComponent());
}

// The rows are owned raw pointers. The meta-info panel goes with them, as it belongs to the
// unfolded row.
void bankwithpresetspanel::clearRows()
{
    for (auto* row : rows)
        delete row;
    rows.clear();
    metaPanel.reset();
}

// An empty id finds nothing, even when a row holds a preset with an empty id.
presetstrip* bankwithpresetspanel::findRow (const juce::String& presetId) const
{
    for (auto* row : rows)
        if (row->getPreset().id.equalsIgnoreCase (presetId) && presetId.isNotEmpty())
            return row;
    return nullptr;
}

// An empty title marks a preset bank, which lists its own presets; a bank with a title is a bundle
// whose recordings are found by extension. A bundle that cannot be opened adds no entries.
void bankwithpresetspanel::collectEntries (std::vector<presetentry>& entries)
{
    if (bank.title.isEmpty())
    {
        bank.listPresets (entries);
        return;
    }
    auto bundle = openBundle (bank.id);
    if (bundle == nullptr)
        return;
    // The entries are grouped by pattern, so "z.ogg" comes before "a.wav". "Lead.ogg" and
    // "Lead.wav" give two rows titled "Lead", told apart by their ids.
    for (const auto* pattern : { "*.ogg", "*.wav", "*.opus" })
    {
        juce::StringArray names;
        bundle->findEntries (pattern, names);
        for (const auto& n : names)
        {
            presetentry e;
            e.id = n;
            e.title = withoutExtension (n);
            entries.push_back (e);
        }
    }
}

// Looks for the filter in the name or the description, ignoring case. The bundle's text counts for
// each recording in it, so a hit there keeps all of them.
bool bankwithpresetspanel::matchesSearch (const presetentry& entry, const juce::String& bundleText)
{
    juce::String description;
    if (bank.title.isNotEmpty())
    {
        description = bundleText;
        // The recording's own text: the entry named like the recording with ".txt" in place of its extension, the
        // same text its meta-info panel shows.
        const auto textName = withoutExtension (entry.id) + ".txt";
        // The name is derived from an entry's id, so it is checked before it is used to read from
        // the bundle. For "lead/take.ogg" the text is "lead/take.txt".
        if (checkRelativePath (textName).wasOk())
            if (auto bundle = openBundle (bank.id))
                description += bundle->readText (textName);
    }
    else
        description = entry.meta.getProperty ("description").toString();
    const auto name = entry.title.isNotEmpty() ? entry.title : entry.meta.getProperty ("name").toString();
    return description.containsIgnoreCase (searchFilter) || name.containsIgnoreCase (searchFilter);
}

// Deletes and remakes the rows, so a row must ask for it by "refreshstrip async" if it is still
// running. A non-empty renameIdentity opens the name editor of that preset.
void bankwithpresetspanel::rebuildPresetList (const juce::String& renameIdentity)
{
    // This row has no presets and needs its size only; passing true keeps shrinkWrap from
    // collapsing it.
    if (newBankRow)
    {
        shrinkWrap (false, true);
        return;
    }
    clearRows();
    unfoldedFrame.setSize (0, 0);
    // A search opens the bank whatever its fold state, since hits in a folded bank would stay
    // hidden.
    const bool searchMode = searchFilter.isNotEmpty();
    const bool unfolded = bankStrip->isUnfolded() || searchMode;
    bool anyRow = false;
    // Folding the bank forgets the unfolded preset, so opening it again shows plain rows.
    if (! unfolded)
        unfoldedPreset.clear();
    else
    {
        std::vector<presetentry> entries;
        collectEntries (entries);
        int y = bankStripHeight;
        // The row for a new preset comes first, and is absent while searching or picking. A packed
        // bank gets the read-only form of it.
        if (! searchMode && ! pickOnly)
        {
            presetstrip* first = bank.isPacked
                                     ? static_cast<presetstrip*> (new newpresetstrip_read_only (bank, width - 24, this, parentEditor))
                                     : new newpresetstrip (bank, width - 24, this, parentEditor);
            addAndMakeVisible (first);
            rows.push_back (first);
            first->setBounds (0, y, width, bankStripHeight);
            y += first->getHeight();
        }
        const auto bundleText = bank.title.isNotEmpty() ? bundleDescription (bank.metaXml) : juce::String();
        for (const auto& entry : entries)
        {
            if (searchMode && ! matchesSearch (entry, bundleText))
                continue;
            // Counts presets alone, not the row for a new one; shrinkWrap uses it to hide a bank
            // without hits.
            anyRow = true;
            const bool isUnfolded = entry.id.equalsIgnoreCase (unfoldedPreset);
            auto* row = new presetstrip (bank, entry, width - 24, this, pickOnly, isUnfolded, parentEditor, forInputProfiles);
            addAndMakeVisible (row);
            rows.push_back (row);
            row->setBounds (presetStripHeight, y, width - presetStripHeight, presetStripHeight);
            y += row->getHeight();
            // The row is already a placed child of the panel when its editor opens. The test for
            // an empty identity keeps a preset with an empty id from being renamed by chance.
            if (entry.id.equalsIgnoreCase (renameIdentity) && renameIdentity.isNotEmpty())
                row->startRename();
            if (isUnfolded)
            {
                if (bank.title.isNotEmpty())
                    metaPanel = std::make_unique<preset_metainfo_TMX> (bank, entry, width - 58, this, parentEditor);
                else
                    metaPanel = std::make_unique<preset_metainfo_PRESET> (bank, entry, width - 58, this, parentEditor);
                metaPanel->setTopLeftPosition (58, y);
                addAndMakeVisible (*metaPanel);
                y += metaPanel->getHeight();
                // The shaded frame covers the row and its meta-info panel together, in panel
                // coordinates, so shrinkWrap has to shift it along with the children.
                unfoldedFrame = metaPanel->getBounds().getUnion (row->getBounds());
                unfoldedFrame.setWidth (juce::jmax (0, unfoldedFrame.getWidth() - 5));
            }
        }
    }
    shrinkWrap (searchMode, anyRow);
}

// Fits the panel to its visible children. On the first build of a folded bank with width 290 the
// head row sits at x = 5; it is moved to 0 and the panel becomes 290 wide.
void bankwithpresetspanel::shrinkWrap (bool searchMode, bool anyRow)
{
    juce::Rectangle<int> box;
    bool first = true;
    for (auto* child : getChildren())
    {
        if (! child->isVisible())
            continue;
        // An unplaced child at the origin would pull the box to (0, 0), so it is passed over until
        // a real one has started the box.
        if (first && child->getBounds().isEmpty() && child->getX() == 0 && child->getY() == 0)
            continue;
        box = first ? child->getBounds() : box.getUnion (child->getBounds());
        first = false;
    }
    const auto corner = box.getPosition();
    if (corner != juce::Point<int>())
    {
        for (auto* child : getChildren())
            child->setTopLeftPosition (child->getPosition() - corner);
        unfoldedFrame.translate (-corner.x, -corner.y);
    }
    setSize (juce::jmax (0, box.getWidth()), juce::jmax (0, box.getHeight()));
    // A bank without hits shrinks to height 0 and takes no space in the hub's stack.
    if (searchMode && ! anyRow)
        setSize (getWidth(), 0);
}

// Resets the drag display and, with a non-empty identity, marks this panel as the source. An empty
// identity ends the drag here, so dragSource is set only in the panel where the drag began.
void bankwithpresetspanel::setDragSource (const juce::String& identity)
{
    dragSource = identity;
    dragHighlight.setSize (0, 0);
    dragState = 0;
    pointerInside = false;
    dropCopy = false;
    if (identity.isNotEmpty())
    {
        bool any = false;
        for (auto* row : rows)
            if (row->getPreset().id.equalsIgnoreCase (identity))
            {
                dragHighlight = any ? dragHighlight.getUnion (row->getBounds()) : row->getBounds();
                any = true;
            }
        // An unfolded preset is outlined along with its meta-info panel.
        if (metaPanel != nullptr && unfoldedPreset.equalsIgnoreCase (identity))
            dragHighlight = any ? dragHighlight.getUnion (metaPanel->getBounds()) : metaPanel->getBounds();
    }
    repaint();
}

// Takes the pointer in this panel's coordinates and offers a target if a preset can be dropped
// there. Leaving early without setting hoverAccepted means that this panel refuses.
void bankwithpresetspanel::hover (int x, int y, bool copy)
{
    auto& drag = presetDrag();
    pointerX = x;
    pointerY = y;
    // Set before the early return, so a panel the pointer has left stops drawing its marker.
    pointerInside = getLocalBounds().contains (x, y) && ! newBankRow;
    if (! pointerInside)
        return;
    const auto inStrip = bankStrip->getLocalPoint (this, juce::Point<int> (x, y));
    overBankStrip = bankStrip->getLocalBounds().contains (inStrip);
    dropTargetRow.clear();
    dropMarker.setWidth (0);
    dropCopy = copy;
    if (overBankStrip)
    {
        dropMarker = bankStrip->getBounds();
        // A non-empty dragSource means the preset comes from this bank. Clearing overBankStrip
        // keeps paint from marking the head row.
        if (dragSource.isNotEmpty())
        {
            overBankStrip = false; // no drop on the own head row
            return;
        }
        drag.hoverAccepted = true;
        drag.bubbleY = getScreenY() + bankStrip->getBottom() - 4;
        drag.targetBank = bank.id;
        // "last" is passed to copyOrMovePreset in place of a preset id when the drop is on the
        // head row.
        drag.targetPreset = "last";
        drag.copy = dropCopy;
        return;
    }
    for (auto* row : rows)
    {
        if (! row->getLocalBounds().contains (row->getLocalPoint (this, juce::Point<int> (x, y))))
            continue;
        const auto id = row->getPreset().id;
        // dropTargetRow is still empty here, so the dragged row shows no drop marker.
        if (id.equalsIgnoreCase (dragSource) && id.isNotEmpty())
            return; // no drop onto itself
        dropTargetRow = id;
        // The marker is the upper third of the row: 9 pixels for a row 30 high. paint mirrors it
        // above the row's top edge.
        dropMarker = row->getBounds().withHeight ((int) (0.33 * row->getHeight()));
        // A row without a preset id cannot be a target, and its empty id also keeps the marker
        // from being drawn.
        if (id.isNotEmpty())
        {
            drag.hoverAccepted = true;
            drag.bubbleY = getScreenY() + row->getY();
            drag.targetBank = bank.id;
            drag.targetPreset = id;
            drag.copy = dropCopy;
        }
        return;
    }
}

// Runs in the panel where the drag began, so its own bank and dragSource name what is copied or
// moved.
void bankwithpresetspanel::executeDrop()
{
    auto& drag = presetDrag();
    dismissBubbleMessage (drag.bubble.getComponent());
    // Source and target are copied to locals first, because clearTarget and setDragSource wipe
    // them before the storage work starts.
    const auto sourceBank = bank.id;
    const auto sourcePreset = dragSource;
    const bool accepted = drag.hasTarget();
    const auto targetBank = drag.targetBank, targetPreset = drag.targetPreset;
    const bool copy = drag.copy;
    drag.clearTarget();
    setDragSource ({});
    // A release where no panel accepts the preset does nothing.
    if (accepted && sourcePreset.isNotEmpty())
        copyOrMovePreset (sourceBank, sourcePreset, targetBank, targetPreset, ! copy);
    auto* h = hub;
    if (h != nullptr)
    {
        // The refresh reaches all banks, as a move changes both the source and the target. It is
        // posted, so the row that sent "dnd_execute" is not deleted while its call is running; the
        // drag marks are cleared at once.
        h->say ("refresh_banks_async");
        h->say ("dnd_banks_clear_stuff");
    }
}

// Command 1 is the delayed half of "refreshstrip async", run when the sending row has returned.
void bankwithpresetspanel::handleCommandMessage (int id)
{
    if (id == 1)
        say ("refreshstrip");
}

void bankwithpresetspanel::say (const juce::String& name, const juce::var& value1, const juce::var& value2,
                                const juce::var& value3)
{
    if (name.equalsIgnoreCase ("refreshfoldupbank"))
    {
        rebuildPresetList ({});
        if (hub != nullptr)
            hub->say ("unfoldbanks");
    }
    else if (name.equalsIgnoreCase ("refreshstrip"))
    {
        // The value, if given, is the id of the preset to rename. The hub is told after the
        // rebuild, because it stacks the banks by their new heights.
        rebuildPresetList (value1.isVoid() ? juce::String() : value1.toString());
        if (hub != nullptr)
            hub->say ("unfoldbanks");
    }
    else if (name.equalsIgnoreCase ("refreshstrip async"))
        postCommandMessage (1);
    else if (name.equalsIgnoreCase ("unfold preset"))
    {
        // Toggles the preset: the same id a second time folds it again. No row changes until the
        // list is next rebuilt.
        const auto id = value1.toString();
        if (unfoldedPreset == id)
            unfoldedPreset.clear();
        else
            unfoldedPreset = id;
    }
    else if (name.equalsIgnoreCase ("dnd_begin"))
    {
        presetDrag().clearTarget();
        setDragSource (value1.toString());
    }
    else if (name.equalsIgnoreCase ("dnd_drag"))
    {
        // State 1 switches paint to the look of a preset in motion. The hub then sends "dnd_hover"
        // to its panels, this one included.
        dragState = 1;
        if (hub != nullptr)
            hub->say ("dnd_drag");
        repaint();
    }
    else if (name.equalsIgnoreCase ("dnd_hover"))
    {
        hover ((int) value1, (int) value2, (int) value3 == 1);
        repaint();
    }
    else if (name.equalsIgnoreCase ("dnd_execute"))
        executeDrop();
    else if (name.equalsIgnoreCase ("dnd_clear_stuff"))
        setDragSource ({});
    else if (hub != nullptr)
        hub->say (name, value1, value2, value3); // "cancel all editors" and everything else is the hub's
}

juce::var bankwithpresetspanel::ask (const juce::String& name, const juce::var& value1, const juce::var& value2,
                                     const juce::var&)
{
    // Without a hub the answer is a void value.
    if (hub == nullptr)
        return {};
    if (name.equalsIgnoreCase ("new preset"))
        return hub->ask ("new preset", value1.toString());
    return hub->ask (name, value1, value2);
}

// Draws beneath the child rows, from the back forward: the unfolded frame, the dragged preset,
// then the pointer ring and the drop marker.
void bankwithpresetspanel::paint (juce::Graphics& g)
{
    const auto white = juce::Colours::white;
    if (! unfoldedFrame.isEmpty())
    {
        g.setColour (white.withMultipliedAlpha (0.07f));
        g.fillRect (unfoldedFrame);
    }
    if (dragHighlight.getWidth() > 0 && dragHighlight.getHeight() > 0)
    {
        // Once the drag moves, the fill rises from 0.07 to 0.084 while the outline drops to half
        // strength and grows to 2 pixels.
        const bool moving = dragState == 1;
        g.setColour (white.withMultipliedAlpha (0.07f * (moving ? 1.2f : 1.0f)));
        g.fillRect (dragHighlight);
        g.setColour (white.withMultipliedAlpha (moving ? 0.5f : 1.0f));
        g.drawRect (dragHighlight, moving ? 2 : 1);
    }
    if (! pointerInside)
        return;
    g.setColour (juce::Colours::red);
    g.drawEllipse ((float) pointerX - 4.0f, (float) pointerY - 4.0f, 9.0f, 9.0f, 1.0f);
    // Over a place that takes no drop, the ring around the pointer is the only sign drawn.
    if (! overBankStrip && dropTargetRow.isEmpty())
        return;
    auto marker = white.withMultipliedAlpha (0.66f);
    // Copying tints the marker with the combo box text colour and brightens it, to tell it from a
    // move.
    if (dropCopy)
    {
        marker = white.interpolatedWith (findColour (juce::ComboBox::textColourId, false), 0.25f).withMultipliedAlpha (0.85f);
        marker = marker.withMultipliedBrightness (1.5f);
    }
    const auto m = dropMarker.toFloat();
    // A drop on the head row fills the whole strip instead of marking an edge between rows.
    if (overBankStrip)
    {
        g.setGradientFill (juce::ColourGradient (marker.withMultipliedAlpha (0.5f), 0.0f, m.getY(),
                                                 marker.withMultipliedAlpha (0.75f), 0.0f, m.getBottom(), false));
        g.fillRect (m);
        return;
    }
    g.setGradientFill (juce::ColourGradient (marker.withMultipliedAlpha (0.5f), 0.0f, m.getY(),
                                             juce::Colours::transparentBlack, 0.0f, m.getBottom(), false));
    g.fillRect (m);
    // The second gradient mirrors the first across the row's top edge. A marker 9 high at y = 60
    // fades down to 69 and up to 51, with the line at 60.
    const auto above = m.translated (0.0f, -m.getHeight());
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, above.getY(),
                                             marker.withMultipliedAlpha (0.5f), 0.0f, above.getBottom(), false));
    g.fillRect (above);
    g.setColour (white.withMultipliedAlpha (0.66f));
    g.drawHorizontalLine ((int) m.getY(), m.getX(), m.getRight());
}
} // namespace tubeforge
