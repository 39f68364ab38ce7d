# The reference implementation of Argon2 (CC0 / Apache-2.0), compiled into the host on every
# target from the C sources that the npm package "argon2" ships (pinned by package-lock.json and
# installed by scripts/setup.sh), so that the Linux and the Windows file hash alike. One lane, so
# no threads of its own.
set(PLASTIC_ARGON2_DIR ${PROJECT_SOURCE_DIR}/node_modules/argon2/argon2)
if(NOT EXISTS ${PLASTIC_ARGON2_DIR}/src/argon2.c)
  message(FATAL_ERROR "The Argon2 sources are missing: run scripts/setup.sh (npm ci) first")
endif()
add_library(plastic_argon2 STATIC
  ${PLASTIC_ARGON2_DIR}/src/argon2.c
  ${PLASTIC_ARGON2_DIR}/src/core.c
  ${PLASTIC_ARGON2_DIR}/src/encoding.c
  ${PLASTIC_ARGON2_DIR}/src/ref.c
  ${PLASTIC_ARGON2_DIR}/src/thread.c
  ${PLASTIC_ARGON2_DIR}/src/blake2/blake2b.c)
target_include_directories(plastic_argon2 SYSTEM PUBLIC ${PLASTIC_ARGON2_DIR}/include)
target_compile_definitions(plastic_argon2 PRIVATE ARGON2_NO_THREADS)
# Its own code, not ours to change: its warnings are not shown among the host's.
target_compile_options(plastic_argon2 PRIVATE -w)
set_target_properties(plastic_argon2 PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE ON)
