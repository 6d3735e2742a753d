#pragma once
// A data folder of its own for bank and preset tests, with helpers that lay out banks and presets on disk and
// take a snapshot of everything in the data folder.

#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/bankstore.h"
#include "storage/safefiles.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <map>

namespace tubeforge::test
{
class bankFixture : public ::testing::Test
{
protected:
    bankFixture() : scope (notes)
    {
        dataFolderLocation::setOverride (data.path());
        userBankFolder().createDirectory();
        factoryBankFolder().createDirectory();
    }
    ~bankFixture() override { dataFolderLocation::setOverride ({}); }

    static juce::ValueTree named (const char* type, const juce::String& name)
    {
        return juce::ValueTree (type).setProperty ("name", name, nullptr);
    }

    juce::File makeBank (const juce::String& id, const juce::String& name, bool factory = false)
    {
        auto folder = (factory ? factoryBankFolder() : userBankFolder()).getChildFile (id);
        folder.createDirectory();
        writeTreeFile (folder.getChildFile ("meta.vt"), named ("bank", name));
        return folder;
    }

    juce::File makePreset (const juce::File& bank, const juce::String& id, const juce::String& name,
                           const juce::String& data = "stream")
    {
        auto folder = bank.getChildFile (id);
        folder.createDirectory();
        writeTreeFile (folder.getChildFile ("meta.vt"), named ("preset", name));
        folder.getChildFile ("preset.dat").replaceWithText (data);
        return folder;
    }

    // Puts a non-empty folder where a file should go, so that replacing the file fails.
    static void blockWithFolder (const juce::File& file)
    {
        file.deleteFile();
        file.createDirectory();
        file.getChildFile ("blocker").replaceWithText ("x");
    }

    // Every file below the data folder with its contents, for "nothing changed" checks.
    std::map<juce::String, juce::String> snapshot() const
    {
        std::map<juce::String, juce::String> files;
        for (auto& f : data.path().findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        {
            juce::MemoryBlock bytes;
            if (f.existsAsFile())
                f.loadFileAsData (bytes);
            files[f.getRelativePathFrom (data.path())] = f.isDirectory() ? "<dir>" : bytes.toBase64Encoding();
        }
        return files;
    }

    temporaryFolder data;
    temporaryFolder outside; // a place beside the data folder that nothing may touch
    recordingNotifier notes;
    scopedNotifier scope;
};
} // namespace tubeforge::test
