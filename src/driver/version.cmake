# Writes the version header (version.h.in) with the commit of the checkout
# in SOURCE_DIR. Run at every build, as the commit changes without a new
# configuration; the header is written only when its text changes, so
# that an unchanged commit rebuilds nothing.
#   cmake -DSOURCE_DIR=... -DINPUT=... -DOUTPUT=... -DPROJECT_VERSION=...
#         -DPROJECT_VERSION_MAJOR=... -DPROJECT_VERSION_MINOR=...
#         -DTAVRIMEN_COPYRIGHT=... [-DGIT=...] -P version.cmake
set(TAVRIMEN_COMMIT "")
if(GIT AND EXISTS ${SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND commit MATCHES "^[0-9a-f]+$")
    set(TAVRIMEN_COMMIT ${commit})
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} diff-index --quiet HEAD --
                    RESULT_VARIABLE modified ERROR_QUIET)
    if(modified)
      string(APPEND TAVRIMEN_COMMIT "-modified")
    endif()
  endif()
endif()
set(TAVRIMEN_COMMIT_NOTE "")
if(TAVRIMEN_COMMIT)
  set(TAVRIMEN_COMMIT_NOTE " (commit ${TAVRIMEN_COMMIT})")
endif()
configure_file(${INPUT} ${OUTPUT} @ONLY)
