#pragma once
// moduleselect: the module picker. One tile per catalogue module of the shown sub-chain's categories, grouped by
// category in a scrolling column; a click on a tile closes the picker and tells the editor: "Insert UUID" into an
// empty sub-chain, "Select a module" (the drop overlay places it) or "Replace module".

#include "gui/dialogs/pseudomodaldialog.h"

#include <memory>
#include <vector>

namespace tubeforge
{
class jSimpleArchive;

class moduleunitcallback
{
public:
    virtual ~moduleunitcallback() = default;
    virtual void moduleSelected (const juce::String& moduleName) = 0;
};

// One tile: the module's thumbnail, name and description. The tile shows three lines of the description; its tooltip
// holds the whole of it.
class moduleunit : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int tileWidth = 626, tileHeight = 70;

    moduleunit (moduleunitcallback* callback, std::unique_ptr<jSimpleArchive> archive, const juce::String& name,
                const juce::Image* images[4]);
    ~moduleunit() override;

    // A thumbnail of a module's front (its panel file's faceplate or pedal from the GUI folder) within the size; a null
    // image when it has none.
    static juce::Image faceThumbnail (const jSimpleArchive& moduleArchive, int maxWidth, int maxHeight);
    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    const juce::String& getModuleName() const { return name; }
    const juce::String& getDescription() const { return description; }
    // The tile's own thumbnail is decoded off the message thread (a large picture takes a good part of a second, and
    // the picker shows many tiles at once); until it arrives the tile shows its plate. True once the tile has
    // painted and what its thumbnail file gave has arrived.
    bool thumbnailSettled() const { return thumbnailRequested && ! thumbnailPending; }

private:
    struct shownThumbnail
    {
        juce::Image image;
        juce::Point<int> at;
    };
    // The part of the picture a tile of that size shows (drawn centred on the left of the tile): the picture itself
    // when it fits, else that part in pixels of its own, so that a tile never holds more than its own size of it.
    static shownThumbnail shownPart (const juce::Image& picture, int width, int height);
    // Reads the thumbnail file's bytes and has them decoded off the message thread.
    void requestThumbnail();
    // Without a picture of its own the tile shows the module's front (once).
    void showFaceThumbnail();
    moduleunitcallback* callback;
    std::unique_ptr<jSimpleArchive> archive;
    juce::String name, description;
    const juce::Image* images[4];
    bool thumbnailRequested = false, thumbnailPending = false;
    bool thumbnailTried = false;
    juce::Image thumbnail;
    juce::Point<int> thumbnailAt;
    bool hovered = false;
};

class moduleselect : public jpseudomodaldialog, public moduleunitcallback
{
public:
    moduleselect (juce::Component* parent, genericlistener* listener, int subChain, bool subChainEmpty,
                  int replaceIndex);
    ~moduleselect() override;

    void updateLayout() override;
    void moduleSelected (const juce::String& moduleName) override;
    void arrangeModules();

    // The categories listed for a sub-chain, each with the other names the content uses for it.
    static std::vector<juce::StringArray> categoriesFor (int subChain);
    // The tiles in the order they stand in the column (visible ones, top to bottom).
    std::vector<moduleunit*> getShownTiles() const;
    juce::Viewport* getViewport() const { return viewport.get(); }

private:
    struct tileRecord
    {
        moduleunit* tile;
        juce::StringArray categories;
    };

    int subChain;
    bool subChainEmpty;
    int replaceIndex;
    bool built = false;
    juce::Image glass, glassHighlighted, gradient, gradientHighlighted;
    std::unique_ptr<juce::Viewport> viewport;
    juce::Component* column = nullptr;
    std::vector<tileRecord> tiles;
};
} // namespace tubeforge
