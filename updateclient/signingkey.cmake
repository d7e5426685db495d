# quorvane_update_public_key(<out-var> BUILD_TYPE <type> SIGNING_KEY <pem> DEFAULT_KEY <pem>
#                            PUBLIC_KEY <base64> WORK_DIR <dir> OPENSSL <exe>
#                            [DEVELOPMENT_KEY <bool>])
# Sets <out-var> to the built-in update public key (base64 DER
# SubjectPublicKeyInfo): PUBLIC_KEY when given, else the public half of
# SIGNING_KEY. A build that may make its own key makes one at DEFAULT_KEY.
# Only a Debug build, or one configured with DEVELOPMENT_KEY on, may: any
# other build could be shipped, and a bundle with a key made on the spot
# rejects every real update, so without the publisher's key the
# configuration stops.
function(quorvane_update_public_key out)
    cmake_parse_arguments(ARG "" "BUILD_TYPE;SIGNING_KEY;DEFAULT_KEY;PUBLIC_KEY;WORK_DIR;OPENSSL;DEVELOPMENT_KEY" ""
                          ${ARGN})
    if(ARG_PUBLIC_KEY)
        set(${out} "${ARG_PUBLIC_KEY}" PARENT_SCOPE)
        return()
    endif()
    if(NOT ARG_BUILD_TYPE STREQUAL "Debug" AND NOT ARG_DEVELOPMENT_KEY
       AND (NOT EXISTS "${ARG_SIGNING_KEY}" OR ARG_SIGNING_KEY STREQUAL ARG_DEFAULT_KEY))
        message(FATAL_ERROR "A ${ARG_BUILD_TYPE} build needs the publisher's update key: set QUORVANE_UPDATE_SIGNING_KEY "
                            "to its private key file, or QUORVANE_UPDATE_PUBLIC_KEY to its public half "
                            "(or configure a development build with -DQUORVANE_DEVELOPMENT_UPDATE_KEY=ON).")
    endif()
    if(NOT EXISTS "${ARG_SIGNING_KEY}")
        execute_process(
            COMMAND ${ARG_OPENSSL} genpkey -algorithm ed25519 -out "${ARG_SIGNING_KEY}"
            RESULT_VARIABLE _keygen_result)
        if(NOT _keygen_result EQUAL 0)
            message(FATAL_ERROR "Could not generate the update signing key")
        endif()
        file(CHMOD "${ARG_SIGNING_KEY}" PERMISSIONS OWNER_READ OWNER_WRITE)
        message(STATUS "Generated the update signing key ${ARG_SIGNING_KEY}")
    endif()
    execute_process(
        COMMAND ${ARG_OPENSSL} pkey -in "${ARG_SIGNING_KEY}" -pubout -outform DER
                -out "${ARG_WORK_DIR}/update-public-key.der"
        RESULT_VARIABLE _pub_result)
    execute_process(
        COMMAND ${ARG_OPENSSL} base64 -A -in "${ARG_WORK_DIR}/update-public-key.der"
        OUTPUT_VARIABLE _public_key OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE _b64_result)
    if(NOT _pub_result EQUAL 0 OR NOT _b64_result EQUAL 0 OR NOT _public_key)
        message(FATAL_ERROR "Could not read the public half of ${ARG_SIGNING_KEY}")
    endif()
    set(${out} "${_public_key}" PARENT_SCOPE)
endfunction()
