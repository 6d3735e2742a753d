/*
 * Fills a table with the scanned and failed plug-ins from the list files, marks the rows named in
 * the ignore file, and writes the marks back when the default button is pressed. The rows array is
 * the one shared state: the table asks for cells and check boxes by row number, sorting reorders
 * the array itself, and a click changes the row whose number its check box carries. So whatever
 * moves rows must be followed by a table update, which renumbers the check boxes.
 */
#include "gui/options/donotuselist.h"

#include "gui/options/knownpluginlist.h"
#include "storage/archive.h"

#include <algorithm>

namespace tubeforge
{
namespace
{
// Column numbers are the ids given to addColumn, not positions on screen, so they stay right when
// the user drags a column elsewhere. Painting and sorting both take their text here, which keeps
// the order in step with what is shown.
juce::String cellText (const doNotUseRow& r, int column)
{
    switch (column)
    {
        case 2: return r.manufacturer;
        case 3: return r.name;
        case 4: return r.format;
        case 5: return r.uid;
        case 6: return r.blacklisted != 0 ? "YES" : "";
        case 7: return r.file;
        default: return {};
    }
}
} // namespace

editDoNotUseList::editDoNotUseList (juce::Component* parent)
    : jpseudomodaldialog (parent, nullptr, "Do not use these 3rd party plug-ins")
{
    table.setModel (this);
    table.setOutlineThickness (1);
    checkAll.addListener (this);
    if (auto xml = jKnownPluginList::loadKnownPluginsXml (true))
        for (auto* child : xml->getChildIterator())
        {
            doNotUseRow r;
            if (child->hasTagName ("PLUGIN"))
            {
                r.manufacturer = child->getStringAttribute ("manufacturer");
                r.name = child->getStringAttribute ("name");
                r.file = child->getStringAttribute ("file");
                r.format = child->getStringAttribute ("format");
                r.uid = child->getStringAttribute ("uid");
            }
            else if (child->hasTagName ("BLACKLISTED"))
            {
                // A failed file has no description, only its id, which goes into the path column;
                // uid stays empty.
                r.manufacturer = r.name = "Unknown";
                r.file = child->getStringAttribute ("id");
                r.format = "N/A";
                r.blacklisted = 1;
            }
            else
                continue;
            rows.add (r);
        }
    // Saved marks are matched by file path, ignoring case. An entry that matches no scanned row
    // marks nothing and is dropped the next time the ignore file is written.
    if (auto ignore = parseXmlFile (jKnownPluginList::listFile ("/ignore_plugins_")))
        if (ignore->hasTagName ("IGNOREPLUGINS"))
            for (auto* child : ignore->getChildWithTagNameIterator ("PLUGIN"))
                for (auto& r : rows)
                    if (r.file.equalsIgnoreCase (child->getStringAttribute ("file")))
                    {
                        r.hidden = 1;
                        break;
                    }
    addAndMakeVisible (table);
    addAndMakeVisible (checkAll);
    auto& header = table.getHeader();
    const int flags = juce::TableHeaderComponent::defaultFlags;
    header.addColumn ("Hide", 1, 55, 45, 65, flags);
    header.addColumn ("Manufacturer", 2, 150, 50, 400, flags);
    header.addColumn ("Name", 3, 190, 50, 400, flags);
    header.addColumn ("Format", 4, 55, 50, 400, flags);
    header.addColumn ("ID", 5, 100, 50, 400, flags);
    header.addColumn ("Blacklisted", 6, 65, 50, 400, flags);
    header.addColumn ("Full Path", 7, 500, 50, 500, flags);
    // The header reports the new sort order later, from the message loop; until sortOrderChanged
    // runs, the rows stand in file order.
    header.setSortColumnId (2, true);
    // Three quarters of the parent's height, but at least 400: a parent of 800 gives 600, one of
    // 500 gives 375 and so 400.
    const int quarter = (int) (getParentHeight() * 0.75);
    centreInParent (700, quarter > 400 ? quarter : 400);
}

editDoNotUseList::~editDoNotUseList()
{
    // The table member outlives this body, so it must let go of the model before the dialog's
    // parts are destroyed.
    table.setModel (nullptr);
}

void editDoNotUseList::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::Label::textColourId));
    g.drawFittedText ("A plug-in marked as \"hidden\" will not appear in the the drop down menu for selection.\n"
                      "Old presets refering to the plug-in will still be able to load it.\n"
                      "The plug-in will be filtered on a file name basis.",
                      8, 4, getWidth() - 16, 80, juce::Justification::centred, 3, 1.0f);
}

void editDoNotUseList::resized()
{
    jpseudomodaldialog::resized();
    checkAll.setBounds (9, 84, 200, 24);
    // The check box ends at 108 and the table starts at 24 + 88 = 112; the lower bound of 0 covers
    // a dialog shorter than that.
    const int top = checkAll.getHeight() + 88;
    table.setBounds (8, top, getWidth() - 16, juce::jmax (0, getHeight() - top));
}

void editDoNotUseList::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    if (column == 1 || ! juce::isPositiveAndBelow (row, rows.size()))
        return;
    const auto& r = rows.getReference (row);
    g.setFont (column == 5 || column == 7 ? smallFont : bigFont);
    // Blacklisted rows are dimmed to a third, except for the "YES" that tells why.
    g.setColour (findColour (juce::Label::textColourId).withMultipliedAlpha (r.blacklisted != 0 && column != 6 ? 0.33f : 1.0f));
    g.drawFittedText (cellText (r, column), 0, 0, width, height, juce::Justification::centredLeft, 1, 0.0f);
}

// The table hands over the cell's old component, and this method must either return it or delete
// it. Blacklisted rows get no check box because they cannot be chosen here.
juce::Component* editDoNotUseList::refreshComponentForCell (int row, int column, bool, juce::Component* existing)
{
    if (column != 1 || ! juce::isPositiveAndBelow (row, rows.size()) || rows.getReference (row).blacklisted != 0)
    {
        delete existing;
        return nullptr;
    }
    auto* box = dynamic_cast<juce::ToggleButton*> (existing);
    if (box == nullptr)
    {
        delete existing;
        box = new juce::ToggleButton();
        box->setSize (24, 24);
        box->addListener (this);
    }
    // Check boxes are reused for other rows, so the row number is set on each refresh;
    // buttonClicked depends on it. The state is set without a notification, or the refresh would
    // count as a click.
    box->getProperties().set ("row", row);
    box->setToggleState (rows.getReference (row).hidden != 0, juce::dontSendNotification);
    return box;
}

void editDoNotUseList::sortOrderChanged (int column, bool forwards)
{
    const auto key = [column] (const doNotUseRow& a, const doNotUseRow& b) {
        if (column == 1)
            return a.hidden - b.hidden;
        if (column == 6)
            return a.blacklisted - b.blacklisted;
        return cellText (a, column).compareNatural (cellText (b, column));
    };
    std::sort (rows.begin(), rows.end(), [&] (const doNotUseRow& a, const doNotUseRow& b) {
        const int c = key (a, b);
        // Equal rows must give false in both directions, as std::sort demands a strict order;
        // negating the forward test would give true for them.
        return forwards ? c < 0 : c > 0;
    });
    table.updateContent();
    table.repaint();
}

void editDoNotUseList::buttonClicked (juce::Button* button)
{
    if (button == &checkAll)
    {
        // Blacklisted rows are marked too, but ignoreXml leaves them out.
        for (auto& r : rows)
            r.hidden = checkAll.getToggleState() ? 1 : 0;
        // The table may be sorted by the "Hide" column, whose values have just changed.
        table.getHeader().reSortTable();
        table.updateContent();
        return;
    }
    const int row = button->getProperties()["row"];
    if (juce::isPositiveAndBelow (row, rows.size()))
        rows.getReference (row).hidden = button->getToggleState() ? 1 : 0;
}

// Only the file attribute is read back, here and by the plug-in list; the others describe the
// entry.
std::unique_ptr<juce::XmlElement> editDoNotUseList::ignoreXml() const
{
    auto root = std::make_unique<juce::XmlElement> ("IGNOREPLUGINS");
    for (const auto& r : rows)
        if (r.hidden != 0 && r.blacklisted == 0)
        {
            auto* e = root->createNewChildElement ("PLUGIN");
            e->setAttribute ("manufacturer", r.manufacturer);
            e->setAttribute ("name", r.name);
            e->setAttribute ("uid", r.uid);
            e->setAttribute ("file", r.file);
        }
    return root;
}

void editDoNotUseList::defaultButtonPressed()
{
    // The file must be written before createSingleton, whose reload reads it. With nothing hidden
    // an empty root is written, which clears the earlier choices.
    const auto file = jKnownPluginList::listFile ("/ignore_plugins_");
    file.deleteFile();
    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    ignoreXml()->writeTo (file, format);
    jKnownPluginList::createSingleton();
    sayAndClose ("Done");
}
} // namespace tubeforge
