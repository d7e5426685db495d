# Runs the build's update key decision for one case, as a configure would:
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DOPENSSL=... -DCASE=<case> -P signingkeycheck.cmake
# CASE: release-without-key, release-with-key, development-without-key (a
# RelWithDebInfo build that asks for a development key), relwithdebinfo-without-key,
# relwithdebinfo-with-key, debug-without-key.
include(${SOURCE_DIR}/updateclient/signingkey.cmake)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(default_key "${WORK_DIR}/update-signing-key.pem")
set(key "${default_key}")
set(type RelWithDebInfo)
set(development OFF)
if(CASE MATCHES "^release")
    set(type Release)
elseif(CASE MATCHES "^debug")
    set(type Debug)
elseif(CASE STREQUAL "development-without-key")
    set(development ON)
endif()
if(CASE MATCHES "-with-key$")
    set(key "${WORK_DIR}/publisher.pem")
    execute_process(COMMAND ${OPENSSL} genpkey -algorithm ed25519 -out "${key}")
endif()
quorvane_update_public_key(public BUILD_TYPE ${type} SIGNING_KEY "${key}" DEFAULT_KEY "${default_key}"
                           PUBLIC_KEY "" WORK_DIR "${WORK_DIR}" OPENSSL ${OPENSSL} DEVELOPMENT_KEY ${development})
if(EXISTS "${default_key}")
    message("a key was made at the default place")
endif()
message("public key: ${public}")
