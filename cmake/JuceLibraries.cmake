# The JUCE modules, each compiled once per build folder, in three static
# libraries:
#   vorn_juce_base     the modules below the audio processors: core, events,
#                      data structures, graphics, GUI, audio basics, formats
#                      and devices
#   vorn_juce          the audio processors and audio utilities as the
#                      plug-in uses them, over vorn_juce_base
#   vorn_juce_hosting  the audio processors once more with VST3 and LV2
#                      hosting, over vorn_juce_base, for our own host tests;
#                      the plug-in carries no hosting code
#
# JUCE's module targets are INTERFACE libraries that add their sources to
# every target that links them. These libraries link them privately, so the
# sources compile here only, and hand the modules' include folders (as system
# folders: JUCE's warnings are not ours) and definitions on.

set (VORN_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    # Debian's JUCE ships without its bundled codec and image sources: use the system ones.
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# What the module code reads of the plug-in's identity: the name (the JACK
# client's, the accessibility tree's) and that a standalone app is built (no
# splash on its window).
set (VORN_JUCE_PLUGIN_IDENTITY JucePlugin_Name="VornSynth" JucePlugin_Build_Standalone=1)

# The modules of a library, its own include folders and definitions handed on.
function (vorn_juce_library target)
    cmake_parse_arguments (ARG "" "" "MODULES;SOURCES_OF;OVER;DEFINITIONS" ${ARGN})
    add_library (${target} STATIC)
    if (ARG_MODULES)
        target_link_libraries (${target} PRIVATE ${ARG_MODULES})
    endif()
    # Only these modules' own sources; their dependencies come from ARG_OVER.
    foreach (module IN LISTS ARG_SOURCES_OF)
        get_target_property (sources ${module} INTERFACE_SOURCES)
        get_target_property (includes ${module} INTERFACE_INCLUDE_DIRECTORIES)
        get_target_property (definitions ${module} INTERFACE_COMPILE_DEFINITIONS)
        target_sources (${target} PRIVATE ${sources})
        target_include_directories (${target} PRIVATE ${includes})
        target_compile_definitions (${target} PRIVATE ${definitions})
        # The module's header-only companions (the VST3, LV2 and ARA SDK folders).
        get_target_property (companions ${module} INTERFACE_LINK_LIBRARIES)
        foreach (companion IN LISTS companions)
            if (TARGET ${companion})
                get_target_property (companionSources ${companion} INTERFACE_SOURCES)
                if (NOT companionSources)
                    target_link_libraries (${target} PRIVATE ${companion})
                endif()
            endif()
        endforeach()
    endforeach()
    target_link_libraries (${target} PUBLIC ${ARG_OVER} juce::juce_recommended_config_flags)
    target_compile_definitions (${target}
        PRIVATE ${VORN_JUCE_PLUGIN_IDENTITY} ${ARG_DEFINITIONS}
        PUBLIC ${VORN_JUCE_DEFINITIONS}
        INTERFACE $<FILTER:$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>,INCLUDE,^JUCE_MODULE_AVAILABLE_|^JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED|^JUCE_PLUGINHOST_|^N?DEBUG|^_N?DEBUG>)
    target_include_directories (${target} SYSTEM INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    set_target_properties (${target} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
    # Not our code: no warnings of ours, none of JUCE's.
    target_compile_options (${target} PRIVATE -w)
endfunction()

# The modules above the base are compiled with the base's module list too, so
# that every library sees the same set of modules.
set (VORN_JUCE_UPPER_MODULES_AVAILABLE
    JUCE_MODULE_AVAILABLE_juce_audio_processors=1
    JUCE_MODULE_AVAILABLE_juce_audio_utils=1)

vorn_juce_library (vorn_juce_base
    MODULES juce::juce_gui_extra juce::juce_audio_devices juce::juce_audio_formats juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    OVER PkgConfig::VORN_CODECS
    DEFINITIONS ${VORN_JUCE_UPPER_MODULES_AVAILABLE})

vorn_juce_library (vorn_juce
    SOURCES_OF juce::juce_audio_processors juce::juce_audio_utils
    OVER vorn_juce_base)

vorn_juce_library (vorn_juce_hosting
    SOURCES_OF juce::juce_audio_processors
    OVER vorn_juce_base
    DEFINITIONS JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1)
