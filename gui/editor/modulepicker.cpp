/*
 * Shows the catalogue's modules for one sub chain as a column of clickable tiles and reports the
 * chosen one. The first updateLayout() makes a tile for each usable entry; later calls only run
 * arrangeModules(), which shows the tiles of fitting categories and stacks them. The tiles point
 * to four background images held by the dialog, so these must outlive them. A thumbnail is
 * requested at a tile's first paint, decoded on a worker thread and handed back on the message
 * thread. A click goes through moduleSelected() to the dialog's listener.
 */
#include "gui/editor/modulepicker.h"

#include "storage/settings.h"

#include "gui/editor/backgrounds.h"
#include "gui/look/glassframe.h"
#include "gui/look/imageops.h"
#include "gui/look/palette.h"
#include "gui/look/picturegate.h"
#include "gui/look/wordwrap.h"
#include "gui/panel/builderrules.h"
#include "storage/archive.h"
#include "storage/catalogue.h"

namespace tubeforge
{
namespace
{
// The tiles' thumbnails are decoded here, one after another, off the message thread.
juce::ThreadPool& thumbnailDecoder()
{
    // Created on first use and shared by all pickers. A job can outlast the picker that queued it,
    // so it must not rely on the tile still existing.
    static juce::ThreadPool pool (1);
    return pool;
}

// One common category is enough, and upper and lower case count as equal.
bool hasAny (const juce::StringArray& have, const juce::StringArray& wanted)
{
    for (auto& w : wanted)
        if (have.contains (w, true))
            return true;
    return false;
}

juce::Image gradientTile (juce::Colour end)
{
    juce::Image image (juce::Image::ARGB, moduleunit::tileWidth, moduleunit::tileHeight, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // The end point lies only 10 pixels lower than the start, so the shading runs almost
    // horizontally from black to the given colour.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black, 0.0f, 0.0f, end, (float) moduleunit::tileWidth,
                                             10.0f, false));
    g.fillAll();
    return image;
}

juce::Image glassTile (float intensity, float opacity)
{
    std::unique_ptr<juce::Image> cache;
    updateGlassImage (nullptr, cache, moduleunit::tileWidth, moduleunit::tileHeight, intensity, opacity);
    return cache != nullptr ? *cache : juce::Image();
}
} // namespace

moduleunit::moduleunit (moduleunitcallback* cb, std::unique_ptr<jSimpleArchive> a, const juce::String& n,
                        const juce::Image* tileImages[4])
    : callback (cb), archive (std::move (a)), name (n)
{
    // Only the pointers are copied. The order is fixed, as paint() picks by index: glass,
    // highlighted glass, gradient, highlighted gradient.
    for (int i = 0; i < 4; ++i)
        images[i] = tileImages[i];
    if (archive != nullptr)
        if (auto xml = parseXml (archive->readText ("meta.xml")))
            if (xml->hasTagName ("module"))
                description = xml->getStringAttribute ("description");
    if (description.isNotEmpty())
        setTooltip (name + "^" + description);
    setSize (tileWidth, tileHeight);
}

moduleunit::~moduleunit() = default;

// The rack file is tried before the pedal file, and one whose background is missing or unreadable
// gives way to the next. An invalid image comes back when neither works.
juce::Image moduleunit::faceThumbnail (const jSimpleArchive& moduleArchive, int maxWidth, int maxHeight)
{
    for (const auto* file : { "gui_rack.xml", "gui_pedal.xml" })
        if (auto xml = parseXml (moduleArchive.readText (file)))
        {
            const auto background = xml->getStringAttribute ("background");
            const auto face = background.isNotEmpty() ? panelxml::readImage (guiArchive(), background) : juce::Image();
            if (! face.isValid() || maxWidth <= 0 || maxHeight <= 0)
                continue;
            // The smaller ratio keeps the proportions and fits both limits: a face of 480 x 160
            // within 120 x 80 gives 0.25 and so 120 x 40. The minimum of 1 keeps a very flat face
            // from vanishing.
            const double scale = std::min ((double) maxWidth / face.getWidth(), (double) maxHeight / face.getHeight());
            const int w = juce::jmax (1, (int) (face.getWidth() * scale)), h = juce::jmax (1, (int) (face.getHeight() * scale));
            return face.rescaled (w, h, juce::Graphics::highResamplingQuality);
        }
    return {};
}

// Centres the picture in the left two fifths of the tile, 10 pixels to the right, and cuts off
// what would lie outside. In a tile of 400 x 100, a picture of 200 x 140 would start at (-10,
// -20), so the 190 x 100 pixels from (10, 20) on are kept and drawn at (0, 0).
moduleunit::shownThumbnail moduleunit::shownPart (const juce::Image& picture, int width, int height)
{
    if (! picture.isValid())
        return {};
    const int left = (int) (2 * width / 5.0);
    const juce::Rectangle<int> drawn (left / 2 - picture.getWidth() / 2 + 10, height / 2 - picture.getHeight() / 2,
                                      picture.getWidth(), picture.getHeight());
    const auto seen = drawn.getIntersection ({ 0, 0, width, height });
    // The picture stays whole if nothing is cut off, nothing would be visible or its format is not
    // ARGB.
    if (seen == drawn || seen.isEmpty() || picture.getFormat() != juce::Image::ARGB)
        return { picture, drawn.getPosition() };
    auto part = newSoftwareImage (seen.getWidth(), seen.getHeight());
    copyImageRegion (&part, &picture, seen.getX() - drawn.getX(), seen.getY() - drawn.getY());
    return { part, seen.getPosition() };
}

void moduleunit::requestThumbnail()
{
    thumbnailRequested = true;
    juce::MemoryBlock bytes;
    // Reading one byte past the limit lets an oversized picture be told by its length, while the
    // memory used stays bounded.
    if (auto stream = archive->createInputStream ("select_micro_thumb.png"))
        stream->readIntoMemoryBlock (bytes, (ssize_t) maxPictureBytes + 1);
    if (bytes.isEmpty())
    {
        showFaceThumbnail();
        return;
    }
    thumbnailPending = true;
    // The job only carries this pointer along; it is resolved on the message thread, where
    // components are deleted. The size is copied for the same reason, as the worker must not ask
    // the tile.
    const juce::Component::SafePointer<moduleunit> tile (this);
    const int width = getWidth(), height = getHeight();
    thumbnailDecoder().addJob ([tile, bytes, width, height] {
        // Decoded for this tile alone: only the part the tile shows outlives the job.
        auto picture = decodePicture (bytes.getData(), bytes.getSize());
        if (picture.isValid() && picture.getFormat() != juce::Image::ARGB)
            picture = picture.convertedToFormat (juce::Image::ARGB);
        const auto shown = shownPart (picture, width, height);
        juce::MessageManager::callAsync ([tile, shown] {
            if (auto* t = tile.getComponent())
            {
                t->thumbnailPending = false;
                t->thumbnail = shown.image;
                t->thumbnailAt = shown.at;
                // The bytes were there but gave no picture, so the panel's face is tried instead.
                if (! t->thumbnail.isValid())
                    t->showFaceThumbnail();
                t->repaint();
            }
        });
    });
}

void moduleunit::showFaceThumbnail()
{
    // One attempt per tile: a module without a usable face would otherwise have its panel files
    // parsed again.
    if (thumbnailTried || archive == nullptr)
        return;
    // The faceplate or pedal its panel file names, from the GUI folder, scaled into the tile.
    thumbnailTried = true;
    const auto shown = shownPart (faceThumbnail (*archive, 120, getHeight() - 20), getWidth(), getHeight());
    thumbnail = shown.image;
    thumbnailAt = shown.at;
}

void moduleunit::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight(), left = (int) (2 * w / 5.0);
    // Loading waits for the first paint, so tiles outside the visible part of the list cost no
    // picture until they are scrolled into view.
    if (! thumbnailRequested && archive != nullptr)
        requestThumbnail();
    thumbnailRequested = true;

    if (auto* image = images[hovered ? 3 : 2]; image != nullptr && image->isValid())
        g.drawImageAt (*image, 0, 0);
    const auto text = findColour (juce::TextButton::textColourOnId);
    g.setColour (text);
    g.setFont (juce::Font (18.0f, juce::Font::bold).withHorizontalScale (0.7f));
    g.drawSingleLineText (name, left + 14, 20);
    const auto descriptionFont = juce::Font (12.0f, juce::Font::bold).withHorizontalScale (0.9f);
    g.setFont (descriptionFont);
    g.setColour (text.withMultipliedAlpha (0.75f));
    // At most three lines of the description fit the tile, broken between words; a longer one is shortened.
    const auto lines = wordWrappedLines (description, descriptionFont, (float) (w - left - 30), 3);
    for (int i = 0; i < lines.size(); ++i)
        g.drawSingleLineText (lines[i], left + 14, 27 + (int) descriptionFont.getAscent() + i * (int) std::ceil (descriptionFont.getHeight()));
    if (hovered)
    {
        if (images[1] != nullptr && images[1]->isValid())
            g.drawImageAt (*images[1], 0, 0);
        g.setColour (findColour (juce::Label::textColourId).interpolatedWith (juce::Colours::white, 0.5f)
                         .withMultipliedAlpha (0.8f));
        g.drawRect (getLocalBounds(), 1);
        g.setColour (juce::Colours::white);
    }
    else if (images[0] != nullptr && images[0]->isValid())
        g.drawImageAt (*images[0], 0, 0);

    if (thumbnail.isValid())
        g.drawImageAt (thumbnail, thumbnailAt.x, thumbnailAt.y);
    else
    {
        // No thumbnail: the module's initials on a small plate.
        const juce::Rectangle<float> plate ((float) (left / 2 - 60 + 10), 10.0f, 120.0f, (float) h - 20.0f);
        g.setColour (palette::baseColour());
        g.fillRoundedRectangle (plate, 4.0f);
        g.setColour (palette::accentColour());
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        // The name is drawn in capitals on up to two lines and may be squeezed to 80 % of its
        // width before it is shortened.
        g.drawFittedText (name.toUpperCase(), plate.reduced (6.0f).toNearestInt(), juce::Justification::centred, 2,
                          0.8f);
    }
}

void moduleunit::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void moduleunit::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void moduleunit::mouseDown (const juce::MouseEvent&)
{
    // The report closes the picker, which deletes this tile: nothing of it is touched afterwards.
    callback->moduleSelected (name);
}

// Each inner list is one group of the column, in display order, and the names within it are
// alternatives.
std::vector<juce::StringArray> moduleselect::categoriesFor (int subChain)
{
    if (subChain == 0)
        return { { "Pedals" } };
    if (subChain == 1)
        return { { "Speakers", "Cabinets" }, { "Amps", "Amplifiers" } };
    return { { "Effects" } };
}

moduleselect::moduleselect (juce::Component* parent, genericlistener* listener, int sub, bool empty, int replace)
    : jpseudomodaldialog (parent, listener, "Module select"), subChain (sub), subChainEmpty (empty),
      replaceIndex (replace)
{
}

// Deleting the viewport deletes the column and its tiles while the images they point to still
// exist.
moduleselect::~moduleselect()
{
    viewport.reset();
}

void moduleselect::updateLayout()
{
    if (built)
    {
        arrangeModules();
        return;
    }
    built = true;
    glass = glassTile (0.7f, 1.0f);
    glassHighlighted = glassTile (1.2f, 1.0f);
    const auto end = findColour (juce::TextEditor::backgroundColourId);
    gradient = gradientTile (end.withMultipliedBrightness (0.66f));
    gradientHighlighted = gradientTile (end.withMultipliedBrightness (0.33f));
    const juce::Image* images[4] = { &glass, &glassHighlighted, &gradient, &gradientHighlighted };

    // A plain pointer, because the viewport takes ownership in setViewedComponent() below.
    column = new ColouredComponent (juce::Colour (0xff000000));
    column->setVisible (true);
    for (int i = 0;; ++i)
    {
        const auto* entry = getModuleAt (i);
        if (entry == nullptr)
            break;
        if (entry->name.contains ("[1]") || entry->name.contains ("[2]") || entry->path.isEmpty()
            || entry->name.isEmpty())
            continue;
        auto archive = std::make_unique<jSimpleArchive>();
        archive->open (entry->path);
        auto* tile = new moduleunit (this, std::move (archive), entry->name, images);
        // Added hidden; arrangeModules() decides which tiles are shown.
        column->addChildComponent (tile);
        tiles.push_back ({ tile, entry->categories });
    }
    const char* titles[3] = { "Select a pedal", "Select an amp, cabinet or utility", "Select a studio effect" };
    setTitle (titles[juce::jlimit (0, 2, subChain)]);

    viewport = std::make_unique<juce::Viewport> ("Modules");
    viewport->setViewedComponent (column, true);
    viewport->setScrollBarsShown (true, false);
    viewport->setScrollBarThickness (12);
    viewport->setBounds (12, 0, 638, 100);
    addAndMakeVisible (*viewport);
    setVisible (true);
    arrangeModules();
}

void moduleselect::arrangeModules()
{
    for (auto& t : tiles)
        t.tile->setVisible (false);
    const auto categories = categoriesFor (subChain);
    const int count = (int) categories.size();
    int y = 0;
    for (int k = 0; k < count; ++k)
    {
        const bool amps = categories[(size_t) k].contains ("Amps");
        // Only the amplifier group needs two passes: the first takes tiles with more than one
        // category, the second those with a single one.
        for (int pass = 0; pass < (amps ? 2 : 1); ++pass)
        {
            for (auto& t : tiles)
            {
                if (! hasAny (t.categories, categories[(size_t) k]))
                    continue;
                // Amplifiers that are also something else come first, the plain ones after them.
                if (amps && (pass == 0) != (t.categories.size() > 1))
                    continue;
                t.tile->setVisible (true);
                t.tile->setTopLeftPosition (0, y);
                y += t.tile->getHeight();
            }
            // Leaves a gap after each group but the last, and after both amplifier passes. A gap
            // at the very end does not count, since the box below is formed from visible tiles
            // only.
            if (! tiles.empty() && ((count > 1 && k < count - 1) || amps))
                y += 16;
        }
    }
    juce::Rectangle<int> box;
    for (auto& t : tiles)
        if (t.tile->isVisible())
            box = box.isEmpty() ? t.tile->getBounds() : box.getUnion (t.tile->getBounds());
    // Removes a gap at the top. If no speaker or cabinet is installed, the first amplifier stands
    // at 16 or lower, and all tiles move up by that amount.
    if (! box.isEmpty() && box.getPosition() != juce::Point<int>())
        for (auto& t : tiles)
            t.tile->setTopLeftPosition (t.tile->getPosition() - box.getPosition());
    column->setSize (box.getWidth(), box.getHeight());
    // The list leaves 200 pixels of the parent free but keeps at least 100: a parent 900 high
    // gives 700. The dialog's 662 are the viewport's 638 plus 12 at each side.
    const int height = juce::jmax (100, getParentHeight() - 200);
    viewport->setSize (638, height);
    centreInParent (662, height);
    viewport->setTopLeftPosition (12, 0);
}

std::vector<moduleunit*> moduleselect::getShownTiles() const
{
    std::vector<moduleunit*> shown;
    for (auto& t : tiles)
        if (t.tile->isVisible())
            shown.push_back (t.tile);
    // Tiles are stored in catalogue order, which need not be the order on screen, so they are
    // sorted by position.
    std::sort (shown.begin(), shown.end(), [] (moduleunit* a, moduleunit* b) { return a->getY() < b->getY(); });
    return shown;
}

// An empty sub chain takes precedence over a replacement index. It reports the module's UUID, the
// other two cases its name; a negative index means that nothing is to be replaced.
void moduleselect::moduleSelected (const juce::String& name)
{
    if (subChainEmpty)
        sayAndClose ("Insert UUID", getModuleUuidByName (name), -1);
    else if (replaceIndex < 0)
        sayAndClose ("Select a module", name);
    else
        sayAndClose ("Replace module", name, replaceIndex);
}
} // namespace tubeforge
