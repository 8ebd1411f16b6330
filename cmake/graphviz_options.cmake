# What the house's picture (scripts/house-graph, docs/house.svg) shows: the programs, the
# project's libraries and the outside libraries they name themselves (Qt's modules, OpenAL Soft,
# TinyXML), without the tests, the tools, the build-time generators and Qt's own insides.
# Copied as CMakeGraphVizOptions.cmake into the folder that `cmake --graphviz` configures.
set(GRAPHVIZ_GRAPH_NAME "Kalvona")
set(GRAPHVIZ_GENERATE_PER_TARGET OFF)
set(GRAPHVIZ_GENERATE_DEPENDERS OFF)
set(GRAPHVIZ_CUSTOM_TARGETS OFF)
set(GRAPHVIZ_IGNORE_TARGETS
    "^Threads::Threads$" "^ZLIB::ZLIB$" "_autogen$" "_pictures$" "^kalvona_artwork$"
    "^kalvona_waves$" "^kalvona_platform$" "^Qt6::(moc|rcc|uic|Platform|Svg|OpenGL.*)$" "^Qt::"
    "^Wrap" "^OpenGL::" "^/")
