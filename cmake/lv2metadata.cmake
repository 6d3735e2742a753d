# Mends the LV2 description JUCE's helper writes into the bundle (cmake -DBUNDLE=.../tubeforge4.lv2 -P lv2metadata.cmake)
# so that lv2_validate finds nothing to object to in it and hosts file the plug-in where it belongs:
# - dsp.ttl: the plug-in is also an lv2:SimulatorPlugin and a doap:Project (which doap:maintainer and doap:release
#   describe); the maintainer's foaf:mbox is a mailto: URI;
# - ui.ttl: ui:noUserResize is a feature, not extension data, and opts:interface is extension data, not a feature;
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

mend(dsp.ttl "\ta lv2:Plugin ;" "\ta lv2:Plugin , lv2:SimulatorPlugin , doap:Project ;")
file(READ "${BUNDLE}/dsp.ttl" dsp)
string(REGEX REPLACE "foaf:mbox <([^:>]+@[^>]+)>" "foaf:mbox <mailto:\\1>" mended "${dsp}")
if(NOT mended STREQUAL dsp)
  file(WRITE "${BUNDLE}/dsp.ttl" "${mended}")
endif()
mend(ui.ttl "\t\tui:noUserResize ,\n\t\tui:resize ;" "\t\tui:resize ;")
mend(ui.ttl "\t\tui:noUserResize ,\n\t\topts:interface ,\n\t\topts:options ;" "\t\tui:noUserResize ,\n\t\topts:options ;")

file(READ "${BUNDLE}/manifest.ttl" manifest)
string(REGEX MATCH "<([^>]+:Program)>" program "${manifest}")
set(program "${CMAKE_MATCH_1}")
if(program AND NOT manifest MATCHES "rdfs:label \"Program\"")
  file(APPEND "${BUNDLE}/manifest.ttl"
       "\n<${program}>\n\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n\trdfs:label \"Program\" .\n")
endif()
