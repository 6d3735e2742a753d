/*
 * Prepares a file choice for a tone-matching circuit and hands it to the host that can show it.
 * The request is filled in first, with a starting folder read from the settings, and then passed
 * on with the circuit that owns the answer.
 */
#include "tonematch/circuits/circuitfilerequest.h"

#include "framework/moduleinterface.h"
#include "storage/settings.h"

namespace tubeforge::tonematch
{
realtimeItemHost::fileRequest circuitFileRequest (const char* answer, const char* title, const char* folderSetting,
                                                  const char* patterns, bool save)
{
    realtimeItemHost::fileRequest request;
    request.answerName = answer;
    request.title = title;
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName();
    const auto folder = loadSettingText (folderSetting, documents);
    // A relative setting such as "profiles" is not used: the chooser then starts in the documents
    // folder.
    request.folder = juce::File::isAbsolutePath (folder) ? juce::File (folder) : juce::File (documents);
    request.patterns = patterns;
    request.save = save;
    request.audition = ! save;
    return request;
}

bool askEditorForFile (II_module* module, II_circuit* owner, const realtimeItemHost::fileRequest& request)
{
    auto* engine = module != nullptr ? module->getEngine() : nullptr;
    return realtimeItemHost::with (engine, [owner, &request] (realtimeItemHost& host) { host.chooseFile (owner, request); });
}
} // namespace tubeforge::tonematch
