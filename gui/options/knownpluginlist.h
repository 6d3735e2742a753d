#pragma once
// The list of plug-ins of other makers that a module slot can host: one process-wide jKnownPluginList filled from
// the list files in the data folder that the plug-in scan writes ("/VST_plugins_64bit.xml", "/AU_plugins_64bit.xml"),
// minus the files the user hid on the do-not-use list ("/ignore_plugins_64bit.xml"). It builds the popup menu in
// which the user picks a plug-in (grouped by manufacturer, with a quick-search field on top), turns a chosen item
// into a plug-in identifier, and creates instances. Every operation holds the plug-in-list lock (re-entrant).

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tubeforge
{
class jKnownPluginList : public juce::KnownPluginList, public juce::DeletedAtShutdown
{
public:
    // Menu ids: the quick-search item and the headers have 1; a plug-in the base plus its index in the list.
    static constexpr int plainItemId = 1;
    static constexpr int pluginMenuIdBase = 843383796;

    ~jKnownPluginList() override;

    // Creates the list when there is none, then reloads it (both list files, then the ignore file).
    static void createSingleton();
    // The list, created on first use.
    static jKnownPluginList& get();
    static juce::CriticalSection& lock();

    // The entries of the VST file, then of the AU file ("PLUGIN", and "BLACKLISTED" when included), under a new
    // root "KNOWNPLUGINS".
    static std::unique_ptr<juce::XmlElement> loadKnownPluginsXml (bool includeBlacklisted);
    // The list files ("VST_plugins_", "AU_plugins_" or "ignore_plugins_") for this build's bit width.
    static juce::File listFile (const juce::String& prefix);

    static void fillPluginMenu (juce::PopupMenu& menu);
    static juce::String getChosenPlugin (int menuResult);
    static std::unique_ptr<juce::AudioPluginInstance> createPluginInstance (const juce::String& identifier,
                                                                            double sampleRate);
    // Opens the do-not-use dialog over the parent.
    static void showDoNotUseList (juce::Component* parent);

    const juce::StringArray& getIgnoredFiles() const { return ignoredFiles; }

    class customMenuFilter;
    class customMenuText;

private:
    jKnownPluginList();
    void reload();

    juce::StringArray ignoredFiles;
    juce::AudioPluginFormatManager formats;
    JUCE_DECLARE_WEAK_REFERENCEABLE (jKnownPluginList)
};

// The quick-search item at the top of the plug-in menu.
class jKnownPluginList::customMenuFilter : public juce::PopupMenu::CustomComponent
{
public:
    customMenuFilter();
    juce::TextEditor& getField() { return field; }
    void getIdealSize (int& width, int& height) override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    juce::TextEditor field;
    juce::Image clearIcon;
    bool clearHovered = false;
    int rowHeight = 24;
};

// A manufacturer header (with the items of its group) or a plug-in item; hidden by the quick search when neither it
// nor (for a header) any of its items matches.
class jKnownPluginList::customMenuText : public juce::PopupMenu::CustomComponent, public juce::TextEditor::Listener
{
public:
    customMenuText (const juce::String& text, customMenuFilter* filter, juce::Array<customMenuText*> items);
    ~customMenuText() override;
    const juce::String& getText() const { return text; }
    bool isShown() const { return shown; }
    void getIdealSize (int& width, int& height) override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;

private:
    juce::String text;
    bool shown = true;
    juce::Component::SafePointer<customMenuFilter> filter;
    juce::Array<customMenuText*> items;
    juce::ReferenceCountedArray<customMenuText> itemRefs;
};
} // namespace tubeforge
