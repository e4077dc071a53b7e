# Writes the source file that tells what this build is: the project's version
# and the commit the sources are at. Runs at every build (cmake -P), but
# rewrites OUTPUT only when the text changes, so an unchanged commit
# recompiles nothing.
#
#   cmake -DSOURCE_DIR=<repo> -DOUTPUT=<file.cpp> -DVERSION=<x.y.z> [-DCOMMIT=<id>] -P build_info.cmake
#
# COMMIT, when given, is used as it is (a source tarball has no git history).
# Else the commit is git's short id of HEAD, with "-dirty" when tracked files
# differ from it, or "unknown" where git or the history is missing.
if(NOT COMMIT)
  set(COMMIT unknown)
  find_program(GIT_EXECUTABLE git)
  if(GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE head RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(status EQUAL 0 AND head)
      set(COMMIT ${head})
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                      OUTPUT_VARIABLE changes RESULT_VARIABLE status ERROR_QUIET)
      if(status EQUAL 0 AND NOT changes STREQUAL "")
        string(APPEND COMMIT -dirty)
      endif()
    endif()
  endif()
endif()

set(text "// Made by cmake/build_info.cmake at build time; do not edit.
#include \"app/build_info.h\"

namespace kvx {

const char* BuildVersion() { return \"${VERSION}\"; }
const char* BuildCommit() { return \"${COMMIT}\"; }
const char* BuildDescription() { return \"kovalux ${VERSION} (commit ${COMMIT})\"; }

} // namespace kvx
")
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
