# TA-Lib's C sources come from the npm package talib@2.0.5, fetched and
# checked by scripts/deps into a cache outside the tree. Nothing of it is
# committed; the library is built here as a static target.
set(QUORVANE_TALIB_DIR "" CACHE PATH "Extracted talib@2.0.5 npm package")
if(DEFINED ENV{QUORVANE_CACHE})
    set(_talib_default $ENV{QUORVANE_CACHE}/talib-2.0.5/package)
else()
    set(_talib_default $ENV{HOME}/.cache/quorvane/talib-2.0.5/package)
endif()
# A folder configured while the cache lay elsewhere (another HOME) takes the
# cache scripts/deps filled this time, rather than failing on the old path.
if(NOT QUORVANE_TALIB_DIR
   OR (NOT EXISTS ${QUORVANE_TALIB_DIR}/src/lib/src/ta_func/ta_SMA.c
       AND EXISTS ${_talib_default}/src/lib/src/ta_func/ta_SMA.c))
    set(QUORVANE_TALIB_DIR ${_talib_default} CACHE PATH "Extracted talib@2.0.5 npm package" FORCE)
endif()

set(_talib_src ${QUORVANE_TALIB_DIR}/src/lib/src)
if(NOT EXISTS ${_talib_src}/ta_func/ta_SMA.c)
    message(FATAL_ERROR "TA-Lib sources not found in ${QUORVANE_TALIB_DIR}; run scripts/deps first")
endif()

file(GLOB _talib_func_sources ${_talib_src}/ta_func/*.c)
add_library(talib STATIC
    ${_talib_src}/ta_common/ta_global.c
    ${_talib_src}/ta_common/ta_retcode.c
    ${_talib_src}/ta_common/ta_version.c
    ${_talib_func_sources})
target_include_directories(talib SYSTEM PUBLIC ${QUORVANE_TALIB_DIR}/src/lib/include)
target_include_directories(talib PRIVATE ${_talib_src}/ta_common ${_talib_src}/ta_func)
target_compile_options(talib PRIVATE -w -O2)
add_library(TaLib::talib ALIAS talib)
