# Read by CTest after the test programs' cases are listed: the cases that need the machine or a shared server to
# themselves when the whole suite runs in parallel.
#
# Each JACK test starts a dummy JACK server of its own, and each server maps about 100 MB of shared memory: they take
# turns, so that a machine with a small /dev/shm never refuses one of them, and so that a server started beside many
# others is never refused its start ("Failed to open server", seen with a dozen at once on a machine with room).
set_tests_properties(
  bothLv2s/builtLv2PluginInJalv.opensItsEditorOnADummyJackServerAndClosesCleanly/withMidi
  bothLv2s/builtLv2PluginInJalv.opensItsEditorOnADummyJackServerAndClosesCleanly/withoutMidi
  builtPlugin.playsInJalvFromSilenceAsTheToolDoes
  installed.lv2PlaysTheDefaultPresetInJalvLikeTheCommandLineRender
  installed.programAnswersHelpNamesItsJackClientRefusesASecondLaunchAndKeepsItsFilesInTheUsersFolder
  audioDevicesDialog.listsTheDummyJackServersDeviceAndItsChannelPairs
  jackMidi.aProgramChangeSwitchesTheGigSlotInTheBlockThatCarriesIt
  jackMidi.theProgramOnJackOpensItsMidiInputPort
  jackMidi.theDevicesDialogListsThePortAndItsTickFlipsIt
  standaloneProgram.playsTheDefaultPresetOnJackAndShowsItsWindow
  builtPlugin.jalvLoadsFivePresetsWhilePlayingWithoutAStep
  builtPlugin.jalvListsEveryFactoryPresetAndPlaysOneAsTheToolDoes
  builtLv2Plugin.hostPlaysOnWhenItsDisplayDiesAfterTheEditorWasClosed
  jackDevice.aCycleTheRigMissesNeverPlaysTheDryInput
  standaloneProgram.aSecondLaunchSaysSoOnScreenAndBringsTheFirstForward
  standaloneProgram.aLivePresetTheDataFolderRefusesAtExitIsToldAndKept
  files/jalvImpulseMetadata.playsTheStatesImpulseFileOrSaysWhyNot/wavDeepXml
  files/jalvImpulseMetadata.playsTheStatesImpulseFileOrSaysWhyNot/wavEntityXml
  files/jalvImpulseMetadata.playsTheStatesImpulseFileOrSaysWhyNot/wavInstructionXml
  files/jalvImpulseMetadata.playsTheStatesImpulseFileOrSaysWhyNot/aiffDeepXml
  files/jalvImpulseMetadata.playsTheStatesImpulseFileOrSaysWhyNot/aiffEntityXml
  files/jalvImpulseMetadata.playsTheStatesImpulseFileOrSaysWhyNot/aiffInstructionXml
  files/jalvImpulseMetadata.playsTheStatesImpulseFileOrSaysWhyNot/refusedHeader
  files/livePresetImpulseMetadata.startsAndPlaysTheImpulseFileOrSaysWhyNot/wavDeepXml
  files/livePresetImpulseMetadata.startsAndPlaysTheImpulseFileOrSaysWhyNot/wavEntityXml
  files/livePresetImpulseMetadata.startsAndPlaysTheImpulseFileOrSaysWhyNot/wavInstructionXml
  files/livePresetImpulseMetadata.startsAndPlaysTheImpulseFileOrSaysWhyNot/aiffDeepXml
  files/livePresetImpulseMetadata.startsAndPlaysTheImpulseFileOrSaysWhyNot/aiffEntityXml
  files/livePresetImpulseMetadata.startsAndPlaysTheImpulseFileOrSaysWhyNot/aiffInstructionXml
  files/livePresetImpulseMetadata.startsAndPlaysTheImpulseFileOrSaysWhyNot/refusedHeader
  PROPERTIES RESOURCE_LOCK jackServer)

# These play the audio thread faster than real time against the parameter thread's hand-overs: what they check (no
# block silent or dry while values arrive) holds when the threads get the cores they ask for, which a fully loaded
# machine does not promise to threads of normal priority.
set_tests_properties(
  PedalFigures.TheWahSweptWhileAudioRunsNeverWaitsForTheSimulator
  factoryAmplifiersIntoTheCabinet/amplifierLoad.playsFromTheFirstBlockAndIsNeverBusyWhileThePublishedValuesArrive/korvane8808
  factoryAmplifiersIntoTheCabinet/amplifierLoad.playsFromTheFirstBlockAndIsNeverBusyWhileThePublishedValuesArrive/quillAc30
  factoryAmplifiersIntoTheCabinet/amplifierLoad.playsFromTheFirstBlockAndIsNeverBusyWhileThePublishedValuesArrive/emberTc30
  factoryAmplifiersIntoTheCabinet/amplifierLoad.playsFromTheFirstBlockAndIsNeverBusyWhileThePublishedValuesArrive/utility80
  factoryAmplifiersIntoTheCabinet/amplifierLoad.playsFromTheFirstBlockAndIsNeverBusyWhileThePublishedValuesArrive/sundowner
  factoryAmplifiersIntoTheCabinet/amplifierLoad.playsFromTheFirstBlockAndIsNeverBusyWhileThePublishedValuesArrive/korvaneParlour40
  factoryAmplifiersIntoTheCabinet/amplifierLoad.playsFromTheFirstBlockAndIsNeverBusyWhileThePublishedValuesArrive/korvaneIronhill2
  processors/dryStorm.neverOutputsTheDryInputNorJumps/plugin
  processors/dryStorm.neverOutputsTheDryInputNorJumps/liveMode
  PROPERTIES RUN_SERIAL TRUE)

# A real JACK server plays in real time against the command-line render sample for sample: a block the machine is
# too busy to deliver in time is heard, which is what the comparison is there to catch on an unloaded machine.
set_tests_properties(
  installed.lv2PlaysTheDefaultPresetInJalvLikeTheCommandLineRender
  PROPERTIES RUN_SERIAL TRUE)
