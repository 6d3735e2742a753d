# Mends the LV2 plug-in description JUCE's helper wrote (cmake -DTTL=.../dsp.ttl -P lv2metadata.cmake): the plug-in is
# also an lv2:SimulatorPlugin (hosts list it under amplifier simulators) and the maintainer's foaf:mbox a mailto: URI.
# Running it again changes nothing.
file(READ "${TTL}" ttl)
string(REPLACE "\ta lv2:Plugin ;" "\ta lv2:Plugin , lv2:SimulatorPlugin ;" ttl "${ttl}")
string(REGEX REPLACE "foaf:mbox <([^:>]+@[^>]+)>" "foaf:mbox <mailto:\\1>" ttl "${ttl}")
file(WRITE "${TTL}" "${ttl}")
