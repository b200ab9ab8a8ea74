# One interface target carries the language level, warnings and sanitizer flags for every target.
add_library(orvanel_options INTERFACE)
target_compile_features(orvanel_options INTERFACE cxx_std_20)
target_compile_options(orvanel_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                                 -Wno-sign-conversion)
target_compile_definitions(orvanel_options INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII
                                                     QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
                                                     QT_NO_KEYWORDS _GLIBCXX_ASSERTIONS)
if(ORVANEL_WERROR)
  target_compile_options(orvanel_options INTERFACE -Werror)
endif()
if(ORVANEL_SANITIZE)
  target_compile_options(orvanel_options INTERFACE -fsanitize=address,undefined
                                                   -fno-sanitize-recover=undefined
                                                   -fno-omit-frame-pointer)
  target_link_options(orvanel_options INTERFACE -fsanitize=address,undefined)
endif()
# Coverage for libFuzzer in every library the fuzz targets link (clang only; scripts/fuzz).
if(ORVANEL_FUZZ)
  target_compile_options(orvanel_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
set(CMAKE_CXX_EXTENSIONS OFF)
