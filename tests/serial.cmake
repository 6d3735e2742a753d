# Read by CTest after the test programs' cases are listed: the cases that need the machine or a shared server to
# themselves when the whole suite runs in parallel.
#
# Each JACK test starts a dummy JACK server of its own, and each server maps about 100 MB of shared memory: they take
# turns, so that a machine with a small /dev/shm never refuses one of them.
set_tests_properties(
  builtLv2Plugin.opensItsEditorInJalvOnADummyJackServerAndClosesCleanly
  builtPlugin.playsInJalvFromSilenceAsTheToolDoes
  installed.lv2PlaysTheDefaultPresetInJalvLikeTheCommandLineRender
  installed.programAnswersHelpNamesItsJackClientRefusesASecondLaunchAndKeepsItsFilesInTheUsersFolder
  audioDevicesDialog.listsTheDummyJackServersDeviceAndItsChannelPairs
  jackMidi.aProgramChangeSwitchesTheGigSlotInTheBlockThatCarriesIt
  jackMidi.theProgramOnJackOpensItsMidiInputPort
  jackMidi.theDevicesDialogListsThePortAndItsTickFlipsIt
  standaloneProgram.playsTheDefaultPresetOnJackAndShowsItsWindow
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
