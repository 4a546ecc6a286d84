# JUCE compiled once as a static library that the core library, the
# application, the tests and the benchmarks all link.

find_package(PkgConfig REQUIRED)
pkg_check_modules(SYSCODECS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg zlib libpng libjpeg)
pkg_check_modules(SYSGUI REQUIRED IMPORTED_TARGET freetype2 x11 xext xrandr xinerama xcursor)
pkg_check_modules(SYSAUDIO REQUIRED IMPORTED_TARGET alsa jack)
pkg_check_modules(SYSCURL REQUIRED IMPORTED_TARGET libcurl)
find_library(FFTW3F_LIBRARY fftw3f REQUIRED)
find_path(FFTW3_INCLUDE_DIR fftw3.h REQUIRED)

add_library(vyr_juce STATIC)

target_link_libraries(vyr_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_dsp
    PUBLIC
        PkgConfig::SYSCODECS
        PkgConfig::SYSGUI
        PkgConfig::SYSAUDIO
        PkgConfig::SYSCURL
        ${FFTW3F_LIBRARY}
        pthread dl rt)

target_include_directories(vyr_juce PRIVATE ${FFTW3_INCLUDE_DIR})

# JUCE_JACK=0: the program brings its own JACK device type (core/JackDeviceType,
# on libjack, linked above), which survives a server that goes away under it.
target_compile_definitions(vyr_juce
    PUBLIC
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_USE_DARK_SPLASH_SCREEN=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_JACK=0
        JUCE_ALSA=1
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_INCLUDE_OGGVORBIS_CODE=0
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_DSP_USE_STATIC_FFTW=1
        JUCE_PLUGINHOST_VST3=0
        JUCE_PLUGINHOST_LV2=0
        JUCE_PLUGINHOST_VST=0
        JUCE_PLUGINHOST_AU=0
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)

# Re-export what the module targets put on the library so that our own
# sources see the same include folders and module switches.
target_include_directories(vyr_juce INTERFACE
    $<TARGET_PROPERTY:vyr_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(vyr_juce INTERFACE
    $<TARGET_PROPERTY:vyr_juce,COMPILE_DEFINITIONS>)

set_target_properties(vyr_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)

# g++ 12 reports false dangling-pointer warnings inside JUCE's own sources.
target_compile_options(vyr_juce PRIVATE -w)
