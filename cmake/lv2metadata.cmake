# Mends the LV2 description JUCE's helper writes into the bundle (cmake -DBUNDLE=.../tubeforge4.lv2 -P lv2metadata.cmake)
# so that lv2_validate finds nothing to object to in it and hosts file the plug-in where it belongs:
# - dsp.ttl and nomidi.ttl (the plug-in without a MIDI input): the plug-in is also an lv2:SimulatorPlugin and a doap:Project (which doap:maintainer and doap:release
#   describe); the maintainer's foaf:mbox is a mailto: URI;
# - ui.ttl: ui:noUserResize is a feature, not extension data, and opts:interface is extension data, not a feature;
# - dsp.ttl and nomidi.ttl: the state is restored safely while the plug-in runs (state:threadSafeRestore);
# - manifest.ttl: the property under which the factory preset stores its program number is declared.
# Running it again changes nothing.
# Replaces one text by another in a file of the bundle (writes only when something changed).
function(mend file from to)
  file(READ "${BUNDLE}/${file}" text)
  string(REPLACE "${from}" "${to}" changed "${text}")
  if(NOT changed STREQUAL text)
    file(WRITE "${BUNDLE}/${file}" "${changed}")
  endif()
endfunction()

# The plug-in is described twice (dsp.ttl, and nomidi.ttl without a MIDI input): both are mended alike.
set(descriptions dsp.ttl nomidi.ttl)
foreach(description ${descriptions})
  mend(${description} "\ta lv2:Plugin ;" "\ta lv2:Plugin , lv2:SimulatorPlugin , doap:Project ;")
  file(READ "${BUNDLE}/${description}" dsp)
  string(REGEX REPLACE "foaf:mbox <([^:>]+@[^>]+)>" "foaf:mbox <mailto:\\1>" mended "${dsp}")
  if(NOT mended STREQUAL dsp)
    file(WRITE "${BUNDLE}/${description}" "${mended}")
  endif()
endforeach()
mend(ui.ttl "\t\tui:noUserResize ,\n\t\tui:resize ;" "\t\tui:resize ;")
# opts:interface is left out of the UI's optional features wherever JUCE lists it among them.
file(READ "${BUNDLE}/ui.ttl" ui)
string(REGEX REPLACE "(lv2:optionalFeature[^;.]*)\t\topts:interface ,\n" "\\1" mended "${ui}")
string(REGEX REPLACE "(lv2:optionalFeature[^;.]*) ,\n\t\topts:interface ;" "\\1 ;" mended "${mended}")
if(NOT mended STREQUAL ui)
  file(WRITE "${BUNDLE}/ui.ttl" "${mended}")
endif()
# The plug-in restores a state while it plays (the engine holds its blocks off a rig that is only half loaded and
# plays on from what it played meanwhile): a host need not stop the audio around a restore.
foreach(description ${descriptions})
  mend(${description} "\tlv2:optionalFeature\n\t\tlv2:hardRTCapable ;"
       "\tlv2:optionalFeature\n\t\tlv2:hardRTCapable ,\n\t\tstate:threadSafeRestore ;")
endforeach()

file(READ "${BUNDLE}/manifest.ttl" manifest)
string(REGEX MATCH "<([^>]+:Program)>" program "${manifest}")
set(program "${CMAKE_MATCH_1}")
if(program AND NOT manifest MATCHES "rdfs:label \"Program\"")
  file(APPEND "${BUNDLE}/manifest.ttl"
       "\n<${program}>\n\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n\trdfs:label \"Program\" .\n")
endif()

# The mended bundle is checked as hosts' packagers check it: lv2_validate over its .ttl files (it takes the files, not
# the folder) must find no error, else the build fails with its report.
find_program(lv2_validate_program lv2_validate)
if(lv2_validate_program)
  file(GLOB ttl_files "${BUNDLE}/*.ttl")
  execute_process(COMMAND ${lv2_validate_program} ${ttl_files} OUTPUT_VARIABLE report ERROR_VARIABLE report_errors)
  if(NOT "${report}${report_errors}" MATCHES "Found 0 errors")
    message(FATAL_ERROR "lv2_validate finds errors in ${BUNDLE}:\n${report}${report_errors}")
  endif()
else()
  message(WARNING "lv2_validate is not installed (scripts/setup installs it): the LV2 bundle is not checked")
endif()
