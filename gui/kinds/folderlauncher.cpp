/*
 * Resolves a configured relative path against the data folder, checks it and hands the resulting
 * folder to an external opener. A left click runs the whole chain in launch(): resolve, check that
 * the real path stays inside the data folder, check that the folder exists, show the optional
 * message, then start the opener. The picture is composed once per resize and only copied when the
 * face is rendered.
 */
#include "gui/kinds/folderlauncher.h"

#include "gui/kinds/kindbuilders.h"
#include "gui/look/glassframe.h"
#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"
#include "platform/datafolder.h"
#include "storage/settings.h"

#include <algorithm>
#include <filesystem>

namespace tubeforge
{
std::function<bool (const juce::StringArray&)> jControlFSlaunch::runOpener = [] (const juce::StringArray& command) {
    // The process is left to run on its own; the opener returns at once.
    auto* process = new juce::ChildProcess();
    // Stream flags of 0 mean that neither output stream of the child is piped back.
    if (! process->start (command, 0))
    {
        delete process;
        return false;
    }
    // The thread now owns the process object: it waits without a time limit and then deletes it. A
    // true result therefore says that the opener started, not that it succeeded.
    juce::Thread::launch ([process] {
        process->waitForProcessToFinish (-1);
        delete process;
    });
    return true;
};

void jControlFSlaunch::setTexts (const juce::String& path, const juce::String& text)
{
    relativePath = path;
    message = text;
}

juce::File jControlFSlaunch::getTarget() const
{
    // getChildFile takes an absolute path as it is, so leading separators are cut: "/cabs" becomes
    // the child "cabs". A path of nothing but separators means the data folder itself.
    const auto relative = relativePath.trimCharactersAtStart ("\\/");
    return relative.isEmpty() ? dataFolderLocation::get() : dataFolderLocation::get().getChildFile (relative);
}

juce::StringArray jControlFSlaunch::openerCommand (const juce::File& folder)
{
    return { "xdg-open", folder.getFullPathName() };
}

bool jControlFSlaunch::launch()
{
    const auto target = getTarget();
    // A panel opens folders of the data folder only: no "..", and no link, leads it anywhere else.
    std::error_code failed;
    const auto root = std::filesystem::weakly_canonical (dataFolderLocation::get().getFullPathName().toStdString(), failed);
    const auto where = std::filesystem::weakly_canonical (target.getFullPathName().toStdString(), failed);
    // The comparison goes by path component, not by character. For a root of /a/data, /a/data/cabs
    // matches to the root's end and passes, while /a/database already differs at its second
    // component and is refused.
    if (failed || std::mismatch (root.begin(), root.end(), where.begin(), where.end()).first != root.end())
    {
        showMessage ("The folder\n\n" + target.getFullPathName() + "\n\nlies outside the data folder; it is not opened.");
        return false;
    }
    if (! target.isDirectory())
    {
        showMessage ("The folder\n\n" + target.getFullPathName() + "\n\ndoes not exist.");
        return false;
    }
    if (message.isNotEmpty())
        showMessage (message + "\n\nThe folder is\n\n" + target.getFullPathName());
    return runOpener (openerCommand (target));
}

void jControlFSlaunch::resized()
{
    // The composed picture is kept apart from faceImage, so renderFace() needs neither the archive
    // nor the glass again.
    face = newSoftwareImage (getWidth(), getHeight());
    updateGlassImage (this, glass, getWidth(), getHeight(), 1.0f, 1.0f);
    if (glass != nullptr)
        copyImagePixels (&face, glass.get());
    if (auto* gui = guiArchive())
    {
        const auto icon = panelxml::readImage (gui, "open_fs");
        if (icon.isValid())
            blendImageOver (&face, &icon, getWidth() / 2 - icon.getWidth() / 2, getHeight() / 2 - icon.getHeight() / 2,
                            icon.getWidth(), icon.getHeight());
    }
    invalidateFace();
    jControl::resized();
}

void jControlFSlaunch::renderFace()
{
    copyImagePixels (&faceImage, &face);
}

void jControlFSlaunch::controlMouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        launch();
}

jControl* buildFolderLauncher (jControlPanel& panel, jSimpleArchive*, juce::XmlElement& element)
{
    auto* control = new jControlFSlaunch();
    panel.addControlFromXml (control, &element);
    control->setTexts (panelxml::readString (element, "cTopLabel"), panelxml::readString (element, "cBottomLabel"));
    control->setBounds (panelxml::readInt (element, "x", 0), panelxml::readInt (element, "y", 0),
                        panelxml::readInt (element, "cx", 0), panelxml::readInt (element, "cy", 0));
    return control;
}
} // namespace tubeforge
