/*
 * Builds a panel from its XML text and then passes polls, values and repaints on to the controls
 * it made. Loading settles the background and the size first and then walks the child elements; a
 * builder from the factory calls back into addControlFromXml to attach its control, or into giveUp
 * to discard it. The component's child list owns the controls, while the controls vector holds
 * bare pointers in the order of attachment. Code that uses the vector must therefore allow for a
 * control that is no longer a child.
 */
#include "gui/panel/controlpanel.h"
#include "gui/look/picturestore.h"

#include "gui/controls/control.h"
#include "gui/look/lookandfeeltubeforge.h"
#include "gui/look/panelbackground.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlfactory.h"
#include "platform/notifier.h"
#include "storage/archive.h"

#include <algorithm>

namespace tubeforge
{
jControlPanel::jControlPanel() = default;

jControlPanel::~jControlPanel()
{
    // The bare pointers go first, so the vector never holds deleted controls while the children
    // are being deleted. The plain text buttons, which are not in the vector, are deleted as
    // children too.
    controls.clear();
    deleteAllChildren();
}

bool jControlPanel::loadFromXml (jSimpleArchive* archive, const juce::String& fileName)
{
    // Cleared here as well as in loadFromXmlText, because the early returns below would otherwise
    // leave the problems of the previous load.
    loadProblems.clear();
    if (fileName.isEmpty() || archive == nullptr)
        return false;
    const auto text = archive->readText (fileName);
    if (text.isEmpty())
    {
        loadProblems.add ("The panel file \"" + fileName + "\" is missing or empty.");
        return false;
    }
    return loadFromXmlText (archive, text, fileName);
}

bool jControlPanel::loadFromXmlText (jSimpleArchive* archive, const juce::String& text, const juce::String& fileName)
{
    loadProblems.clear();
    const auto shownName = fileName.isEmpty() ? juce::String ("(panel)") : fileName;
    juce::String why;
    auto root = parseXml (text, &why);
    if (root == nullptr)
    {
        const auto message = "The panel file \"" + shownName + "\" is not valid XML"
                             + (why.isNotEmpty() ? ": " + why : juce::String()) + ".";
        loadProblems.add (message);
        jNotifier::showMessage (message);
        return false;
    }
    // Up to here only loadProblems has changed, so a text that is refused leaves an earlier
    // background, size and set of controls as they were.
    if (! root->getTagName().equalsIgnoreCase ("jControlPanel"))
    {
        const auto message = "The panel file \"" + shownName + "\" starts with <" + root->getTagName()
                             + "> instead of <jControlPanel>.";
        loadProblems.add (message);
        jNotifier::showMessage (message);
        return false;
    }

    // The distinct pictures of the panel, however many controls name each, take at most maxPanelPictureBytes
    // decoded; what is left out past it is told once.
    pictureBudget pictures (maxPanelPictureBytes);
    const int cx = panelxml::readInt (*root, "cx", 0);
    const int cy = panelxml::readInt (*root, "cy", 0);
    const auto backgroundName = panelxml::readString (*root, "background");
    juce::String pictureProblem;
    backgroundImage = panelxml::readImage (archive, backgroundName, &pictureProblem);
    // Taken after the background is read, so that the closing message does not count it again: 3
    // refusals in all with 1 for the background leave 2 to tell.
    const int refusedBefore = pictures.refused();
    // The scaled copies belong to the previous pictures and must not be drawn for the new ones.
    scaledBackground.invalidate();
    scaledBackgroundCache.invalidate();
    // A reason means that the picture was found but refused, which the user is told. Without a
    // reason it counts as missing and is only listed.
    if (backgroundName.isNotEmpty() && ! backgroundImage.isValid() && pictureProblem.isNotEmpty())
    {
        const auto message = "The picture \"" + backgroundName + "\" of the panel file \"" + shownName
                             + "\" was refused: " + pictureProblem + ".";
        loadProblems.add (message);
        jNotifier::showMessage (message);
    }
    else if (backgroundName.isNotEmpty() && ! backgroundImage.isValid())
        loadProblems.add ("The background image \"" + backgroundName + "\" is missing.");
    // A valid background picture overrides cx and cy: with a picture 800 wide and cx="640" the
    // panel is 800 wide.
    const int width = backgroundImage.isValid() ? backgroundImage.getWidth() : cx;
    const int height = backgroundImage.isValid() ? backgroundImage.getHeight() : cy;
    // The default has an alpha of 0, so paint leaves the fill out unless the file gives a colour
    // that is not fully transparent.
    fillColour = panelxml::readColour (*root, "col", "00ff00ff");
    if (panelxml::readBool (*root, "background_look_and_feel", false) && width > 0 && height > 0)
    {
        // The look and feel may be of another class; the background is then rendered directly with
        // the alert window's colour.
        if (auto* look = dynamic_cast<lookAndFeelTubeforge*> (&getLookAndFeel()))
            look->drawGenericBackground (backgroundCache, (juce::pointer_sized_int) this, width, height, true);
        else
            renderPanelBackground (backgroundCache, findColour (juce::AlertWindow::backgroundColourId, false), width,
                                   height, -1, 0.25f, 2.0f);
    }
    // Set before the children are built, so that a builder can already read the panel's final
    // size.
    setSize (width, height);
    // The result depends on the size alone. Controls that fail below do not change it, and a panel
    // without a size still gets its children.
    const bool result = width > 0 && height > 0;

    for (auto* child : root->getChildIterator())
    {
        const auto tag = child->getTagName();
        // This tag is handled outside the factory. The button is owned as a child but never enters
        // controls, so polls and delivered values do not reach it.
        if (tag.equalsIgnoreCase ("TextButton"))
        {
            auto* button = new juce::TextButton (panelxml::readString (*child, "label", "<error>"));
            addAndMakeVisible (button);
            button->setBounds (panelxml::readInt (*child, "x", 0), panelxml::readInt (*child, "y", 0),
                               panelxml::readInt (*child, "cx", 0), panelxml::readInt (*child, "cy", 0));
            button->addListener (this);
            continue;
        }
        // With both tests passed, a null from createControlFromXml means that the builder itself
        // returned null.
        if (controlfactory::findTag (tag) < 0 || ! controlfactory::hasBuilder (tag))
        {
            loadProblems.add ("Unknown control kind <" + tag + ">.");
            continue;
        }
        // The element belongs to root, which is destroyed when loading returns, so a builder must
        // copy what it wants to keep.
        if (createControlFromXml (tag, archive, child) == nullptr)
            loadProblems.add ("The control <" + tag + "> at " + panelxml::readString (*child, "x", "0") + ", "
                              + panelxml::readString (*child, "y", "0") + " could not be built (missing picture).");
    }
    // The background's refusal was told above with its name.
    if (const int leftOut = pictures.refused() - refusedBefore; leftOut > 0)
    {
        // One message covers all the pictures left out and gives only the last reason.
        const auto message = juce::String (leftOut) + (leftOut == 1 ? " picture" : " pictures") + " of the panel file \""
                             + shownName + "\" " + (leftOut == 1 ? "was" : "were") + " left out: "
                             + pictures.lastReason() + ".";
        loadProblems.add (message);
        jNotifier::showMessage (message);
    }
    return result;
}

jControl* jControlPanel::createControlFromXml (const juce::String& tag, jSimpleArchive* archive,
                                               juce::XmlElement* element)
{
    auto builder = controlfactory::findBuilder (tag);
    if (! builder || element == nullptr)
        return nullptr;
    return builder (*this, archive, *element);
}

void jControlPanel::addControlFromXml (jControl* control, juce::XmlElement* element)
{
    if (element != nullptr)
    {
        auto& e = *element;
        auto& entry = control->getEntry (0);
        // fMin switches on the whole group: without it fMax, fInitialValue and fLog are ignored.
        if (e.hasAttribute ("fMin"))
        {
            entry.fMin = panelxml::readDouble (e, "fMin", 0.0);
            entry.fMax = panelxml::readDouble (e, "fMax", 1.0);
            entry.value = panelxml::readDouble (e, "fInitialValue", 0.5);
            entry.fLog = panelxml::readDouble (e, "fLog", -1.0);
            entry.isInteger = false;
        }
        // Read after the fMin group, so the integer settings win when an element has both:
        // fInitialValue="0.5" with iMin="0" and iInitialValue="3" ends as value 3 with isInteger
        // true.
        if (e.hasAttribute ("iMin"))
        {
            entry.iMin = panelxml::readInt (e, "iMin", 0);
            entry.iMax = panelxml::readInt (e, "iMax", 1);
            entry.value = panelxml::readInt (e, "iInitialValue", 0);
            entry.isInteger = true;
        }
        if (e.hasAttribute ("cEnablementMapName"))
            control->setEnablementCondition (panelxml::readString (e, "cEnablementMapName"),
                                             panelxml::readInt (e, "iEnablementRequiredValue", 1),
                                             panelxml::readDouble (e, "fEnablementFadeCoeff", 0.33));
        // Set on every call, so an absent attribute turns it off. Only a number equal to 1 turns
        // it on; "true" reads as 0.
        control->setEnablementKeepsClicks (panelxml::readInt (e, "bEnablementKeepsClicks", 0) == 1);
        if (e.hasAttribute ("cMapNameNotifications"))
            control->setNotificationMapName (panelxml::readString (e, "cMapNameNotifications"));
        entry.fTipMin = panelxml::readDouble (e, "fTipMin", 0.0);
        entry.fTipMax = panelxml::readDouble (e, "fTipMax", 0.0);
        // Both names are set even when absent, which makes them empty and replaces a name the
        // builder gave earlier.
        control->setMapName (panelxml::readString (e, "MapName"), 0);
        control->setMapName (panelxml::readString (e, "MapName2nd"), 1);
        control->tipformat = panelxml::readString (e, "tipformat");
        control->tipformat_integer.clear();
        const auto lines = panelxml::readString (e, "tipformat_integer");
        if (lines.isNotEmpty())
            control->tipformat_integer.addLines (lines);
        if (e.hasAttribute ("iTimer"))
            control->setPollPeriod (panelxml::readInt (e, "iTimer", 0));
        control->bCentreText = panelxml::readInt (e, "bCentreText", 0) == 1;
    }
    addAndMakeVisible (control);
    // The owner is read at this moment. setOwner has to come before loading, since a later call
    // does not redirect controls already attached.
    control->setMessageTarget (owner != nullptr ? owner : this);
    control->setListener (this);
    control->setAutomationListener (this);
    // Attaching the same control twice must not list it twice, or it would be polled and sent
    // values twice.
    if (std::find (controls.begin(), controls.end(), control) == controls.end())
        controls.push_back (control);
}

void jControlPanel::giveUp (jControl* control)
{
    removeChildComponent (control);
    delete control;
    // The sweep compares pointers with the child list and never looks into a control, so the entry
    // just deleted can be tested and dropped. Going backwards, an erase does not shift entries
    // still to be visited.
    for (int i = (int) controls.size() - 1; i >= 0; --i)
        if (getIndexOfChildComponent (controls[(size_t) i]) < 0)
            controls.erase (controls.begin() + i);
}

juce::Typeface::Ptr jControlPanel::loadTypeface (const juce::String& name, jSimpleArchive* archive)
{
    if (name.isEmpty())
        return nullptr;
    // Names match ignoring case. The cache lasts as long as the panel and does not record the
    // archive, so a typeface found once is also returned when another archive is passed.
    for (auto& [cachedName, typeface] : typefaces)
        if (cachedName.equalsIgnoreCase (name))
            return typeface;
    if (archive != nullptr)
    {
        if (auto stream = archive->createInputStream (name + ".ctf"))
        {
            juce::Typeface::Ptr typeface = new juce::CustomTypeface (*stream);
            typefaces.emplace_back (name, typeface);
            return typeface;
        }
    }
    // A failure is not cached, so each further request for the font looks again and shows the
    // message again.
    showMessage ("Missing font \"" + name
                 + "\". Will use default font instead, but you may want to recover the missing font.");
    return nullptr;
}

void jControlPanel::repollControls (bool onlyFollowers)
{
    for (int i = (int) controls.size() - 1; i >= 0; --i)
    {
        auto* c = controls[(size_t) i];
        // Tested before the control is used, as the entry may point to one that has been removed
        // from the panel.
        if (getIndexOfChildComponent (c) < 0)
        {
            controls.erase (controls.begin() + i);
            continue;
        }
        if (! onlyFollowers || c->followsSiblingChanges())
            c->pollNow();
    }
}

void jControlPanel::getControls (std::vector<jControl*>& out) const
{
    // Replaces what out held. The pointers are copies and the controls stay owned by the panel.
    if (&out != &controls)
        out = controls;
}

void jControlPanel::deliverValue (const juce::String& mapName, const juce::var& value)
{
    // No name is compared here: each control gets the value and has to judge by mapName whether it
    // is meant.
    for (int i = (int) controls.size() - 1; i >= 0; --i)
        controls[(size_t) i]->receiveValue (mapName, value);
}

juce::var jControlPanel::getControlValue (const juce::String& mapName)
{
    for (int i = (int) controls.size() - 1; i >= 0; --i)
    {
        auto v = controls[(size_t) i]->getValue (mapName);
        // Only void counts as no answer, so 0 or false ends the search. The control attached last
        // is asked first, whereas findControl returns the one attached first.
        if (! v.isVoid())
            return v;
    }
    return {};
}

void jControlPanel::triggerControl (const juce::String& mapName)
{
    // Refreshes every match, but looks only at the first map name. refreshContents must not add or
    // remove entries of controls, as that would invalidate this loop.
    for (auto* c : controls)
        if (c->getMapName (0).equalsIgnoreCase (mapName))
            c->refreshContents();
}

jControl* jControlPanel::findControl (const juce::String& mapName) const
{
    for (auto* c : controls)
        if (c->getMapName (0).equalsIgnoreCase (mapName))
            return c;
    return nullptr;
}

void jControlPanel::showMessage (const juce::String& text)
{
    // The notifier shows the text on the message thread, asynchronously, from any thread.
    jNotifier::showMessage (text);
}

void jControlPanel::paint (juce::Graphics& g)
{
    if (backgroundCache != nullptr && backgroundCache->isValid())
        scaledBackgroundCache.draw (g, *backgroundCache);
    if (backgroundImage.isValid())
        scaledBackground.draw (g, backgroundImage);
    // The fill goes over both backgrounds: an opaque colour hides them and a translucent one tints
    // them. The overlay comes after it, and the child controls are painted on top of all this.
    if (fillColour.getAlpha() != 0)
        g.fillAll (fillColour);
    paintOverlay (g);
}
} // namespace tubeforge
