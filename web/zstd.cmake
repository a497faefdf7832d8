# zstd for the browser build: its library sources, from the source package that scripts/web.sh
# unpacks (VORLIX_ZSTD_SOURCE, the folder that holds lib/), compiled straight in. Only the
# compressor and decompressor the state files use; no assembly, no threads.
set(VORLIX_ZSTD_SOURCE "" CACHE PATH "The unpacked zstd source package (its folder holding lib/)")
if(NOT EXISTS "${VORLIX_ZSTD_SOURCE}/lib/zstd.h")
  message(FATAL_ERROR "VORLIX_ZSTD_SOURCE must name zstd's unpacked sources (scripts/web.sh)")
endif()
file(GLOB zstd_sources ${VORLIX_ZSTD_SOURCE}/lib/common/*.c ${VORLIX_ZSTD_SOURCE}/lib/compress/*.c
     ${VORLIX_ZSTD_SOURCE}/lib/decompress/*.c)
enable_language(C)
add_library(vorlix_zstd STATIC ${zstd_sources})
target_include_directories(vorlix_zstd SYSTEM PUBLIC ${VORLIX_ZSTD_SOURCE}/lib)
target_compile_definitions(vorlix_zstd PRIVATE ZSTD_DISABLE_ASM ZSTD_MULTITHREAD=0
                                               ZSTD_LEGACY_SUPPORT=0)
target_compile_options(vorlix_zstd PRIVATE -O3)
